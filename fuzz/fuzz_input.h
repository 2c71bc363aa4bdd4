#pragma once
// Splits one fuzz input into a few texts at 0xFF 0xFE separators, so one
// target can vary markers and subject together.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan::fuzz {

inline std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t parts) {
    std::vector<std::string> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (out.size() + 1 < parts) {
        const auto at = rest.find("\xFF\xFE");
        if (at == std::string_view::npos) break;
        out.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + 2);
    }
    out.emplace_back(rest);
    while (out.size() < parts) out.emplace_back();
    return out;
}

}  // namespace xinglan::fuzz
