#pragma once
// The matcher's choice of engine input, open to tests.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace xinglan::detail {

// Whether a GBK pattern gives the same matches on the GBK bytes as on the
// characters they encode, so the subject need not be widened; if so, `out` is
// the pattern for the bytes engine.
bool PatternForGbkBytes(std::string_view pattern, bool caseSensitive, std::string& out);

// Runs an ECMAScript-style pattern over a GBK subject with RegexMatcher's
// rules, calling onMatch for every match with (groups + 1) start/end pairs of
// GBK byte offsets (npos for a group that did not take part). Returns the
// number of capture groups, or -1 when the pattern does not compile. The
// subject is not copied: it must live until the call returns.
int ForEachMatch(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                 bool global,
                 const std::function<void(const std::size_t* offsets, std::size_t pairs)>& onMatch);

}  // namespace xinglan::detail
