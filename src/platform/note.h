#pragma once
// A short note laid over a browser for a few seconds ("按 Esc 退出全屏",
// "已从 12:34 继续播放"): a label of its own at the top of the view, which
// goes with the view wherever it is shown, full screen included.

#include <QString>

class QLabel;
class QWidget;

namespace xinglan {

// Shows `text` over `over` for `ms` milliseconds; a note already shown
// there is replaced. The label is named "note" and gone after its time.
QLabel* ShowNote(QWidget* over, const QString& text, int ms);

// Takes away the note shown over `over`, if any.
void HideNote(QWidget* over);

}  // namespace xinglan
