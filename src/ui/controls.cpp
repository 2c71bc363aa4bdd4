#include "ui/controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <utility>


namespace xinglan {

Hyperlink::Hyperlink(const QString& caption, QWidget* parent) : QLabel(parent) {
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setProperty("hyperlink", true);  // the skin colours links by this
}

void Hyperlink::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) emit pressed();
}

namespace {
template <typename W>
W* Place(W* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(geometry);
    return widget;
}
}  // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* b = Place(new QPushButton(caption, parent), name, geometry);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, QRect geometry, const QString& caption,
                        bool checked) {
    auto* c = Place(new QCheckBox(caption, parent), name, geometry);
    c->setChecked(checked);
    return c;
}

QLineEdit* MakeLineEdit(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    return Place(new QLineEdit(text, parent), name, geometry);
}

QPlainTextEdit* MakeTextBox(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* e = Place(new QPlainTextEdit(text, parent), name, geometry);
    e->setTabChangesFocus(true);
    return e;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* l = Place(new QLabel(caption, parent), name, geometry);
    l->setTextFormat(Qt::PlainText);
    return l;
}

Hyperlink* MakeHyperlink(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    return Place(new Hyperlink(caption, parent), name, geometry);
}

namespace {
// A report row is one line high: line breaks inside a cell's text (engine
// 1's hit names carry some) are drawn as nothing, while the text itself
// stays as it is.
class OneLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        QString text = QStyledItemDelegate::displayText(value, locale);
        text.removeIf([](QChar c) {
            return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator;
        });
        return text;
    }
};

void SetUpReport(QAbstractItemView* list, QHeaderView* header, std::initializer_list<ListColumn> columns) {
    list->setItemDelegate(new OneLineDelegate(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSectionsMovable(false);
    int i = 0;
    for (const auto& c : columns) header->resizeSection(i++, c.width);
}

void SetUpReportView(QTreeView* list, std::initializer_list<ListColumn> columns) {
    SetUpReport(list, list->header(), columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
}

// A report over a model of its own, drawn as the tree reports are. A tree
// view walks every row before it shows one, which for a long list costs
// more than reading it; a table only keeps a height per row.
class ReportTable : public QTableView {
public:
    explicit ReportTable(QWidget* parent) : QTableView(parent) {
        setShowGrid(false);
        setWordWrap(false);
        setTabKeyNavigation(false);
        setCornerButtonEnabled(false);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(0);
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FitRows();
    }

    void setModel(QAbstractItemModel* model) override {
        QTableView::setModel(model);
        if (!model) return;
        // Whatever else moves rows or columns is drawn afresh.
        const auto loud = [this] {
            quietLayout_ = false;
            layoutPending_ = true;
        };
        connect(model, &QAbstractItemModel::modelReset, this, loud);
        connect(model, &QAbstractItemModel::layoutChanged, this, loud);
        connect(model, &QAbstractItemModel::rowsRemoved, this, loud);
        connect(model, &QAbstractItemModel::rowsMoved, this, loud);
        connect(model, &QAbstractItemModel::columnsInserted, this, loud);
        connect(model, &QAbstractItemModel::columnsRemoved, this, loud);
        connect(model, &QAbstractItemModel::columnsMoved, this, loud);
    }
    void doItemsLayout() override {
        const bool quiet = std::exchange(quietLayout_, false);
        layoutPending_ = false;
        if (!quiet) return QTableView::doItemsLayout();
        updateGeometries();
    }

protected:
    bool event(QEvent* event) override {
        const bool done = QTableView::event(event);
        const QEvent::Type t = event->type();
        if (t == QEvent::Polish || t == QEvent::FontChange || t == QEvent::StyleChange) FitRows();
        return done;
    }
    // Rows put below the last one drawn change nothing drawn but the scroll
    // bar: the layout that follows need not draw every row again (a search
    // of every site adds its rows below while the person reads the top).
    void rowsInserted(const QModelIndex& parent, int start, int end) override {
        QTableView::rowsInserted(parent, start, end);
        const bool below = !parent.isValid() && start > 0 && end == model()->rowCount() - 1 &&
                           rowViewportPosition(start - 1) + rowHeight(start - 1) >= viewport()->height();
        quietLayout_ = below && (quietLayout_ || !layoutPending_);
        layoutPending_ = true;
    }

private:
    bool quietLayout_ = false;
    bool layoutPending_ = false;
    // One text line, as tall as a tree report's row of Chinese text (its
    // font is the taller); set before rows arrive, as a change later
    // touches every row.
    void FitRows() {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Xg") + QChar(0x6C49);
        const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
        if (height != verticalHeader()->defaultSectionSize()) verticalHeader()->setDefaultSectionSize(height);
    }
};
}  // namespace

QTreeWidget* MakeListView(QWidget* parent, const char* name, QRect geometry,
                          std::initializer_list<ListColumn> columns) {
    auto* list = Place(new QTreeWidget(parent), name, geometry);
    QStringList captions;
    for (const auto& c : columns) captions << c.caption;
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(captions);
    SetUpReportView(list, columns);
    return list;
}

QTableView* MakeListView(QWidget* parent, const char* name, QRect geometry, QAbstractItemModel* model,
                         std::initializer_list<ListColumn> columns) {
    auto* list = Place(new ReportTable(parent), name, geometry);
    list->setModel(model);
    SetUpReport(list, list->horizontalHeader(), columns);
    return list;
}

QMenu* MakePopupMenu(QWidget* parent, const char* name, std::initializer_list<QString> items) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromUtf8(name));
    menu->setTitle(QString::fromUtf8(name));
    for (const auto& text : items) menu->addAction(text);
    return menu;
}

QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QPointer<QMessageBox> box = new QMessageBox(icon, QString(), text, QMessageBox::Ok, parent);
    box->exec();
    delete box.data();
}

}  // namespace xinglan
