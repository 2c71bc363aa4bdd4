#pragma once
// What the user has chosen and entered, apart from the windows that show it:
// a window reads it when made and writes back what the user changes, and
// the flows read it here rather than from another window's controls.

#include <memory>
#include <string>

#include "playback/cloud_core.h"

namespace xinglan {

struct ProgramState {
    // Which core check boxes are on, in core row order.
    CoreStates cores = kInitialCoreStates;
    // The link box's text: GBK, each line break as CR LF. Shared with the
    // box that shows its start, as a link of megabytes is never copied to be
    // shown. The Player window puts its start-up caption here when made.
    std::shared_ptr<const std::string> link = std::make_shared<const std::string>();
};

}  // namespace xinglan
