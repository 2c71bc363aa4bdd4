#pragma once
// The plain GET facility: an address in, the body bytes out. The request
// carries no header of the system's own (only Host, and the cookies the
// site set earlier in the run), follows redirects and goes through the system
// proxy. The body of any status is returned as it came: an error page is a
// page that the caller's markers won't match. A request that fails gives a
// failed result, never a body (net/fetch_result.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/fetch_result.h"

namespace xinglan {

FetchResult PlainGet(std::string_view address);

// The Content-Type `address` finally answers with, after redirects, read
// from the headers alone (the body is never fetched), with `headerLines`
// sent. Empty when the answer names none; nothing when no answer came or it
// was an error (400 and above).
std::optional<std::string> AnswerType(std::string_view address, const std::vector<std::string>& headerLines);

// The body taken as GBK text up to its first zero byte.
FetchResult FetchPageText(std::string_view address);

// The same for a site that serves UTF-8: the text comes back as GBK.
FetchResult FetchUtf8PageText(std::string_view address);

}  // namespace xinglan
