#pragma once
// The matcher's choice of engine input, open to tests.

#include <string>
#include <string_view>

namespace xinglan::detail {

// Whether a GBK pattern gives the same matches on the GBK bytes as on the
// characters they encode, so the subject need not be widened; if so, `out` is
// the pattern for the bytes engine.
bool PatternForGbkBytes(std::string_view pattern, bool caseSensitive, std::string& out);

}  // namespace xinglan::detail
