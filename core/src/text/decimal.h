#pragma once
// Strict decimal numbers as the settings files and the developer environment variables hold
// them: no surrounding blanks, nothing but the number.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bs {

// An optional "+" or "-" followed by at least one digit 0-9 and nothing else, within the signed
// 32-bit range. Anything else (blanks, a sign alone, a decimal point, an exponent, an
// out-of-range value) gives nothing.
std::optional<std::int32_t> parse_decimal_i32(std::string_view text);

// Decimal digits with an optional leading "+" and nothing else, within the unsigned 64-bit
// range.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// A float in decimal or exponent notation: an optional sign, digits with an optional decimal
// point (at least one digit before or after it), then optionally "e" or "E", an optional sign
// and digits; the nearest float. No blanks, no "inf" or "nan", no hexadecimal. A value beyond
// the float range gives nothing.
std::optional<float> parse_decimal_f32(std::string_view text);

// The text split at every comma, each piece stripped of the white space around it and read as
// a float; pieces that are no number are skipped.
std::vector<float> parse_f32_list(std::string_view text);

}  // namespace bs
