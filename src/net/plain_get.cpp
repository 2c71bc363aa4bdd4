/*
 * Implements the plain GET facility on net_detail::GetFollowing. PlainGet gathers the body through
 * a chunk callback capped at the current body limit. AnswerType asks for headers only and reads
 * Content-Type from them. FetchPageText runs PlainGet and cuts its body at the first zero byte.
 */
#include "net/plain_get.h"

#include <utility>

#include "net/transfer.h"

namespace xinglan {

FetchResult PlainGet(std::string_view address) {
    const std::size_t maxBody = CurrentNetLimits().maxBodyBytes;
    std::string body;
    const auto response = net_detail::GetFollowing(
        address, {},
        [&](std::string_view chunk, std::int64_t length) {
            // Returning false when the next chunk would pass maxBody stops the transfer, so the
            // body never grows past the limit.
            if (body.size() + chunk.size() > maxBody) return false;
            // Reserves once, on the first chunk, and only when the announced length is positive
            // and within the limit.
            if (body.empty() && length > 0 && static_cast<std::uint64_t>(length) <= maxBody) {
                body.reserve(static_cast<std::size_t>(length));
            }
            body.append(chunk);
            return true;
        },
        16384);
    if (!response.ok) return FetchResult::Failed();
    return FetchResult::Body(std::move(body));
}

std::optional<std::string> AnswerType(std::string_view address, const std::vector<std::string>& headerLines) {
    const auto response = net_detail::GetFollowing(
        address, headerLines, [](std::string_view, std::int64_t) { return false; }, 16384, false,
        /*headersOnly=*/true);
    if (!response.ok || response.redirect || response.status >= 400) return std::nullopt;
    return net_detail::FindHeader(response.rawHeaders, "Content-Type").value_or(std::string());
}

FetchResult FetchPageText(std::string_view address) {
    return PlainGet(address).Map([](std::string text) {
        if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        return text;
    });
}

}  // namespace xinglan
