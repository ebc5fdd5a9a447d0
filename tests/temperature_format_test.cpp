// The shortest positional text of a temperature, which reads back bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "test_support.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::temperature_text;
using zrk_tm_temp::parse_temperature;

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t to_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(TemperatureText, IsTheShortestPositionalDecimal) {
  struct Case {
    float value = 0;
    std::string_view text;
  };
  const Case cases[] = {
      {21.5f, "21.5"},
      {21.0f, "21"},
      {0.1f, "0.1"},
      {1e-7f, "0.0000001"},
      {25.123456789f, "25.123457"},
      {16777216.0f, "16777216"},
      {1e10f, "10000000000"},
      {1e30f, "1000000000000000000000000000000"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
      {from_bits(1), "0.000000000000000000000000000000000000000000001"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {-21.53f, "-21.53"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {from_bits(0x7F800001), "NaN"},  // signalling NaN
      // Exact ties between two shortest candidates go to the larger magnitude.
      {1234567.25f, "1234567.3"},
      {-1234567.25f, "-1234567.3"},
      {21.0078125f, "21.007813"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(temperature_text(c.value), c.text);
  }
}

// Shortest digits as the standard library gives them (round half to even on
// ties); our text must have the same digit count.
std::size_t significant_digits(std::string_view text) {
  std::size_t count = 0;
  bool leading = true;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  // Trailing zeros of an integer are not significant.
  if (text.find('.') == std::string_view::npos) {
    for (auto it = text.rbegin(); it != text.rend() && *it == '0'; ++it) --count;
  }
  return count;
}

std::size_t shortest_digit_count(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::size_t count = 0;
  for (const char* p = buffer; p < result.ptr && *p != 'e'; ++p) {
    count += *p >= '0' && *p <= '9';
  }
  return count;
}

// True when the exact value lies exactly halfway between two neighbours of
// the shortest length, i.e. its exact expansion is the shortest digits
// followed by a single 5.
bool is_exact_tie(float value, std::size_t digits) {
  char buffer[200];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 130);
  std::string mantissa;
  for (const char* p = buffer; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') mantissa.push_back(*p);
  }
  while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
  return mantissa.size() == digits + 1 && mantissa.back() == '5';
}

void check_text_of(float value, bool check_ties) {
  const std::string text = temperature_text(value);
  float back = 0;
  ASSERT_TRUE(parse_temperature(text, back).ok()) << text;
  ASSERT_EQ(to_bits(back), to_bits(value)) << text;
  ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  if (value == 0) return;
  const std::size_t digits = shortest_digit_count(value);
  ASSERT_EQ(significant_digits(text), digits) << text;
  if (!check_ties) return;
  char plain[64];
  const auto result =
      std::to_chars(plain, plain + sizeof plain, value, std::chars_format::scientific);
  // Away from ties the nearest shortest candidate is unique, so both agree;
  // on a tie ours is the candidate of larger magnitude, hence the larger
  // digit string.
  if (is_exact_tie(value, digits)) {
    ASSERT_GT(std::fabs(std::stod(text)), std::fabs(value)) << text;
  } else {
    ASSERT_LE(
        std::fabs(std::stod(text) - static_cast<double>(value)),
        std::fabs(std::stod(std::string(plain, result.ptr)) - static_cast<double>(value)))
        << text;
  }
}

TEST(TemperatureText, ReadsBackShortestForRandomBitPatterns) {
  std::mt19937 random(20261221);
  for (int i = 0; i < 2'000'000; ++i) {
    const float value = from_bits(static_cast<std::uint32_t>(random()));
    if (std::isnan(value)) continue;
    check_text_of(value, /*check_ties=*/i % 16 == 0);
    if (HasFatalFailure()) return;
  }
}

TEST(TemperatureText, HandlesEverySpecialClass) {
  const std::uint32_t patterns[] = {
      0x00000001, 0x00000002, 0x007FFFFF, 0x00800000, 0x00800001, 0x3F800000,
      0x3F7FFFFF, 0x4B7FFFFF, 0x4B800000, 0x4B800001, 0x7F7FFFFF, 0x7F000000,
      0x80000001, 0x807FFFFF, 0xFF7FFFFF, 0x33800000, 0x34000000,
  };
  for (std::uint32_t bits : patterns) {
    SCOPED_TRACE(bits);
    check_text_of(from_bits(bits), true);
  }
  // Every power of two and its neighbours: the rounding interval is lopsided
  // there.
  for (std::uint32_t exponent = 1; exponent < 255; ++exponent) {
    for (std::int32_t delta : {-1, 0, 1}) {
      const std::uint32_t bits = (exponent << 23) + static_cast<std::uint32_t>(delta);
      check_text_of(from_bits(bits), true);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TemperatureText, BreaksEveryExactTieTowardsTheLargerMagnitude) {
  // Floats with few fractional bits hit ties often: k + j/2^n around 2^20.
  int ties = 0;
  for (std::uint32_t bits = 0x49800000; bits < 0x49800000 + 200000; ++bits) {
    const float value = from_bits(bits);
    const std::size_t digits = shortest_digit_count(value);
    if (!is_exact_tie(value, digits)) continue;
    ++ties;
    const std::string text = temperature_text(value);
    ASSERT_GT(std::stod(text), static_cast<double>(value)) << text;
    ASSERT_EQ(significant_digits(text), digits) << text;
    float back = 0;
    ASSERT_TRUE(parse_temperature(text, back).ok());
    ASSERT_EQ(back, value) << text;
  }
  EXPECT_GT(ties, 100);
}

}  // namespace
