// Temperatures as the outputs write them: the shortest positional decimal
// that reads back as the same float.
#pragma once

#include <cstddef>

namespace zrk_tm_temp {

// Writes at `out` the shortest decimal that reads back as `value`,
// positional, never with an exponent; on an exact tie between two shortest
// candidates, the larger in magnitude. NaN, inf and -inf for the special
// values. `out` has room for kMaxTemperatureText bytes; returns the end of
// the text. The longest is the smallest subnormal's, 48 bytes.
inline constexpr std::size_t kMaxTemperatureText = 64;
char* format_temperature(float value, char* out);
// The same with `decimal_point` for the "." (a "," for a decimal comma).
char* format_temperature(float value, char decimal_point, char* out);

}  // namespace zrk_tm_temp
