#pragma once
// Every way the program fetches a page by GET, for tests that hold for all
// of them: each gives the body of a complete response, or nothing.

#include <functional>
#include <string>

#include "net/download.h"
#include "net/http_client.h"
#include "net/plain_get.h"

namespace xinglan::test {

struct Fetcher {
    const char* name;
    std::function<std::string(const std::string&)> fetch;
};

inline std::string StreamAll(const std::string& address) {
    std::string body;
    const StreamResult result = StreamingGet(address, "Accept: */*", [&](std::string_view chunk, std::int64_t) {
        body.append(chunk);
        return true;
    });
    return result.complete ? body : std::string();
}

inline const Fetcher kGetFetchers[] = {
    {"PlainGet", [](const std::string& a) { return PlainGet(a).body(); }},
    {"HttpClient", [](const std::string& a) { return SendHttpRequest(a); }},
    {"StreamingGet", StreamAll},
};

}  // namespace xinglan::test
