/*
 * Builds the five-row table of cloud on-demand cores and applies the Core window's check-box
 * rules. ChosenCore reads which box is on. ChooseCore turns a click into the states the boxes must
 * show, and asks through CoreChangeQuestion before it leaves the first core.
 */
#include "playback/cloud_core.h"

#include "text/text.h"

namespace xinglan {

CoreTable CloudCores(const Sites& sites) {
    CoreTable t;
    t[0] = {Gbk("星澜云点播"), sites.corePages[0], "u", "play-button", false};
    t[1] = {Gbk("青石云点播"), sites.corePages[1], "u", "play-button", false};
    t[2] = {Gbk("流萤云点播"), sites.corePages[2], "playAddr", "playBtn", false};
    t[3] = {Gbk("远帆云点播"), sites.corePages[3], "u", "play-button", true};
    t[4] = {Gbk("松涛云点播"), sites.corePages[4], "playurl", "playnow", false};
    // A caption the sites supply replaces the built-in name; an empty one keeps the built-in name.
    for (std::size_t row = 0; row < t.size(); ++row)
        if (!sites.coreNames[row].empty()) t[row].displayName = sites.coreNames[row];
    return t;
}

std::optional<int> ChosenCore(const CoreStates& states) {
    for (int i = 0; i < kCoreCount; ++i) {
        if (states[i]) return i;
    }
    return std::nullopt;
}

std::string CoreChangeQuestion(std::string_view caption) {
    static const std::string lead = Gbk("当前云点播是星澜云点播（无广告无弹窗）是否更换");
    static const std::string middle = Gbk("不保证");
    static const std::string tail = Gbk("没有广告");
    std::string q;
    // The caption appears twice in the question, so its size is reserved twice.
    q.reserve(lead.size() + middle.size() + tail.size() + 2 * caption.size());
    q.append(lead).append(caption).append(middle).append(caption).append(tail);
    return q;
}

CoreStates ChooseCore(const CoreStates& states, int clicked, const CoreCaptions& captions,
                      const ConfirmFn& confirm) {
    // A click outside rows 0..4 leaves every box as it reads.
    if (clicked < 0 || clicked >= kCoreCount) return states;
    CoreStates only{};
    only[clicked] = true;
    // Clicking the first core, or any box while the first core is off, needs no question: the
    // clicked box alone ends up on.
    if (clicked == 0 || !states[0]) return only;
    if (confirm && confirm(CoreChangeQuestion(captions[clicked]))) return only;
    // Declined: only the toolkit's toggle of the clicked box is undone, so
    // the first core stays chosen.
    CoreStates kept = states;
    kept[clicked] = false;
    return kept;
}

}  // namespace xinglan
