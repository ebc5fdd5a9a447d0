// The temperature literal of data files: an optional sign, then digits with
// at most one "." and an optional exponent, or inf, infinity or nan in any
// case, read to the nearest float. parse_temperature states the grammar;
// the readers below give its value for the forms they take, in place in
// the read buffer, and decline every other text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/field_result.hpp"
#include "text/word_digits.hpp"

namespace zrk_tm_temp {

// Parses a decimal floating-point literal (optional sign, digits with at most
// one ".", optional exponent; or inf, infinity, nan in any case) into the
// nearest float. Error: invalid float literal.
FieldResult parse_temperature(std::string_view text, float& value);

// Powers of ten that are exact floats: 5^10 still fits the 24-bit
// mantissa. Digits that are an exact float too, times or over one of
// these, are the nearest float to the decimal, as IEEE arithmetic rounds
// correctly.
inline constexpr float kExactFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                              1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The digits of a decimal of 1 to 8 bytes at `p`, digits with at most one
// "." and at least one digit, as one number, and how many follow the ".";
// false for any other text.
inline bool usual_decimal(const char* p, std::size_t count, std::uint32_t& digits,
                          std::size_t& fraction_digits) {
  using namespace word_digits;
  if (count == 0 || count > 8) return false;
  std::uint64_t word = right_aligned(p, count);
  const std::uint64_t dots = zero_bytes(word ^ ('.' * kOnes));
  fraction_digits = 0;
  if (dots != 0) {
    // One "." and at least one digit; the digits before it move up a byte.
    if ((dots & (dots - 1)) != 0 || count == 1) return false;
    const unsigned at = static_cast<unsigned>(std::countr_zero(dots)) / 8;
    fraction_digits = 7 - at;
    const std::uint64_t below = (std::uint64_t{1} << (8 * at)) - 1;
    word = (word & ((~std::uint64_t{0} << (8 * at)) << 8)) | ((word & below) << 8) | 0x30;
  }
  if (!all_digits(word)) return false;
  digits = eight_digits_value(word);
  return true;
}

// The `size` bytes at `p` (at most 8 readable) as digits in one word, when
// each holds a digit but a "." at byte `point` (size for none) and a '-'
// the first may be: the digits' values stay in their bytes, the point's
// byte and the sign's are 0.
inline bool word_of_digits(const char* p, std::size_t size, std::size_t point,
                           std::uint64_t& digits, bool& negative) {
  using namespace word_digits;
  const std::uint64_t bytes = ~std::uint64_t{0} >> (64 - 8 * size);
  const std::uint64_t point_byte = point < size ? std::uint64_t{0xFF} << (8 * point) : 0;
  const std::uint64_t places = bytes & ~point_byte;  // the digits'
  const std::uint64_t word = load_word(p) & bytes;
  negative = (word & 0xFF) == '-';
  const std::uint64_t zeros = ('0' * kOnes & places) | ('.' * kOnes & point_byte);
  digits = word ^ (zeros ^ (negative ? '-' ^ '0' : 0));
  return (digits & ((0xF0 * kOnes & places) | point_byte)) == 0 &&
         ((digits + (0x06 * kOnes & places)) & 0xF0 * kOnes & places) == 0;
}

// The usual temperature, like 21.53 or -3: an optional sign, then at most
// 8 bytes of digits with at most one "." and a value of at most 2^24, so
// exact as a float; false for any other text, valid or not. The 8 bytes
// from `p` must be readable.
inline bool usual_temperature(const char* p, std::size_t size, float& value) {
  using namespace word_digits;
  // Mostly "dd.dd" or "-d.dd", then "dd.d" or "-d.d", and "dd" or "-d":
  // tested and read in one word.
  std::uint64_t word = 0;
  bool minus = false;
  if (size == 5 && word_of_digits(p, 5, 2, word, minus)) {
    const std::uint64_t pairs = word * 10 + (word >> 8);  // in bytes 0 and 3
    const auto hundredths =
        static_cast<std::uint32_t>((pairs & 0xFF) * 100 + ((pairs >> 24) & 0xFF));
    const float magnitude = static_cast<float>(hundredths) / kExactFloatPowers[2];
    value = minus ? -magnitude : magnitude;
    return true;
  }
  if (size == 4 && word_of_digits(p, 4, 2, word, minus)) {
    const auto tenths = static_cast<std::uint32_t>(
        (word & 0xFF) * 100 + ((word >> 8) & 0xFF) * 10 + (word >> 24));
    const float magnitude = static_cast<float>(tenths) / kExactFloatPowers[1];
    value = minus ? -magnitude : magnitude;
    return true;
  }
  if (size == 2 && word_of_digits(p, 2, 2, word, minus)) {
    const auto magnitude = static_cast<float>((word & 0xFF) * 10 + (word >> 8));
    value = minus ? -magnitude : magnitude;
    return true;
  }
  const bool negative = *p == '-';
  const std::size_t sign = negative || *p == '+' ? 1 : 0;
  std::uint32_t digits = 0;
  std::size_t fraction_digits = 0;
  // At most 2^24: exact as a float, so that one division rounds correctly.
  if (!usual_decimal(p + sign, size - sign, digits, fraction_digits) ||
      digits > (1u << 24))
    return false;
  const float magnitude = static_cast<float>(digits) / kExactFloatPowers[fraction_digits];
  value = negative ? -magnitude : magnitude;
  return true;
}

// A temperature of another form than usual_temperature reads: a short
// decimal with an exponent of one or two digits straight, any other through
// parse_temperature; false for an invalid one.
bool read_other_temperature(const char* text, std::size_t size, float& value);

}  // namespace zrk_tm_temp
