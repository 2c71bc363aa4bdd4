#pragma once
// Expected request bytes for the wire tests.

#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "support/raw_server.h"

namespace xinglan::test {

inline std::string HostLine(const RawServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port());
}

// Request line, then the header lines, the blank line and the body.
inline std::string Wire(std::string_view requestLine, const std::vector<std::string>& lines,
                        std::string_view body = {}) {
    std::string bytes(requestLine);
    bytes += "\r\n";
    for (const std::string& line : lines) bytes += line + "\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

inline std::string DefaultAgentLine() { return "User-Agent: " + std::string(kDefaultUserAgent); }

}  // namespace xinglan::test
