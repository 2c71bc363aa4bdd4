#include "ui/controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "platform/qt_text.h"
#include "text/gbk_codec.h"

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
void SetUpReportView(QTreeView* list, std::initializer_list<ListColumn> columns) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSectionsMovable(false);
    int i = 0;
    for (const auto& c : columns) header->resizeSection(i++, c.width);
}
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

QTreeView* MakeListView(QWidget* parent, const char* name, QRect geometry, QAbstractItemModel* model,
                        std::initializer_list<ListColumn> columns) {
    auto* list = Place(new QTreeView(parent), name, geometry);
    list->setModel(model);
    SetUpReportView(list, columns);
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

namespace {
// The frame of a top-level window is known only once the window system has
// framed it, which may come some time after it is shown. Until then the
// keeper holds the outer rectangle asked for and lays the window out again
// as soon as the frame is known.
class OuterGeometryKeeper : public QObject {
public:
    explicit OuterGeometryKeeper(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }
    void Hold(QRect outer) {
        target_ = outer;
        pending_ = true;
        if (window_->isVisible()) shown_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!pending_) return false;
        switch (event->type()) {
            case QEvent::Show:
                shown_.start();
                QTimer::singleShot(0, this, [this] { Apply(); });
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (window_->isVisible()) QTimer::singleShot(0, this, [this] { Apply(); });
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Apply() {
        if (!pending_ || !window_->isVisible()) return;
        const QSize extra = window_->frameGeometry().size() - window_->size();
        if (extra.width() > 0 || extra.height() > 0) {
            pending_ = false;
            window_->resize(target_.size() - extra);
            window_->move(target_.topLeft());
        } else if (shown_.isValid() && shown_.elapsed() > 2000) {
            pending_ = false;  // no frame at all: client and outer agree
        }
    }

    QWidget* window_;
    QRect target_;
    bool pending_ = false;
    QElapsedTimer shown_;
};
}  // namespace

void SetOuterGeometry(QWidget* window, QRect outer) {
    auto* keeper = window->findChild<OuterGeometryKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new OuterGeometryKeeper(window);
    const QSize extra = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    if (!window->isVisible() || extra.isNull()) keeper->Hold(outer);
    window->resize(outer.size() - extra);
    window->move(outer.topLeft());
}

QRect OuterGeometry(const QWidget* window) { return window->frameGeometry(); }

namespace {
// Where the box keeps the whole text and the text it was shown as.
constexpr char kWholeProperty[] = "xinglanWholeGbk";
constexpr char kShownProperty[] = "xinglanShownText";
}  // namespace

QString ShownText(std::string_view gbk) {
    if (gbk.size() <= static_cast<std::size_t>(kShownTextLimit)) return FromGbk(gbk);
    // Count characters as the decoder pairs bytes, so the cut never splits one.
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const auto* end = p + gbk.size();
    const auto* at = p;
    for (int shown = 0; at < end && shown < kShownTextLimit; ++shown)
        at += (gbk::IsLead(*at) && end - at >= 2 && gbk::IsTrail(at[1])) ? 2 : 1;
    return FromGbk(gbk.substr(0, static_cast<std::size_t>(at - p)));
}

void SetCell(QTreeWidgetItem* item, int column, const std::string& gbk) {
    item->setText(column, ShownText(gbk));
    item->setData(column, Qt::UserRole, QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

std::string CellGbk(const QTreeWidgetItem* item, int column) {
    const QVariant raw = item->data(column, Qt::UserRole);
    if (raw.isValid()) {
        const QByteArray bytes = raw.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return ToGbk(item->text(column));
}

void SetWholeText(QPlainTextEdit* box, std::string_view gbk) {
    box->setPlainText(ShownText(gbk));
    if (gbk.size() > static_cast<std::size_t>(kShownTextLimit)) {
        box->setProperty(kWholeProperty, QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
        // As the box gives it back (line breaks its own way).
        box->setProperty(kShownProperty, box->toPlainText());
    } else {
        box->setProperty(kWholeProperty, QVariant());
        box->setProperty(kShownProperty, QVariant());
    }
}

std::optional<std::string> WholeText(const QPlainTextEdit* box) {
    const QVariant whole = box->property(kWholeProperty);
    if (!whole.isValid() || box->toPlainText() != box->property(kShownProperty).toString()) return std::nullopt;
    const QByteArray bytes = whole.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace xinglan
