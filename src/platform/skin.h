#pragma once
// The look of the program: numbered skins (Qt style sheets carried in the
// resources) and numbered visual styles (Qt styles).

class QWidget;

namespace xinglan {

// The program's skin number, the only skin carried.
inline constexpr int kProgramSkin = 25;
// Applies skin `number` to the whole application. Only kProgramSkin is
// carried; any other number leaves the application without a style sheet.
void AttachSkin(int number);

// Loads Qt's own Chinese texts (standard buttons, the file dialog), whatever
// the system's language. False when they are not installed.
bool LoadToolkitChinese();

// The visual-style numbers that are defined, by the Qt style each maps to.
inline constexpr int kFusionVisualStyle = 1;
inline constexpr int kWindowsVisualStyle = 3;
// Gives `window` and its children the look of visual style `number` (other
// numbers than the two above leave the window as it is).
void ApplyVisualStyle(QWidget* window, int number);

}  // namespace xinglan
