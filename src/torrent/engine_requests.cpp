/*
 * Sends the HTTP requests of the two engines and of a Torznab indexer. Engine 1's successful
 * bodies are mapped from UTF-8 to GBK, engine 2's go through FetchUtf8PageText, and indexer
 * answers stay as they came. Only the GETs of engine 1 and of the indexer check the address first;
 * PostEngine1 sends whatever it is given.
 */
#include "torrent/engine_requests.h"

#include "net/http_client.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {
namespace {

bool IsWebAddress(std::string_view address) {
    auto startsWith = [&](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

FetchResult PostEngine1(const std::string& address, const std::string& body) {
    HttpOptions options;
    options.url = address;
    options.method = HttpMethod::Post;
    options.bodyBytes = body;
    return TrySendHttpRequest(options).Map([](const std::string& text) { return Utf8ToGbk(text); });
}

FetchResult GetEngine1(const std::string& address) {
    // Nothing was there to ask for (no search yet): an empty page, not a
    // site that could not be read.
    if (!IsWebAddress(address)) return FetchResult::Body({});
    return TrySendHttpRequest(address).Map([](const std::string& text) { return Utf8ToGbk(text); });
}

FetchResult GetEngine2(const std::string& address) { return FetchUtf8PageText(address); }

FetchResult GetIndexer(const std::string& address) {
    if (!IsWebAddress(address)) return FetchResult::Body({});
    return TrySendHttpRequest(address);
}

}  // namespace xinglan
