#include "ui/shown_text.h"

#include <QPlainTextEdit>
#include <QTreeWidgetItem>
#include <memory>

#include "platform/qt_text.h"
#include "text/gbk_codec.h"

namespace xinglan {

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

void SetWholeText(QPlainTextEdit* box, std::shared_ptr<const std::string> gbk) {
    box->setPlainText(ShownText(*gbk));
    if (gbk->size() > static_cast<std::size_t>(kShownTextLimit)) {
        // Shared, not copied: a copy of megabytes held the UI thread.
        box->setProperty(kWholeProperty, QVariant::fromValue(std::move(gbk)));
        // As the box gives it back (line breaks its own way).
        box->setProperty(kShownProperty, box->toPlainText());
    } else {
        box->setProperty(kWholeProperty, QVariant());
        box->setProperty(kShownProperty, QVariant());
    }
}

std::shared_ptr<const std::string> WholeText(const QPlainTextEdit* box) {
    const QVariant whole = box->property(kWholeProperty);
    if (!whole.isValid() || box->toPlainText() != box->property(kShownProperty).toString()) return nullptr;
    return whole.value<std::shared_ptr<const std::string>>();
}

}  // namespace xinglan
