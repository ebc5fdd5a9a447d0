// Temperatures as text: the strict literal grammar of data files on the way
// in, the shortest positional decimal on the way out.
#include "number_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "text_scan.hpp"

namespace zrk_tm_temp {

namespace {

constexpr FieldResult::Error kInvalidFloat = FieldResult::Error::kInvalidFloat;

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (folded != lower[i]) return false;
  }
  return true;
}

// Digits with at most one "." and at least one digit, then an optional
// exponent with at least one digit.
bool is_decimal_literal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t exponent_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i > exponent_start && i == text.size();
}

// Most temperatures are short decimals like 21.53. When the digits and the
// power of ten are both exact floats, one multiplication or division, which
// IEEE arithmetic rounds correctly, gives the nearest float. Returns false
// when the literal is outside that range; it is valid by now.
bool parse_short_decimal(std::string_view text, float& value) {
  std::uint32_t digits = 0;
  int digit_count = 0;
  int exponent = 0;
  std::size_t i = 0;
  bool after_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (digits == 0 && c == '0') {
      if (after_point) --exponent;
      continue;
    }
    if (++digit_count > 8) return false;
    digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
    if (after_point) --exponent;
  }
  if (i < text.size()) {  // exponent part: 'e', optional sign, digits
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int written = 0;
    for (; i < text.size(); ++i) {
      if (written > 100) return false;
      written = written * 10 + (text[i] - '0');
    }
    exponent += negative ? -written : written;
  }
  if (digits > (1u << 24)) return false;
  if (digits == 0) {
    value = 0;
    return true;
  }
  if (exponent < -10 || exponent > 10) return false;
  const float mantissa = static_cast<float>(digits);
  value = exponent < 0 ? mantissa / kExactFloatPowers[-exponent]
                       : mantissa * kExactFloatPowers[exponent];
  return true;
}

}  // namespace

bool parse_usual_temperature(std::string_view text, float& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (end - p > 9) return false;
  std::uint32_t digits = 0;
  int digit_count = 0;
  int point_at = -1;  // digits before the "."
  for (; p < end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (d <= 9) {
      digits = digits * 10 + d;
      ++digit_count;
    } else if (*p == '.' && point_at < 0) {
      point_at = digit_count;
    } else {
      return false;
    }
  }
  // At most 8 digits: below 10^8, and exact as a float up to 2^24.
  if (digit_count == 0 || digit_count > 8 || digits > (1u << 24)) return false;
  const int fraction_digits = point_at < 0 ? 0 : digit_count - point_at;
  const float magnitude = static_cast<float>(digits) / kExactFloatPowers[fraction_digits];
  value = negative ? -magnitude : magnitude;
  return true;
}

FieldResult parse_temperature(std::string_view text, float& value) {
  if (parse_usual_temperature(text, value)) return {};
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    value = negative ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    return {};
  }
  if (equals_ignoring_case(text, "nan")) {
    value =
        std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
    return {};
  }
  if (!is_decimal_literal(text)) return kInvalidFloat;

  float magnitude = 0;
  if (parse_short_decimal(text, magnitude)) {
    value = negative ? -magnitude : magnitude;
    return {};
  }
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtof
    // gives the correctly rounded infinity or zero.
    const std::string terminated(text);
    magnitude = std::strtof(terminated.c_str(), nullptr);
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return kInvalidFloat;
  }
  value = negative ? -magnitude : magnitude;
  return {};
}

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

}  // namespace zrk_tm_temp
