// Kept apart from plain_get.cpp so that only callers of the UTF-8 variant
// need the code-page converter at link time.
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {

std::string FetchUtf8PageText(std::string_view address) { return Utf8ToGbk(FetchPageText(address)); }

}  // namespace xinglan
