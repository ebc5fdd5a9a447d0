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

// Powers of ten that are exact floats: 5^10 still fits the 24-bit
// mantissa. Digits that are an exact float too, times or over one of
// these, are the nearest float to the decimal, as IEEE arithmetic rounds
// correctly.
inline constexpr float kExactFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                              1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Writes at `out` the shortest decimal that reads back as `value`,
// positional, never with an exponent; on an exact tie between two shortest
// candidates, the larger in magnitude. NaN, inf and -inf for the special
// values. `out` has room for kMaxTemperatureText bytes; returns the end of
// the text. The longest is the smallest subnormal's, 48 bytes.
inline constexpr std::size_t kMaxTemperatureText = 64;
char* format_temperature(float value, char* out);

}  // namespace zrk_tm_temp
