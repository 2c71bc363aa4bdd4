#pragma once
// The five cloud on-demand cores and the Core window's choice rules. The
// check boxes are the only store of the choice; these rules take their
// states and captions and say what the boxes read afterwards.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/sites.h"

namespace xinglan {

inline constexpr int kCoreCount = 5;

struct CloudCore {
    std::string displayName;  // GBK; the check box caption
    // An address holding "{url}" is a template: such a core takes the link
    // in its address and its page is not driven.
    std::string pageAddress;
    std::string inputElement;
    std::string playElement;
    // The page's scroll bars are hidden once more before it is scrolled.
    bool hidesScrollbarsTwice = false;
};

using CoreTable = std::array<CloudCore, kCoreCount>;
// Check box states, row order: 选择框1 .. 选择框5.
using CoreStates = std::array<bool, kCoreCount>;
using CoreCaptions = std::array<std::string, kCoreCount>;

inline constexpr std::string_view kLinkPlaceholder = "{url}";

// The table in row order, page addresses (and captions the sites give)
// taken from `sites`.
CoreTable CloudCores(const Sites& sites);

// The check boxes' states at start-up: the first core chosen.
inline constexpr CoreStates kInitialCoreStates{true, false, false, false, false};

// 0-based row of the first box that is on; none on gives no core.
std::optional<int> ChosenCore(const CoreStates& states);

// The question asked before leaving the first core for the core captioned
// `caption` (GBK in, GBK out).
std::string CoreChangeQuestion(std::string_view caption);

// Asks the user; true means OK.
using ConfirmFn = std::function<bool(const std::string& questionGbk)>;

// The clicked handler of box `clicked` (0-based): the states the boxes must
// read afterwards. `states` are the boxes as they read when the handler runs
// and `captions` their captions at that moment; `confirm` is asked only when
// the first core is left.
CoreStates ChooseCore(const CoreStates& states, int clicked, const CoreCaptions& captions,
                      const ConfirmFn& confirm);

}  // namespace xinglan
