// The temperature literal: what the full parser accepts and rejects, and the
// readers of its usual forms, which must give the same value.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/temperature_literal.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using zrk_tm_temp::parse_temperature;

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t to_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(ParseTemperature, AcceptsTheLiteralGrammar) {
  struct Case {
    std::string_view text;
    float value = 0;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"21.5", 21.5f},
      {"+3", 3.0f},
      {"-0.5", -0.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1E+3", 1000.0f},
      {"2.153e+01", 21.53f},
      {"-3.5e0", -3.5f},
      {"INF", inf},
      {"-inf", -inf},
      {"+Infinity", inf},
      {"0.1", 0.1f},
      {"00021.50", 21.5f},
      {"1e-3", 0.001f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"1e-45", from_bits(1)},
      // Nearest float, ties to even: 2^24 + 1 lies halfway.
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"0.000000000000000000000000000000000000000000001", from_bits(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float value = 12345;
    const auto status = parse_temperature(c.text, value);
    ASSERT_TRUE(status.ok()) << status.text();
    EXPECT_EQ(to_bits(value), to_bits(c.value));
  }
  for (std::string_view text : {"nan", "NaN", "-nan", "+NAN"}) {
    float value = 0;
    ASSERT_TRUE(parse_temperature(text, value).ok()) << text;
    EXPECT_TRUE(std::isnan(value)) << text;
  }
}

TEST(ParseTemperature, RejectsEverythingElse) {
  for (std::string_view text :
       {"21,5",  "",      "+",     "-",     ".",      "e3",    "1e",   "1e+",
        "1.2.3", "1 2",   "0x1p3", "1_000", "nan(1)", "infin", "inff", "++1",
        "+-1",   "1e3.5", "21.5C", "--5",   "١",      "1e 3",  " 1",   "1 "}) {
    SCOPED_TRACE(text);
    float value = 0;
    const auto status = parse_temperature(text, value);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.text(), "invalid float literal");
  }
}

// The readers of the usual forms read in place: their text lies in a buffer
// with bytes to spare after it, as fields do in the read buffer.
bool read_fast(std::string_view text, float& value) {
  std::string padded(text);
  padded.append(16, ' ');
  return zrk_tm_temp::usual_temperature(padded.data(), text.size(), value) ||
         zrk_tm_temp::read_other_temperature(padded.data(), text.size(), value);
}

// Every literal the fast readers take has the value the full parser gives,
// and that of the C library's strtof, which shares no code with either.
TEST(TemperatureReaders, AgreeWithTheFullParserAndStrtof) {
  std::mt19937 random(29);
  const auto put_digits = [&](std::string& text, int count) {
    for (int i = 0; i < count; ++i)
      text.push_back(static_cast<char>('0' + random() % 10));
  };
  std::vector<std::string> texts = {
      "21.53",    "-3.25",     "0",      "-0",        "+7",        "16777216",
      "16777217", "1234.5678", "-3.4e0", "2.153e+01", "1e-10",     "9.99e10",
      "5e-324",   "0.0e5",     "1.e3",   ".5e1",      "-0.000e-2", "12345678e-12"};
  for (int i = 0; i < 20'000; ++i) {
    std::string text;
    if (random() % 3 == 0) text.push_back('-');
    const int before = static_cast<int>(random() % 6);
    const int after = static_cast<int>(random() % 6);
    put_digits(text, before);
    if (after > 0 || before == 0) {
      text.push_back('.');
      put_digits(text, after == 0 ? 1 : after);
    }
    if (random() % 3 == 0) {
      text.push_back(random() % 2 == 0 ? 'e' : 'E');
      if (random() % 2 == 0) text.push_back(random() % 2 == 0 ? '-' : '+');
      put_digits(text, 1 + static_cast<int>(random() % 2));
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    float full = 0;
    ASSERT_TRUE(parse_temperature(text, full).ok());
    EXPECT_EQ(to_bits(full), to_bits(std::strtof(text.c_str(), nullptr)));
    float fast = 0;
    ASSERT_TRUE(read_fast(text, fast));
    EXPECT_EQ(to_bits(fast), to_bits(full));
  }
  // What the grammar rejects, the fast readers decline too.
  for (std::string_view text : {"21,5", "1e", "1.2.3", "--5", "+", ".", "e3", "1e3.5",
                                "1..5", "12:3", "-.-5", "1-.5", "--", "1-", "-.", "+-"}) {
    float value = 0;
    EXPECT_FALSE(read_fast(text, value)) << text;
  }
}

}  // namespace
