// The usual sensor line read in one go: short, ASCII, a valid temperature
// in field 2 and "dd.mm.yyyy" "hh:mm:ss[.f]" in fields 5 and 6.
// Nine lines in ten of a data file look like this; the examiner reads every
// other line with the general field split and parsers, which also name what
// is wrong. The scan forms (scan/) find the fields and call the inline
// parts below, so that a line costs no call but for what is rare.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/reading_code.hpp"
#include "text/datetime.hpp"
#include "text/temperature_literal.hpp"
#include "text/word_digits.hpp"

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

// A usual line's reading as the store keeps it: its `code` is the code of
// its date and time.
using UsualReading = StoredReading;

// The sensor lines of one instant repeat its date and time byte for byte:
// the bytes from the start of the last usual date to the end of its time,
// and what they gave.
struct UsualLineMemo {
  static constexpr unsigned kInstantCapacity = 32;
  alignas(32) char instant[kInstantCapacity] = {};  // bytes past its size: any
  unsigned instant_size = 0;                        // 0: none yet
  unsigned clock = 0;  // where its time "hh:mm:ss[.f]" starts
  std::int64_t timestamp = 0;
  std::int64_t minute = 0;  // the timestamp of "hh:mm:00"
  std::uint32_t code = 0;
  DateMemo date;  // for a new instant, mostly of the same day
};

// The shortest usual instant, "dd.mm.yyyy hh:mm:ss": a line's instant of
// this size or more has UsualLineMemo::kInstantCapacity readable bytes.
inline constexpr unsigned kShortestUsualInstant = 19;

// How many bytes of a line's instant, its date and time bytes at
// `instant`, agree with the memo's: eight at a time, at most 32.
inline unsigned same_instant_prefix(const char* instant, const UsualLineMemo& memo) {
  using word_digits::load_word;
  for (unsigned at = 0; at < UsualLineMemo::kInstantCapacity; at += 8) {
    const std::uint64_t differ = load_word(instant + at) ^ load_word(memo.instant + at);
    if (differ != 0) return at + static_cast<unsigned>(std::countr_zero(differ)) / 8;
  }
  return UsualLineMemo::kInstantCapacity;
}

// The timestamp of "hh:mm:00" of the usual date and time of fields 5 and 6
// whose second is `second`, which the memo's date then keeps; false for any
// other form.
bool read_new_minute(const char* date, std::size_t date_size, const char* time,
                     int second, UsualLineMemo& memo, std::int64_t& minute);

// The date and time of fields 5 and 6 when they have the usual form, which
// the memo then keeps; false otherwise. `same` bytes of the instant agree
// with the memo's. The bytes from the date to 16 past the time must be
// readable.
inline bool read_usual_instant(const char* line, const UsualFields& fields, unsigned same,
                               UsualLineMemo& memo, UsualReading& reading) {
  const char* const time = line + fields.time;
  const std::size_t time_size = fields.time_end - fields.time;
  const unsigned clock = fields.time - fields.date;
  int second = 0;
  std::uint32_t fraction = 0;
  if (time_size == 12) {
    // Mostly milliseconds: "ss.fff" tested and read in one word.
    unsigned milliseconds = 0;
    if (!usual_second_and_milliseconds(time, second, milliseconds)) return false;
    fraction = 3u << kFractionDigitsShift | milliseconds << kFractionShift;
  } else {
    std::size_t fraction_digits = 0;
    std::uint32_t fraction_value = 0;
    if (time_size < 8 || !usual_fraction(time, time_size, kCodedFractionDigits,
                                         fraction_digits, fraction_value))
      return false;
    fraction = static_cast<std::uint32_t>(fraction_digits) << kFractionDigitsShift |
               fraction_value << kFractionShift;
    second = usual_second(time);
    if (second < 0) return false;
  }
  // Mostly the minute of the instant before: the same date, bytes between
  // and "hh:mm:", which were valid then; only the second and fraction are
  // new.
  std::int64_t minute = memo.minute;
  if ((memo.instant_size == 0 || clock != memo.clock || same < clock + 6) &&
      !read_new_minute(line + fields.date, fields.date_end - fields.date, time, second,
                       memo, minute))
    return false;
  reading.timestamp = minute + (second == 60 ? 59 : second);
  reading.code = kUsualFormCode | (second == 60 ? kLeapCodeBit : 0) | fraction;
  const unsigned size = fields.time_end - fields.date;
  if (size <= UsualLineMemo::kInstantCapacity) {
    // The bytes past the time are copied too; only `size` of them count.
    std::memcpy(memo.instant, line + fields.date, UsualLineMemo::kInstantCapacity);
    memo.instant_size = size;
    memo.clock = clock;
    memo.timestamp = reading.timestamp;
    memo.minute = minute;
    memo.code = reading.code;
  }
  return true;
}

// True with the reading when the line at `line`, whose fields are found,
// has the usual shape, which the general path would read to the same
// reading and code; false for any other line, valid or not.
// `same` bytes of its instant agree with the memo's (same_instant_prefix,
// or a scan form's own compare; 0 for an instant shorter than
// kShortestUsualInstant).
// It reads the instant, then the temperature; the batches of a filtered
// job ask the filter between the two.
inline bool read_usual_reading(const char* line, const UsualFields& fields, unsigned same,
                               UsualLineMemo& memo, UsualReading& reading);

// The timestamp and code of the reading.
inline bool read_usual_timestamp(const char* line, const UsualFields& fields,
                                 unsigned same, UsualLineMemo& memo,
                                 UsualReading& reading) {
  const unsigned instant_size = fields.time_end - fields.date;
  if (same >= instant_size && instant_size == memo.instant_size) {
    reading.timestamp = memo.timestamp;
    reading.code = memo.code;
    return true;
  }
  return read_usual_instant(line, fields, same, memo, reading);
}

// Its temperature.
inline bool read_usual_temperature(const char* line, const UsualFields& fields,
                                   UsualReading& reading) {
  const char* const temperature = line + fields.temperature;
  const std::size_t size = fields.temperature_end - fields.temperature;
  return usual_temperature(temperature, size, reading.temp) ||
         read_other_temperature(temperature, size, reading.temp);
}

inline bool read_usual_reading(const char* line, const UsualFields& fields, unsigned same,
                               UsualLineMemo& memo, UsualReading& reading) {
  const unsigned instant_size = fields.time_end - fields.date;
  if (same >= instant_size && instant_size == memo.instant_size) {
    reading.timestamp = memo.timestamp;
    reading.code = memo.code;
  } else if (!read_usual_instant(line, fields, same, memo, reading)) {
    return false;
  }
  const char* const temperature = line + fields.temperature;
  const std::size_t size = fields.temperature_end - fields.temperature;
  return usual_temperature(temperature, size, reading.temp) ||
         read_other_temperature(temperature, size, reading.temp);
}

}  // namespace zrk_tm_temp
