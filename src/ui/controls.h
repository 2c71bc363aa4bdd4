#pragma once
// Building blocks of the six windows: every control is made at a fixed
// position with its fixed name as objectName, so handlers and tests find it
// by that name.

#include <QLabel>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemModel;
class QWidget;

namespace xinglan {

// A caption drawn as a link. It carries no address of its own: whoever binds
// `pressed` acts when the left mouse button goes down on it.
class Hyperlink : public QLabel {
    Q_OBJECT
public:
    Hyperlink(const QString& caption, QWidget* parent);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A list-view column: header caption and width in pixels.
struct ListColumn {
    QString caption;
    int width;
};

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& caption);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, QRect geometry, const QString& caption,
                        bool checked);
QLineEdit* MakeLineEdit(QWidget* parent, const char* name, QRect geometry, const QString& text = {});
QPlainTextEdit* MakeTextBox(QWidget* parent, const char* name, QRect geometry, const QString& text = {});
QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const QString& caption);
Hyperlink* MakeHyperlink(QWidget* parent, const char* name, QRect geometry, const QString& caption);
// A report-style list view: header, no tree decoration, whole-row selection,
// columns exactly as wide as given (a 0-wide column exists but shows nothing).
QTreeWidget* MakeListView(QWidget* parent, const char* name, QRect geometry,
                          std::initializer_list<ListColumn> columns);
// The same over `model`, whose header data are the column captions; shown
// as the rows come into view, so a long list costs no more than its model.
QTableView* MakeListView(QWidget* parent, const char* name, QRect geometry, QAbstractItemModel* model,
                         std::initializer_list<ListColumn> columns);
// A popup menu named `name` with one action per item, in order.
QMenu* MakePopupMenu(QWidget* parent, const char* name, std::initializer_list<QString> items);
// The action of `menu` whose text is `text`.
QAction* MenuAction(QMenu* menu, const QString& text);

// A message box with `text`, no title and only an OK button; returns once it
// is dismissed. `parent` may go away while the box is open.
void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace xinglan
