// Temperatures as text: the literal grammar of data files on the way in,
// the shortest positional decimal on the way out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "field_result.hpp"

namespace zrk_tm_temp {

// Parses a decimal floating-point literal (optional sign, digits with at most
// one ".", optional exponent; or inf, infinity, nan in any case) into the
// nearest float. Error: invalid float literal.
FieldResult parse_temperature(std::string_view text, float& value);
// Its usual-form part alone: true with the value for the usual temperature, like
// 21.53 or -3 (an optional sign, at most 8 digits whose value is at most
// 2^24, so exact as a float, and at most one "."; no exponent); false for
// anything else, valid or not.
bool parse_usual_temperature(std::string_view text, float& value);

// Writes at `out` the shortest decimal that reads back as `value`,
// positional, never with an exponent; on an exact tie between two shortest
// candidates, the larger in magnitude. NaN, inf and -inf for the special
// values. `out` has room for kMaxTemperatureText bytes; returns the end of
// the text. The longest is the smallest subnormal's, 48 bytes.
inline constexpr std::size_t kMaxTemperatureText = 64;
char* format_temperature(float value, char* out);

}  // namespace zrk_tm_temp
