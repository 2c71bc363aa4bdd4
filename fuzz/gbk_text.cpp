// UTF-8 to GBK: the table's conversion of many short texts gives what the
// converter gives, or refuses and leaves the text it was appending to alone.
#include <cstdlib>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string before = "x\xD6\xD0";
    std::string out = before;
    if (xinglan::AppendPlainUtf8ToGbk(out, text)) {
        if (out != before + xinglan::Utf8ToGbk(text)) std::abort();
    } else if (out != before) {
        std::abort();
    }
    return 0;
}
