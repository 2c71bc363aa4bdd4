// Kept apart from plain_get.cpp so that only callers of the UTF-8 variant
// need the code-page converter at link time.
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {

FetchResult FetchUtf8PageText(std::string_view address) {
    return FetchPageText(address).Map([](const std::string& text) { return Utf8ToGbk(text); });
}

}  // namespace xinglan
