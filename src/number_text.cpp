// Temperatures as text: the strict literal grammar of data files on the way
// in, the shortest positional decimal on the way out.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::string_view kInvalidFloat = "invalid float literal";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace

Status parse_temperature(std::string_view text, float& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") ||
      equals_ignoring_case(text, "infinity")) {
    value = negative ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    return Status();
  }
  if (equals_ignoring_case(text, "nan")) {
    value = std::copysign(std::numeric_limits<float>::quiet_NaN(),
                          negative ? -1.0f : 1.0f);
    return Status();
  }
  if (!is_decimal_literal(text)) return Status::error(std::string(kInvalidFloat));

  float magnitude = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtof
    // gives the correctly rounded infinity or zero.
    const std::string terminated(text);
    magnitude = std::strtof(terminated.c_str(), nullptr);
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return Status::error(std::string(kInvalidFloat));
  }
  value = negative ? -magnitude : magnitude;
  return Status();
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
  // Cheap exclusion first: a tie means magnitude == (digits + 0.5) * 10^k
  // exactly, and then the double computation below is exact as well.
  const int last_digit_exponent = d.exponent - (d.count - 1);
  const int half_exponent = last_digit_exponent - 1;
  if (half_exponent >= -22 && half_exponent <= 22) {
    std::int64_t twice_plus_one = 0;
    for (int i = 0; i < d.count; ++i) {
      twice_plus_one = twice_plus_one * 10 + (d.digits[i] - '0');
    }
    twice_plus_one = twice_plus_one * 2 + 1;
    static constexpr double kPowers[] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double five_times = static_cast<double>(twice_plus_one * 5);
    const double candidate = half_exponent >= 0
                                 ? five_times * kPowers[half_exponent]
                                 : five_times / kPowers[-half_exponent];
    if (candidate != static_cast<double>(magnitude)) return false;
  }
  // Confirm on the exact expansion (at most 112 significant digits).
  char exact[160];
  const auto result = std::to_chars(exact, exact + sizeof exact, magnitude,
                                    std::chars_format::scientific, 130);
  const std::string_view text(exact, static_cast<std::size_t>(result.ptr - exact));
  const std::size_t e_pos = text.find('e');
  std::string mantissa;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (text[i] != '.') mantissa.push_back(text[i]);
  }
  if (std::string_view(mantissa).substr(0, static_cast<std::size_t>(d.count)) !=
      std::string_view(d.digits, static_cast<std::size_t>(d.count))) {
    return false;
  }
  if (mantissa.size() <= static_cast<std::size_t>(d.count) ||
      mantissa[static_cast<std::size_t>(d.count)] != '5') {
    return false;
  }
  return mantissa.find_first_not_of('0', static_cast<std::size_t>(d.count) + 1) ==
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

}  // namespace

void append_temperature_text(float value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) out += '-';
  const float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out += "inf";
    return;
  }
  if (magnitude == 0) {
    out += '0';
    return;
  }
  ShortestDigits d = shortest_digits(magnitude);
  if (is_tie_below(magnitude, d)) {
    ShortestDigits up = d;
    if (increment_digits(up) && reads_back_as(up, magnitude)) d = up;
  }
  // Strip trailing zeros left by a carry.
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;

  const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += digits;
  } else if (d.exponent + 1 >= d.count) {
    out += digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - d.count), '0');
  } else {
    const auto integer_digits = static_cast<std::size_t>(d.exponent + 1);
    out += digits.substr(0, integer_digits);
    out += '.';
    out += digits.substr(integer_digits);
  }
}

std::string temperature_text(float value) {
  std::string text;
  append_temperature_text(value, text);
  return text;
}

}  // namespace zrk_tm_temp
