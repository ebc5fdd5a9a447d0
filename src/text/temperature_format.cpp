// The shortest positional decimal of a temperature, as the outputs write it.
#include "text/temperature_format.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zrk_tm_temp {

namespace {

// Shortest round-trip digits of a finite nonzero magnitude and the decimal
// exponent of the first digit: value ~ 0.d1d2d3... * 10^(exponent + 1).
struct ShortestDigits {
  char digits[16];
  int count = 0;
  int exponent = 0;
};

ShortestDigits shortest_digits(float magnitude) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific);
  ShortestDigits d;
  const char* p = buffer;
  const char* const end = result.ptr;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  ++p;  // 'e'
  int sign = 1;
  if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = sign * exponent;
  return d;
}

// Two candidates of the shortest length can be exactly equally near the
// value; the converter then picks the even one, we want the larger
// magnitude. That happens only when the value's exact decimal expansion ends
// one digit after the shortest digits, with a 5.
bool is_tie_below(float magnitude, const ShortestDigits& d) {
  // A tie means magnitude == (2 * digits + 1) * 5 * 10^(k - 1), where 10^k is
  // the place of the last digit; the odd factor leaves exactly k - 1 factors
  // of two in the value. Nearly every float fails this at once.
  const int last_digit_exponent = d.exponent - (d.count - 1);
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t biased = bits >> 23;
  std::uint32_t mantissa = bits & 0x7FFFFF;
  int binary_exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  if (biased != 0) mantissa |= 0x800000;
  binary_exponent += std::countr_zero(mantissa);
  if (binary_exponent != last_digit_exponent - 1) return false;

  // Rare enough to confirm on the exact expansion (at most 112 significant
  // digits).
  char exact[160];
  const auto result = std::to_chars(exact, exact + sizeof exact, magnitude,
                                    std::chars_format::scientific, 130);
  const std::string_view text(exact, static_cast<std::size_t>(result.ptr - exact));
  const std::size_t e_pos = text.find('e');
  std::string expansion;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (text[i] != '.') expansion.push_back(text[i]);
  }
  if (std::string_view(expansion).substr(0, static_cast<std::size_t>(d.count)) !=
      std::string_view(d.digits, static_cast<std::size_t>(d.count))) {
    return false;
  }
  if (expansion.size() <= static_cast<std::size_t>(d.count) ||
      expansion[static_cast<std::size_t>(d.count)] != '5') {
    return false;
  }
  return expansion.find_first_not_of('0', static_cast<std::size_t>(d.count) + 1) ==
         std::string::npos;
}

// Adds one unit in the last digit; false when that would need a new digit.
bool increment_digits(ShortestDigits& d) {
  for (int i = d.count - 1; i >= 0; --i) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return true;
    }
    d.digits[i] = '0';
  }
  return false;
}

bool reads_back_as(const ShortestDigits& d, float magnitude) {
  std::string text(d.digits, static_cast<std::size_t>(d.count));
  text += 'e';
  text += std::to_string(d.exponent - (d.count - 1));
  float back = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
  return result.ec == std::errc() && back == magnitude;
}

// Most temperatures have a few fraction digits. For fraction digits f = 0,
// 1, 2, ... the integer N nearest to magnitude * 10^f is the nearest
// candidate of that length, and it is the shortest text when N / 10^f lies
// in the value's rounding interval: within half a unit in the last place,
// or exactly on its edge when the mantissa is even (ties go to even when
// the text is read back). In double arithmetic every step of that test is
// exact, so it needs no division. Exactly halfway between two candidates,
// rounding away from zero picks the larger magnitude. Powers of two, whose
// rounding interval is lopsided, and everything else go the general way.
// Writes the digits at `out` and returns the end, or nullptr.
char* format_short_decimal(float magnitude, char* out) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  if ((bits & 0x7FFFFF) == 0 || magnitude >= 16777216.0f || magnitude < 1e-3f)
    return nullptr;
  static constexpr double kDoublePowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // Half the gap to the neighbouring floats: 2^(exponent - 24).
  const double half_gap = std::bit_cast<double>(
      static_cast<std::uint64_t>((bits >> 23) - 127 - 24 + 1023) << 52);
  const bool even = (bits & 1) == 0;
  const auto value = static_cast<double>(magnitude);
  for (int f = 0; f <= 8; ++f) {
    // Exact: 24 bits of mantissa times at most 27 bits of power.
    const double scaled = value * kDoublePowers[f];
    if (scaled > 16777216.0) return nullptr;
    // Round half away from zero; both steps are exact.
    auto digits = static_cast<std::uint32_t>(scaled);
    if (scaled - static_cast<double>(digits) >= 0.5) ++digits;
    const double error = std::fabs(static_cast<double>(digits) - scaled);
    const double bound = half_gap * kDoublePowers[f];
    if (error > bound || (error == bound && !even)) continue;
    char text[16];
    int length = 0;
    for (std::uint32_t rest = digits; rest != 0; rest /= 10) {
      text[length++] = static_cast<char>('0' + rest % 10);
    }
    while (length <= f) text[length++] = '0';  // "0." before small values
    char* p = out;
    while (length > f) *p++ = text[--length];
    if (f > 0) {
      *p++ = '.';
      while (length > 0) *p++ = text[--length];
    }
    return p;
  }
  return nullptr;
}

}  // namespace

char* format_temperature(float value, char* out) {
  if (std::isnan(value)) {
    constexpr std::string_view kNaN = "NaN";  // the text is not terminated
    return std::copy(kNaN.begin(), kNaN.end(), out);
  }
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  const float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    constexpr std::string_view kInf = "inf";
    return std::copy(kInf.begin(), kInf.end(), p);
  }
  if (magnitude == 0) {
    *p++ = '0';
    return p;
  }
  if (char* end = format_short_decimal(magnitude, p)) return end;
  ShortestDigits d = shortest_digits(magnitude);
  if (is_tie_below(magnitude, d)) {
    ShortestDigits up = d;
    if (increment_digits(up) && reads_back_as(up, magnitude)) d = up;
  }
  // Strip trailing zeros left by a carry.
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;

  if (d.exponent < 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-d.exponent - 1));
    p += -d.exponent - 1;
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.count));
    p += d.count;
  } else if (d.exponent + 1 >= d.count) {
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.count));
    p += d.count;
    std::memset(p, '0', static_cast<std::size_t>(d.exponent + 1 - d.count));
    p += d.exponent + 1 - d.count;
  } else {
    const int integer_digits = d.exponent + 1;
    std::memcpy(p, d.digits, static_cast<std::size_t>(integer_digits));
    p += integer_digits;
    *p++ = '.';
    std::memcpy(p, d.digits + integer_digits,
                static_cast<std::size_t>(d.count - integer_digits));
    p += d.count - integer_digits;
  }
  return p;
}

char* format_temperature(float value, char decimal_point, char* out) {
  char* const end = format_temperature(value, out);
  if (decimal_point != '.') std::replace(out, end, '.', decimal_point);
  return end;
}

}  // namespace zrk_tm_temp
