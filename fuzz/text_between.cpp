// TextBetween, AllTextBetween and the code-page conversions on any bytes and
// markers: no crash, no out-of-range read, pieces always inside the text,
// and the two ways of encoding GBK agree.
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
    // Long texts go through the encoding table, short ones through the
    // converter: both ways must agree (line breaks compose with nothing).
    static const std::string padding(2048, '\n');
    for (const std::string& utf8 : {text, xinglan::GbkToUtf8(text)}) {
        const std::string gbk = xinglan::Utf8ToGbk(utf8);
        if (utf8.size() < padding.size() && xinglan::Utf8ToGbk(padding + utf8) != padding + gbk) std::abort();
    }
    (void)xinglan::ScriptEscape(in[1]);
    (void)xinglan::PercentEncode(in[2], true, true);
    return 0;
}
