#pragma once
// The look of the program: numbered skins (Qt style sheets carried in the
// resources) and numbered visual styles (Qt styles).

class QWidget;

namespace xinglan {

// Applies skin `number` to the whole application. Only skin 25 is carried;
// any other number leaves the application without a style sheet.
void AttachSkin(int number);

// Loads Qt's own Chinese texts (standard buttons, the file dialog), whatever
// the system's language. False when they are not installed.
bool LoadToolkitChinese();

// Gives `window` and its children the look of visual style `number`
// (1 and 3 are defined; other numbers leave the window as it is).
void ApplyVisualStyle(QWidget* window, int number);

}  // namespace xinglan
