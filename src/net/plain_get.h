#pragma once
// The plain GET facility: an address in, the body bytes out. The request
// carries no header of the system's own (only Host, and the cookies the
// site set earlier in the run), follows redirects, goes through the system
// proxy, and gives empty bytes on any failure. The body of any status is returned
// as it came: an error page is a page that the caller's markers won't match.

#include <string>
#include <string_view>

namespace xinglan {

std::string PlainGet(std::string_view address);

// The body taken as GBK text up to its first zero byte; empty on failure.
std::string FetchPageText(std::string_view address);

// The same for a site that serves UTF-8: the text comes back as GBK.
std::string FetchUtf8PageText(std::string_view address);

}  // namespace xinglan
