#include "net/numeric_host.h"

#include <algorithm>
#include <cctype>

namespace xinglan::net_detail {
namespace {

bool Digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A label a resolver would take as a number: decimal, octal, or "0x" with
// hexadecimal digits (or none: "0x" alone is zero).
bool IsNumberLabel(std::string_view label) {
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return HexDigits(label.substr(2));
    return !label.empty() && Digits(label);
}

}  // namespace

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const std::string_view digits = part < 3 ? text.substr(0, dot) : text;
        if (part < 3 && dot == std::string_view::npos) return std::nullopt;
        if (digits.empty() || digits.size() > 3 || !Digits(digits)) return std::nullopt;
        if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        if (part < 3) text.remove_prefix(dot + 1);
    }
    return address;
}

bool IsOddNumericHost(std::string_view host) {
    std::string_view last = host;
    // A name may end in a dot; the label before it decides.
    if (!last.empty() && last.back() == '.') last.remove_suffix(1);
    if (const auto dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
    return IsNumberLabel(last) && !ParseDottedQuad(host);
}

}  // namespace xinglan::net_detail
