#pragma once
// What the user has chosen and entered, apart from the windows that show it:
// a window reads it when made and writes back what the user changes, and
// the flows read it here rather than from another window's controls.

#include "playback/cloud_core.h"

namespace xinglan {

struct ProgramState {
    // Which core check boxes are on, in core row order.
    CoreStates cores = kInitialCoreStates;
};

}  // namespace xinglan
