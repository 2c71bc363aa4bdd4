#pragma once
// Host names that are numbers. A resolver reads "010.010.010.010" as octal
// (8.8.8.8), "0x0a.0.0.1" as hexadecimal, "10.1" and "167772161" as 10.0.0.1;
// a range check that reads them any other way decides about one address
// while the connection goes to another. Only the plain form is taken.

#include <cstdint>
#include <optional>
#include <string_view>

namespace xinglan::net_detail {

// Four decimal parts of 0 to 255, without leading zeros; nullopt otherwise.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

// Whether a host reads as an IPv4 number (its last label is decimal digits,
// or "0x" and hexadecimal digits) in any form but the plain four parts.
bool IsOddNumericHost(std::string_view host);

}  // namespace xinglan::net_detail
