#pragma once
// The Core window's check boxes: each click chooses a core by the rules of
// playback/cloud_core.h, asking before the first core is left, and hides
// the window.

namespace xinglan {

class CoreWindow;

void BindCoreChoice(CoreWindow* window);

}  // namespace xinglan
