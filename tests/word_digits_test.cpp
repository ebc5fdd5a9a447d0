// Digits eight at a time: each word test against the byte-by-byte answer.
#include "text/word_digits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace zrk_tm_temp::word_digits;

// load_word gets a bare pointer and no length, so callers pass strings of eight characters.
std::uint64_t word_of(const std::string& bytes) { return load_word(bytes.data()); }

TEST(WordDigits, EveryByteAtEveryPlaceIsTestedAsOnItsOwn) {
  for (unsigned place = 0; place < 8; ++place) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      // The other seven bytes stay nonzero digits, so both answers hang on the changed byte alone;
      // '0' is 48, not a zero byte.
      std::string bytes = "12345678";
      bytes[place] = static_cast<char>(byte);
      const std::uint64_t word = word_of(bytes);
      EXPECT_EQ(all_digits(word), byte >= '0' && byte <= '9') << place << " " << byte;
      EXPECT_EQ(zero_bytes(word) != 0, byte == 0) << place << " " << byte;
    }
  }
}

TEST(WordDigits, ValuesOfDigitsAndRightAlignedRuns) {
  std::mt19937 random(3);
  for (int i = 0; i < 10'000; ++i) {
    const std::size_t count = 1 + random() % 8;
    std::string digits;
    // Eight digits reach at most 99,999,999, which fits in 32 bits.
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto d = static_cast<std::uint32_t>(random() % 10);
      digits.push_back(static_cast<char>('0' + d));
      value = value * 10 + d;
    }
    std::string padded = digits + "xxxxxxxx";  // right_aligned loads a whole word
    const std::uint64_t word = right_aligned(padded.data(), count);
    // An 'x' left in the word would fail here, so the unused places must hold digits; "407" with
    // count 3 must then read as 407, which needs zeros in front.
    ASSERT_TRUE(all_digits(word)) << digits;
    ASSERT_EQ(eight_digits_value(word), value) << digits;
  }
  EXPECT_EQ(eight_digits_value(word_of("99999999")), 99'999'999u);
  EXPECT_EQ(eight_digits_value(word_of("00000000")), 0u);
}

}  // namespace
