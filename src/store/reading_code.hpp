// A reading as a job stores it: 16 bytes, of which 32 bits say how its date
// and time texts were written, so that they can be rebuilt from the
// timestamp byte for byte. Texts of another shape are kept beside the
// readings instead (reading_store.hpp), and the code then says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/datetime.hpp"

namespace zrk_tm_temp {

struct StoredReading {
  std::int64_t timestamp;  // whole seconds since 1970-01-01 00:00:00 UTC
  float temp;
  std::uint32_t code;  // a text code, or kStoredTexts and where the texts are
};
static_assert(sizeof(StoredReading) == 16);

// Set in `code` when the date and time texts are kept beside the reading;
// the other bits then locate them.
inline constexpr std::uint32_t kStoredTexts = std::uint32_t{1} << 31;

// The code of a date "d{1,2}.d{1,2}.d{1,4}" and a time
// "d{1,2}:d{1,2}:d{1,2}" with a fraction of at most kCodedFractionDigits
// digits; nothing for texts of any other shape. Only for texts that parsed
// as a date and time: the values come from their timestamp. The code never
// has kStoredTexts set.
inline constexpr std::size_t kCodedFractionDigits = 6;
std::optional<std::uint32_t> text_code(std::string_view date, std::string_view time);

// The texts a code and its timestamp stand for, written at `out`, which has
// room for kMaxCodedText bytes; each returns the end of its text.
inline constexpr std::size_t kMaxCodedText = 16;
char* write_coded_date(std::int64_t timestamp, std::uint32_t code, char* out);
char* write_coded_time(std::int64_t timestamp, std::uint32_t code, char* out);
// The time in its two parts: "h:m:s", and the fraction with its "." if any.
char* write_coded_clock(std::int64_t timestamp, std::uint32_t code, char* out);
inline char* write_coded_fraction(std::uint32_t code, char* out);
// The fraction of a second that a code stands for.
inline double coded_fraction(std::uint32_t code);

// The same instant in ISO 8601: "yyyy-mm-dd", the year as "+yyyyyy" or
// "-yyyyyy" outside 0000 to 9999; "hh:mm:ss", with "60" for the leap
// second. Each writes at most kMaxCodedText bytes.
char* write_iso_date(std::int64_t timestamp, char* out);
char* write_iso_clock(std::int64_t timestamp, bool leap_second, char* out);

// The bits of a code that shape each text: two readings of the same day
// whose codes agree in these bits have the same date text.
inline constexpr std::uint32_t kDateCodeBits = 0x0F;
inline constexpr std::uint32_t kTimeCodeBits = ~kDateCodeBits & ~kStoredTexts;
inline constexpr std::uint32_t kClockCodeBits = 0xF0;
inline constexpr std::uint32_t kSecondTwoCodeBit = 0x40;  // seconds in two digits
inline constexpr std::uint32_t kLeapCodeBit = 0x80;       // second 60

// ---------------------------------------------------------------------------
// Inline, for the writer's loop: the fraction is what changes from one
// reading to the next.

inline constexpr int kFractionDigitsShift = 8;
inline constexpr int kFractionShift = 11;
inline constexpr std::uint32_t kFractionLimit = 1u << 20;

// `value` in exactly `width` digits, leading zeros included.
inline char* put_digits(unsigned value, std::size_t width, char* out) {
  for (std::size_t i = width; i-- > 0;) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// The code of "dd.mm.yyyy" and "hh:mm:ss": day to second in two digits,
// the year in four, no fraction.
inline constexpr std::uint32_t kUsualFormCode = 0x7F;

// text_code for a date "dd.mm.yyyy" and a time "hh:mm:ss" with an optional
// fraction of digits that parse_usual_date_and_time accepted.
inline std::optional<std::uint32_t> usual_form_code(std::string_view time) {
  std::size_t digits = 0;
  std::uint32_t value = 0;
  if (!usual_fraction(time.data(), time.size(), kCodedFractionDigits, digits, value))
    return std::nullopt;
  return kUsualFormCode | (time[6] == '6' ? kLeapCodeBit : 0) |
         static_cast<std::uint32_t>(digits) << kFractionDigitsShift |
         value << kFractionShift;
}

// ".000" to ".999", the fractions instruments mostly write.
struct Milliseconds {
  char text[1000][4];
};
inline constexpr Milliseconds kMilliseconds = [] {
  Milliseconds m{};
  for (unsigned v = 0; v < 1000; ++v) {
    m.text[v][0] = '.';
    m.text[v][1] = static_cast<char>('0' + v / 100);
    m.text[v][2] = static_cast<char>('0' + v / 10 % 10);
    m.text[v][3] = static_cast<char>('0' + v % 10);
  }
  return m;
}();

inline double coded_fraction(std::uint32_t code) {
  constexpr double kScale[8] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
  const unsigned value = code >> kFractionShift & (kFractionLimit - 1);
  return value * kScale[(code >> kFractionDigitsShift) & 7u];
}

// The point and `digits` (1 to 7, not 3) digits of `value`.
inline char* write_other_fraction(unsigned value, std::size_t digits, char* out) {
  // Three digits at a time from the table of milliseconds, the rest by
  // themselves: exactly the point and the digits are written.
  switch (digits) {
    case 4:
      std::memcpy(out, kMilliseconds.text[value / 10], 4);
      out[4] = static_cast<char>('0' + value % 10);
      return out + 5;
    case 5:
      std::memcpy(out, kMilliseconds.text[value / 100], 4);
      return put_digits(value % 100, 2, out + 4);
    case 6:
      std::memcpy(out, kMilliseconds.text[value / 1000], 4);
      std::memcpy(out + 4, kMilliseconds.text[value % 1000] + 1, 3);
      return out + 7;
    default:
      *out = '.';
      return put_digits(value, digits, out + 1);
  }
}

inline char* write_coded_fraction(std::uint32_t code, char* out) {
  const std::size_t digits = (code >> kFractionDigitsShift) & 7u;
  if (digits == 0) return out;
  const unsigned value = code >> kFractionShift & (kFractionLimit - 1);
  if (digits == 3) {
    std::memcpy(out, kMilliseconds.text[value], 4);
    return out + 4;
  }
  return write_other_fraction(value, digits, out);
}

// Where a reading falls within its second in instant order; readings of one
// second are ordered by it. The leap second above the rest, then the
// fraction in nanoseconds.
inline std::uint32_t within_second(const Instant& instant) {
  return std::uint32_t{instant.leap_second} << 30 | instant.nanoseconds;
}
// The instant of a reading's timestamp and text code, without its texts.
inline Instant coded_instant(std::int64_t timestamp, std::uint32_t code) {
  constexpr std::uint32_t kNanoseconds[8] = {0,       100'000'000, 10'000'000, 1'000'000,
                                             100'000, 10'000,      1'000,      100};
  const std::uint32_t value = code >> kFractionShift & (kFractionLimit - 1);
  return Instant{
      .seconds = timestamp,
      .leap_second = (code & kLeapCodeBit) != 0,
      .nanoseconds = value * kNanoseconds[(code >> kFractionDigitsShift) & 7u]};
}
// within_second of that instant.
inline std::uint32_t within_second(std::uint32_t code) {
  return within_second(coded_instant(0, code));
}

}  // namespace zrk_tm_temp
