#pragma once
// Automation of the page shown in the player browser: the one PageDriver of
// the program holds the document of the browser it was last attached to and
// finds, writes, clicks and scrolls elements in it. Every operation answers
// within a second; scrolling and hiding scroll bars return at once, and the
// page does them in turn after what it was asked before. A page that has not
// loaded, or lacks the element, makes it find nothing and change nothing.
//
// Element keys: an input matches by its name, id or title, a link by its
// href, id, title, innerText or className (exact, case-sensitive). A key that
// reads as a whole number n also selects the n-th candidate, counting from 1;
// a key that does not read as a number reads as 0 and matches by attribute
// only. `skip` passes over that many attribute matches first.

#include <cstdint>
#include <string>
#include <string_view>

namespace xinglan {

// Identifies one embedded browser for as long as it exists. Handles are never
// reused, so a handle of a browser that has gone stays "not a browser".
struct BrowserHandle {
    std::uint64_t id = 0;
    friend bool operator==(BrowserHandle, BrowserHandle) = default;
};

// The input types SetInputValue writes: an input qualifies when its type
// occurs in this text, so text, password and file inputs do and buttons and
// hidden inputs do not. The browser reports the HTML5 text inputs (url,
// search, tel, email) by their own types where older browser controls said
// "text", and an unknown type as "text".
inline constexpr std::string_view kWritableInputTypes = "text|password|file|url|search|tel|email";

// What a key selects by position: an optional sign and the leading decimal
// digits read as a whole number; 0 when there are none ("u" reads as 0,
// "2nd" as 2).
int KeyAsNumber(std::string_view key);

class PageDriver {
public:
    virtual ~PageDriver() = default;

    // Binds the driver to `browser` and takes hold of the document it shows
    // now. False when `browser` is not a live browser (the previous browser
    // and document are kept) or when it shows no document (the new browser
    // is kept with the previous document).
    virtual bool AttachBrowser(BrowserHandle browser) = 0;

    // Writes the value of the first writable input whose name, id or title
    // equals `key` (after `skip` such matches), or of the key-numbered
    // writable input. True if one was written. `value` is GBK.
    virtual bool SetInputValue(std::string_view key, std::string_view value, int skip = 0) = 0;

    // Clicks the first link whose href, id, title, innerText or className
    // equals `key` (after `skip` such matches), or the key-numbered link;
    // `clearTarget` empties its target first. True if a link was found; the
    // page runs the click right after answering.
    virtual bool ClickLink(std::string_view key, int skip = 0, bool clearTarget = false) = 0;

    // Scrolls the held document to (left, top). A browser that has navigated
    // since the latest attach shows another document, which stays put.
    virtual void ScrollDocument(int left, int top) = 0;

    // Hides the scroll bars of whatever page `browser` shows now (it looks
    // the document up afresh; the held document plays no part).
    virtual void HidePageScrollbars(BrowserHandle browser) = 0;

    // Starts loading `address` in `browser` and returns at once.
    virtual void Navigate(BrowserHandle browser, const std::string& address) = 0;
};

}  // namespace xinglan
