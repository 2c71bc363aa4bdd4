#pragma once
// A reference (absolute, protocol-relative, rooted or relative) read against
// the address of the document it came from, as a browser would (RFC 3986
// 5.2), "." and ".." segments taken out. The base may also be a local path,
// which then stands for the whole of it.

#include <string>
#include <string_view>

namespace xinglan {

class BaseAddress {
public:
    explicit BaseAddress(std::string_view base);

    // Appends the reference made absolute. A reference with a scheme of its
    // own is appended as it stands, byte for byte.
    void AppendResolved(std::string& out, std::string_view reference) const;
    std::string Resolve(std::string_view reference) const;

private:
    std::string scheme_;     // "https:" with its colon; empty for a local path
    std::string authority_;  // "//host:port"; empty when the base has none
    std::string path_;
    std::string query_;      // with its "?"
    std::string folder_;     // everything of the base up to its path's last "/"
};

std::string ResolveAddress(std::string_view base, std::string_view reference);

// Whether the reference names its own scheme ("https:", "data:", "skd:").
bool HasScheme(std::string_view reference);

}  // namespace xinglan
