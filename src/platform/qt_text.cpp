/*
 * Converts between GBK byte strings and QString by going through UTF-8 on each side, with the text
 * module doing the GBK half.
 */
#include "platform/qt_text.h"

#include "text/text.h"

namespace xinglan {

QString FromGbk(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace xinglan
