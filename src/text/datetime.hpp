// The date-time scanner: "<date> <time>" by dtime_fmt into seconds since
// the epoch, with a path of its own for the usual form.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/field_result.hpp"
#include "text/word_digits.hpp"

namespace zrk_tm_temp {

// Seconds in a day, and the day a timestamp falls on (days from 1970-01-01,
// negative before it).
inline constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t day_number(std::int64_t timestamp) {
  return timestamp / kSecondsPerDay - (timestamp % kSecondsPerDay < 0 ? 1 : 0);
}

// An instant to the nanosecond: whole seconds as timestamps count them (a
// leap second as second 59), whether it is the leap second, which comes
// after the whole of second 59, and the fraction. The window of --from and
// --to and instant order both order readings by it.
struct Instant {
  std::int64_t seconds = 0;
  bool leap_second = false;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const Instant&, const Instant&) = default;
  friend bool operator<(const Instant& a, const Instant& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.leap_second != b.leap_second) return b.leap_second;
    return a.nanoseconds < b.nanoseconds;
  }
};

// The instant of a reading: its timestamp and its time text "h:m:s[.f]".
Instant instant_of(std::int64_t timestamp, std::string_view time);

// The instant a user names, for --from and --to: "dd.mm.yyyy" or
// "dd.mm.yyyy hh:mm:ss[.f]" as in the data files, or "yyyy-mm-dd" or
// "yyyy-mm-ddThh:mm:ss[.f]" in ISO 8601; a date alone is its midnight.
// Nothing for any other text.
std::optional<Instant> parse_instant(std::string_view text);

// Nanoseconds of the fraction of a time text "h:m:s[.f]": its first nine
// digits; 0 without a fraction.
std::uint32_t fraction_nanoseconds(std::string_view time);

// Parses "<date> <time>" by dtime_fmt into whole seconds since the epoch.
// Errors: out of range, invalid characters, premature end, trailing input.
FieldResult parse_datetime(std::string_view text, std::int64_t& timestamp);

// The same for the date and time fields of a line, as if joined by a space.
FieldResult parse_date_and_time(std::string_view date, std::string_view time,
                                std::int64_t& timestamp);

// The last date of the usual form "dd.mm.yyyy" that was valid, and its day
// number: the readings of a file come in long runs of the same date.
struct DateMemo {
  char text[10] = {};
  std::int64_t days = 0;
  bool valid = false;
};
// The usual-form part of parse_date_and_time, remembering the date in `memo`:
// true with the timestamp for a date "dd.mm.yyyy" and a time "hh:mm:ss"
// with an optional fraction, both valid; false for anything else, valid or
// not, which parse_date_and_time then reads or names the error of.
bool parse_usual_date_and_time(std::string_view date, std::string_view time,
                               std::int64_t& timestamp, DateMemo& memo);

// Checks and remembers a date "dd.mm.yyyy" in `memo`; false for a date of
// any other form or an invalid one, and `memo` is then unchanged.
bool remember_usual_date(std::string_view date, DateMemo& memo);
// The same, unless the date is the one remembered already: mostly it is.
inline bool remember_usual_date_if_new(std::string_view date, DateMemo& memo) {
  return (memo.valid && date.size() == sizeof memo.text &&
          std::memcmp(date.data(), memo.text, sizeof memo.text) == 0) ||
         remember_usual_date(date, memo);
}

