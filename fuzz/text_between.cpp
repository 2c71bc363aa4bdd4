// TextBetween, AllTextBetween and the code-page conversions on any bytes and
// markers: no crash, no out-of-range read, pieces always inside the text.
#include <cstdlib>

#include "fuzz_input.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto in = xinglan::fuzz::SplitInput(data, size, 3);
    const std::string& text = in[0];
    const std::string piece = xinglan::TextBetween(text, in[1], in[2]);
    if (piece.size() > text.size()) std::abort();
    (void)xinglan::TextBetween(text, in[1], in[2], 3, true);
    std::vector<std::string> pieces;
    const int n = xinglan::AllTextBetween(text, in[1], in[2], pieces);
    if (n != static_cast<int>(pieces.size())) std::abort();
    const std::string utf8 = xinglan::GbkToUtf8(text);
    (void)xinglan::Utf8ToGbk(utf8);
    (void)xinglan::Utf8ToGbk(text);
    (void)xinglan::ScriptEscape(in[1]);
    (void)xinglan::PercentEncode(in[2], true, true);
    return 0;
}
