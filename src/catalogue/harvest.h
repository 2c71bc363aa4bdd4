#pragma once
// The whole-region harvest: walks the pages of one category from a first
// page on and hands over the films of one region. It runs on a worker; the
// window only renders what it hands over, and stopping it ends the walk
// before the next page and the next film.

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "catalogue/category_pages.h"
#include "net/fetch_ahead.h"

namespace xinglan {

// The list is tested before each page only, so the page that reaches the
// limit is handed over in full.
inline constexpr int kHarvestRowLimit = 999;

enum class HarvestEnd {
    CategoryEnd,  // a page that was read holds no film block: the category's end
    Unreadable,   // a page could not be read (no answer, or nothing in it)
    RowLimit,
    Stopped,
};

struct HarvestHooks {
    // The text of a page; empty when it could not be fetched. With more than
    // one page in flight it is called on fetcher threads, several at once.
    std::function<std::string(const std::string& address)> fetchPage;
    // Pages fetched at once, ahead of the one being read (1: page by page).
    int pagesInFlight = kMaxPagesInFlight;
    // The region to keep, asked afresh for every film.
    std::function<std::string()> region;
    // A matching film and its serial (the rows handed over so far, plus one).
    std::function<void(const FilmRecord& film, int serial)> addRow;
    // A page is done; the harvest goes on with `nextPage`.
    std::function<void(int nextPage)> pageDone;
};

HarvestEnd HarvestCategory(std::string_view catalogueBase, int tab, int firstPage, const HarvestHooks& hooks,
                           std::stop_token stop);

// The region combo's text as the worker sees it: written by the window's
// thread whenever the combo changes, read by the worker for every film.
class SharedText {
public:
    void Set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::string Get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace xinglan
