#include "playback/play.h"

namespace xinglan {

void Playback(PageDriver& driver, BrowserHandle browser, const CloudCore& core,
              const std::function<std::string()>& link, const PlayPacing& pacing) {
    const auto& carryOn = pacing.stillWanted;
    driver.Navigate(browser, core.pageAddress);
    pacing.wait(1500);
    if (!carryOn()) return;
    // Each page operation waits for its answer too, so the same holds after each.
    driver.AttachBrowser(browser);
    if (!carryOn()) return;
    driver.SetInputValue(core.inputElement, link(), 0);
    if (!carryOn()) return;
    driver.ClickLink(core.playElement, 0, false);
    pacing.wait(300);
    if (!carryOn()) return;
    if (core.hidesScrollbarsTwice) driver.HidePageScrollbars(browser);
    if (!carryOn()) return;
    driver.ScrollDocument(kCropLeft, kCropTop);
    if (!carryOn()) return;
    pacing.wait(500);
    if (carryOn()) driver.HidePageScrollbars(browser);
}

}  // namespace xinglan