// The seconds of the day of a valid "hh:mm:ss" in the 8 bytes at `t`, the
// leap second counted as second 59; -1 for anything else.
inline std::int64_t usual_clock_seconds(const char* t) {
  std::uint64_t word;
  std::memcpy(&word, t, sizeof word);
  if constexpr (std::endian::native != std::endian::little) {
    word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(t[i]);
  }
  // Bytes 0, 1, 3, 4, 6 and 7 are digits, bytes 2 and 5 colons.
  constexpr std::uint64_t kDigitBytes = 0xFFFF00FFFF00FFFF;
  constexpr std::uint64_t kColons = 0x00003A00003A0000;
  constexpr std::uint64_t kZeros = 0x3030303030303030 & kDigitBytes;
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0 & kDigitBytes;
  if ((word & ~kDigitBytes) != kColons || (word & kHighNibbles) != kZeros ||
      ((word + 0x0606060606060606) & kHighNibbles) != kZeros) {
    return -1;
  }
  const std::uint64_t d = word - kZeros;
  const auto byte = [d](int i) { return static_cast<int>((d >> (8 * i)) & 0xFF); };
  const int hour = byte(0) * 10 + byte(1);
  const int minute = byte(3) * 10 + byte(4);
  const int second = byte(6) * 10 + byte(7);
  if (hour > 23 || minute > 59 || second > 60) return -1;
  return hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
}

// The fraction of a time "hh:mm:ss[.f]" of `size` bytes (8 at least) at
// `t`: how many digits it has (0 for none) and their value, for at most
// `most_digits` digits (8 at most); false for any other.
inline bool usual_fraction(const char* t, std::size_t size, std::size_t most_digits,
                           std::size_t& digits, std::uint32_t& value) {
  using namespace word_digits;
  digits = 0;
  value = 0;
  if (size == 8) return true;
  // Mostly milliseconds, ".ddd": tested and read in one word.
  if (size == 12 && most_digits >= 3) {
    std::uint32_t word;
    std::memcpy(&word, t + 8, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    const std::uint32_t d = word ^ 0x3030'302Eu;  // ".000" gives 0
    if ((d & 0xF0F0'F0FFu) != 0 || ((d + 0x0606'0600u) & 0xF0F0'F000u) != 0) return false;
    digits = 3;
    value = (d >> 8 & 0xFF) * 100 + (d >> 16 & 0xFF) * 10 + (d >> 24);
    return true;
  }
  const std::size_t count = size - 9;
  if (t[8] != '.' || count == 0 || count > most_digits) return false;
  const std::uint64_t word = right_aligned(t + 9, count);
  if (!all_digits(word)) return false;
  digits = count;
  value = eight_digits_value(word);
  return true;
}

// The second "ss" of a time "hh:mm:ss" at `t`, 0 to 60, or -1.
inline int usual_second(const char* t) {
  const unsigned tens = static_cast<unsigned char>(t[6]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(t[7]) - unsigned{'0'};
  if (tens > 6 || ones > 9 || tens * 10 + ones > 60) return -1;
  return static_cast<int>(tens * 10 + ones);
}

// The second, 0 to 60, and the milliseconds of a time "hh:mm:ss.fff" at
// `t`, of which 14 bytes are readable, as usual_second and usual_fraction
// give them, read in one word; false for any other second and fraction.
inline bool usual_second_and_milliseconds(const char* t, int& second,
                                          unsigned& milliseconds) {
  using word_digits::load_word;
  // Bytes 0, 1, 3, 4 and 5 of "ss.fff" are digits, byte 2 the point: after
  // the xor with "00.000" the point's byte and the digits' high nibbles are
  // 0, and a digit's low nibble is at most 9.
  const std::uint64_t d = (load_word(t + 6) & 0xFFFF'FFFF'FFFFull) ^ 0x3030'302E'3030ull;
  if ((d & 0xF0F0'F0FF'F0F0ull) != 0 ||
      ((d + 0x0606'0600'0606ull) & 0xF0F0'F000'F0F0ull) != 0)
    return false;
  const auto byte = [d](int i) { return static_cast<unsigned>(d >> (8 * i) & 0xFF); };
  const unsigned s = byte(0) * 10 + byte(1);
  if (s > 60) return false;
  second = static_cast<int>(s);
  milliseconds = byte(3) * 100 + byte(4) * 10 + byte(5);
  return true;
}

// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
// The proleptic Gregorian date of a day number.
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(std::int64_t days);

}  // namespace zrk_tm_temp
