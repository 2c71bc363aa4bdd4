#pragma once
// GBK text in controls: what a list cell or a text box shows may be cut for
// speed, while the bytes behind it stay whole for the program to read back.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QTreeWidgetItem;

namespace xinglan {

// A list cell or the link box shows at most this many characters of a text:
// laying out a megabyte on one line holds the window for seconds. The data
// behind it stays whole.
inline constexpr int kShownTextLimit = 4000;
// The first kShownTextLimit characters of `gbk`, for showing.
QString ShownText(std::string_view gbk);

// A list cell that shows ShownText(gbk) and keeps the bytes themselves, so
// what is read back for the program (an address, a link) is exactly what the
// site wrote.
void SetCell(QTreeWidgetItem* item, int column, const std::string& gbk);
std::string CellGbk(const QTreeWidgetItem* item, int column);

// A text box whose text may be too long to show: it shows the start and
// keeps the whole; reading gives the whole as long as the shown text has
// not been edited since.
// The box shares the text, never copies it.
void SetWholeText(QPlainTextEdit* box, std::shared_ptr<const std::string> gbk);
// The text set last, when the box still shows what it was given; otherwise
// null (the box's own text counts).
std::shared_ptr<const std::string> WholeText(const QPlainTextEdit* box);

}  // namespace xinglan
