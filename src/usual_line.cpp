// The usual sensor line: one classification of its first 64 bytes gives the
// field bounds (sensor_scan), and the temperature, the time and its fraction
// are read eight bytes at a time.
#include "usual_line.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "number_text.hpp"
#include "reading_code.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kZeros = 0x30 * kOnes;
constexpr std::uint64_t kHighBits = 0x80 * kOnes;
constexpr std::uint64_t kLowBits = 0x7F * kOnes;

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte of `word` that is zero, and no other bit.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

constexpr bool all_digits(std::uint64_t word) {
  constexpr std::uint64_t kHighNibbles = 0xF0 * kOnes;
  return (word & kHighNibbles) == kZeros && ((word + 6 * kOnes) & kHighNibbles) == kZeros;
}

// The value of eight digits, the first in the lowest byte.
constexpr std::uint32_t eight_digits_value(std::uint64_t word) {
  std::uint64_t v = word - kZeros;
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The `count` (1 to 8) bytes at `p` as the last bytes of a word whose first
// bytes are '0': leading zeros change no value.
std::uint64_t right_aligned(const char* p, std::size_t count) {
  const unsigned lead = 8 * static_cast<unsigned>(8 - count);
  return (load_word(p) << lead) | (kZeros & ~(~std::uint64_t{0} << lead));
}

constexpr float kFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

// What parse_usual_temperature accepts, for texts of at most 8 bytes after
// the sign.
bool usual_temperature(const char* p, std::size_t size, float& value) {
  const bool negative = *p == '-';
  const std::size_t sign = negative || *p == '+' ? 1 : 0;
  const std::size_t count = size - sign;
  if (count == 0 || count > 8) return false;
  std::uint64_t word = right_aligned(p + sign, count);
  const std::uint64_t dots = zero_bytes(word ^ ('.' * kOnes));
  std::size_t fraction_digits = 0;
  if (dots != 0) {
    // One "." and at least one digit; the digits before it move up a byte.
    if ((dots & (dots - 1)) != 0 || count == 1) return false;
    const unsigned at = static_cast<unsigned>(std::countr_zero(dots)) / 8;
    fraction_digits = 7 - at;
    const std::uint64_t below = (std::uint64_t{1} << (8 * at)) - 1;
    word = (word & ((~std::uint64_t{0} << (8 * at)) << 8)) | ((word & below) << 8) | 0x30;
  }
  if (!all_digits(word)) return false;
  const std::uint32_t digits = eight_digits_value(word);
  if (digits > (1u << 24)) return false;
  const float magnitude = static_cast<float>(digits) / kFloatPowers[fraction_digits];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The seconds of the day and the code of a time "hh:mm:ss" with a fraction
// of at most kCodedFractionDigits digits, or false.
bool usual_time(const char* t, std::size_t size, std::int64_t& seconds,
                std::uint32_t& code) {
  if (size < 8) return false;
  seconds = usual_clock_seconds(t);
  if (seconds < 0) return false;
  code = kUsualFormCode | (t[6] == '6' ? kLeapCodeBit : 0);
  if (size == 8) return true;
  const std::size_t digits = size - 9;
  if (t[8] != '.' || digits == 0 || digits > kCodedFractionDigits) return false;
  const std::uint64_t word = right_aligned(t + 9, digits);
  if (!all_digits(word)) return false;
  code |= static_cast<std::uint32_t>(digits) << kFractionDigitsShift |
          eight_digits_value(word) << kFractionShift;
  return true;
}

// The time at `t`, `size` bytes, through the memo of the last one: the
// sensor lines of one instant follow each other.
bool remembered_time(const char* t, std::size_t size, TimeMemo& memo,
                     std::int64_t& seconds, std::uint32_t& code) {
  if (size < 8 || size > 16) return false;
  const std::uint64_t first = load_word(t);
  // The bytes of the second word past the time are left out.
  const unsigned rest = 8 * static_cast<unsigned>(size - 8);
  const std::uint64_t keep =
      rest == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
  const std::uint64_t second = load_word(t + 8) & keep;
  if (memo.size == size && memo.first == first && memo.second == second) {
    seconds = memo.seconds;
    code = memo.code;
    return true;
  }
  if (!usual_time(t, size, seconds, code)) return false;
  memo = TimeMemo{first, second, size, seconds, code};
  return true;
}

}  // namespace

bool read_usual_sensor_line(const char* line, std::size_t size,
                            UsualFieldsFinder find_fields, DateMemo& memo,
                            TimeMemo& time_memo, UsualReading& reading) {
  UsualFields fields;
  return find_fields(line, size, fields) &&
         read_usual_fields(line, fields, memo, time_memo, reading);
}

bool read_usual_fields(const char* line, const UsualFields& fields, DateMemo& memo,
                       TimeMemo& time_memo, UsualReading& reading) {
  if (fields.date_end - fields.date != sizeof memo.text) return false;
  const unsigned temperature = fields.temperature,
                 temperature_end = fields.temperature_end;
  const unsigned date = fields.date, time = fields.time, time_end = fields.time_end;

  std::int64_t seconds = 0;
  if (!remembered_time(line + time, time_end - time, time_memo, seconds, reading.code))
    return false;
  const std::string_view date_text(line + date, sizeof memo.text);
  if (!remembered_usual_date(date_text, memo)) return false;
  reading.timestamp = memo.days * kSecondsPerDay + seconds;
  if (usual_temperature(line + temperature, temperature_end - temperature, reading.temp))
    return true;
  // Another valid literal (an exponent, more digits) needs only the full
  // parser; a bad one goes the general way, which words the error.
  return parse_temperature(
             std::string_view(line + temperature, temperature_end - temperature),
             reading.temp)
      .ok();
}

}  // namespace zrk_tm_temp
