// The temperature literal: the full parser, which states the grammar, and
// the reader of short decimals with an exponent.
#include "text/temperature_literal.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "text/text_scan.hpp"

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

}  // namespace

FieldResult parse_temperature(std::string_view text, float& value) {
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

bool read_other_temperature(const char* text, std::size_t size, float& value) {
  // Mostly a short decimal with an exponent of one or two digits,
  // "-3.125e+01": when its digits and power of ten are exact floats, one
  // multiplication or division gives the value the full parser gives.
  const char* const end = text + size;
  const auto digit = [](char c) { return static_cast<unsigned char>(c - '0'); };
  if (size >= 3 && digit(end[-1]) <= 9) {
    int written = digit(end[-1]);
    const char* mark = end - 2;  // the "e", or the sign before the digits
    if (digit(*mark) <= 9) written += 10 * digit(*mark--);
    const bool negative_exponent = *mark == '-';
    if ((negative_exponent || *mark == '+') && mark > text) --mark;
    const bool negative = *text == '-';
    const std::size_t sign = negative || *text == '+' ? 1 : 0;
    std::uint32_t digits = 0;
    std::size_t fraction_digits = 0;
    if ((*mark | 0x20) == 'e' && mark > text + sign &&
        usual_decimal(text + sign, static_cast<std::size_t>(mark - text) - sign, digits,
                      fraction_digits) &&
        digits <= (1u << 24)) {
      const int power =
          (negative_exponent ? -written : written) - static_cast<int>(fraction_digits);
      if (digits == 0 || (power >= -10 && power <= 10)) {
        const auto mantissa = static_cast<float>(digits);
        const float magnitude = digits == 0 ? 0.0f
                                : power < 0 ? mantissa / kExactFloatPowers[-power]
                                            : mantissa * kExactFloatPowers[power];
        value = negative ? -magnitude : magnitude;
        return true;
      }
    }
  }
  // Any other valid literal needs the full parser; a bad one goes the
  // general way, which words the error.
  return parse_temperature(std::string_view(text, size), value).ok();
}

}  // namespace zrk_tm_temp
