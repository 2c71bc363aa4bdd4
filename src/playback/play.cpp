/*
 * Builds a template core's address from the link and runs the play script's steps in order. It
 * checks stillWanted after every wait and page operation, so a newer play or a closed window stops
 * it right there.
 */
#include "playback/play.h"

#include "text/text.h"

namespace xinglan {

std::string CoreAddressForLink(std::string_view addressTemplate, std::string_view link) {
    std::string oneLine;
    for (const char c : link)
        if (c != '\r' && c != '\n') oneLine += c;
    const std::string encoded = PercentEncode(oneLine, /*keepUnreserved=*/true, /*utf8=*/true);
    std::string address(addressTemplate);
    // Every placeholder is replaced, and the search resumes after the inserted text;
    // "a{url}b{url}" gets the encoded link twice.
    for (std::size_t at = address.find(kLinkPlaceholder); at != std::string::npos;
         at = address.find(kLinkPlaceholder, at + encoded.size()))
        address.replace(at, kLinkPlaceholder.size(), encoded);
    return address;
}

void Playback(PageDriver& driver, BrowserHandle browser, const CloudCore& core,
              const std::function<std::string()>& link, const PlayPacing& pacing) {
    const auto& carryOn = pacing.stillWanted;
    const bool isTemplate = core.pageAddress.find(kLinkPlaceholder) != std::string::npos;
    // A template core reads link() here, at once; a driven page reads it only after the first wait
    // and the attach.
    driver.Navigate(browser, isTemplate ? CoreAddressForLink(core.pageAddress, link()) : core.pageAddress);
    pacing.wait(1500);
    if (!carryOn()) return;
    // Each page operation waits for its answer too, so the same holds after each.
    driver.AttachBrowser(browser);
    if (!carryOn()) return;
    if (!isTemplate) {
        driver.SetInputValue(core.inputElement, link(), 0);
        if (!carryOn()) return;
        driver.ClickLink(core.playElement, 0, false);
    }
    pacing.wait(300);
    if (!carryOn()) return;
    // Cores marked hidesScrollbarsTwice also get their scroll bars hidden before the scroll, not
    // only after the final wait.
    if (core.hidesScrollbarsTwice) driver.HidePageScrollbars(browser);
    if (!carryOn()) return;
    // Scrolls to (100, 137) so only the core page's player area shows.
    driver.ScrollDocument(kCropLeft, kCropTop);
    if (!carryOn()) return;
    pacing.wait(500);
    if (carryOn()) driver.HidePageScrollbars(browser);
}

}  // namespace xinglan
