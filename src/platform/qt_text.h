#pragma once
// The UI's boundary between the system's GBK texts and Qt's QString.

#include <QString>

#include <string>
#include <string_view>

namespace xinglan {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);
// A UTF-8 source literal (the program's own Chinese texts) as a QString.
inline QString Ui(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace xinglan
