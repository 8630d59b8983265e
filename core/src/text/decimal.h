#pragma once
// Strict decimal integers as the settings files hold them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bs {

// An optional "+" or "-" followed by at least one digit 0-9 and nothing else, within the signed
// 32-bit range. Anything else (blanks, a sign alone, a decimal point, an exponent, an
// out-of-range value) gives nothing.
std::optional<std::int32_t> parse_decimal_i32(std::string_view text);

}  // namespace bs
