// The usual sensor line read in one go: short, ASCII, a valid temperature
// in field 2 and "dd.mm.yyyy" "hh:mm:ss[.f]" in fields 5 and 6.
// Nine lines in ten of a data file look like this; the examiner reads every
// other line with the general field split and parsers, which also name what
// is wrong. The scan forms (sensor_scan) find the fields and call the inline
// parts below, so that a line costs no call but for what is rare.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "datetime.hpp"
#include "number_text.hpp"
#include "word_digits.hpp"

namespace zrk_tm_temp {

// Where fields 2, 5 and 6 of a sensor line lie, and where the line ends:
// offsets from its start.
struct UsualFields {
  unsigned temperature, temperature_end;
  unsigned date, date_end;
  unsigned time, time_end;
  unsigned line_end;    // at its line feed, or at most 64
  bool line_end_known;  // false: the line runs on past the window
};

struct UsualReading {
  std::int64_t timestamp = 0;
  float temp = 0;
  std::uint32_t code = 0;  // the text code of its date and time
};

// The sensor lines of one instant repeat its date and time byte for byte:
// the bytes from the start of the last usual date to the end of its time,
// and what they gave.
struct UsualLineMemo {
  static constexpr unsigned kInstantCapacity = 32;
  alignas(32) char instant[kInstantCapacity] = {};  // bytes past its size: any
  unsigned instant_size = 0;                        // 0: none yet
  std::int64_t timestamp = 0;
  std::uint32_t code = 0;
  DateMemo date;  // for a new instant, mostly of the same day
};

// Whether the instant of a line, its date and time bytes at `instant`, is
// the one remembered: eight bytes at a time. The bytes up to the
// remembered size must be readable.
inline bool is_remembered_instant(const char* instant, unsigned size,
                                  const UsualLineMemo& memo) {
  using word_digits::load_word;
  if (size != memo.instant_size) return false;
  std::uint64_t differ = 0;
  unsigned at = 0;
  for (; at + 8 <= size; at += 8)
    differ |= load_word(instant + at) ^ load_word(memo.instant + at);
  if (at < size) {
    const std::uint64_t keep = ~std::uint64_t{0} >> (8 * (at + 8 - size));
    differ |= (load_word(instant + at) ^ load_word(memo.instant + at)) & keep;
  }
  return differ == 0;
}

// The date and time of fields 5 and 6 when they have the usual form, which
// the memo then keeps; false otherwise, the memo's instant unchanged. The
// bytes from the date to 16 past the time must be readable.
bool read_usual_instant(const char* line, const UsualFields& fields, UsualLineMemo& memo,
                        UsualReading& reading);
// A temperature of another form than usual_temperature reads, through the
// full parser; false for an invalid one.
bool read_other_temperature(const char* text, std::size_t size, float& value);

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

// What parse_usual_temperature accepts, for texts of at most 8 bytes after
// the sign; false for any other.
inline bool usual_temperature(const char* p, std::size_t size, float& value) {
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

// True with the reading when the line at `line`, whose fields are found,
// has the usual shape, which the general path would read to the same
// reading and code; false for any other line, valid or not.
// `remembered` tells whether its instant is the memo's (a scan form may
// compare it its own way, is_remembered_instant otherwise).
inline bool read_usual_reading(const char* line, const UsualFields& fields,
                               bool remembered, UsualLineMemo& memo,
                               UsualReading& reading) {
  if (remembered) {
    reading.timestamp = memo.timestamp;
    reading.code = memo.code;
  } else if (!read_usual_instant(line, fields, memo, reading)) {
    return false;
  }
  const char* const temperature = line + fields.temperature;
  const std::size_t size = fields.temperature_end - fields.temperature;
  return usual_temperature(temperature, size, reading.temp) ||
         read_other_temperature(temperature, size, reading.temp);
}

}  // namespace zrk_tm_temp
