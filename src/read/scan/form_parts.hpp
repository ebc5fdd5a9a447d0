// What the scan's forms share, written once in plain C++: the name test and
// the byte-at-a-time tails, the window's field finder, and the readers of
// usual lines over a form's parts. A form is a type with three static
// functions, each inlined into the readers made of it, so that a usual line
// costs no call:
//   find_name(p, end, names)      as ScanForm::find_sensor_name, stopping
//                                 at the names `names` takes
//   fields(line, size, fields)    as ScanForm::usual_fields
//   same_prefix(instant, memo)    as same_instant_prefix
// Only the files of the scan include this.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/vocabulary.hpp"
#include "read/reading_filter.hpp"
#include "read/scan/scan.hpp"
#include "read/usual_line.hpp"

namespace zrk_tm_temp::scan_parts {

// The searches are written for these names; a change to tm_idx must
// change them too.
inline constexpr std::size_t kNameLength = 5;
constexpr bool names_are_t_digit_mbh() {
  for (std::size_t i = 0; i < tm_idx.size(); ++i) {
    const std::string_view name = tm_idx[i];
    if (name.size() != kNameLength || name[0] != 'T' ||
        name[1] != static_cast<char>('1' + i) || name.substr(2) != "MBH") {
      return false;
    }
  }
  return true;
}
static_assert(tm_idx.size() == 4 && names_are_t_digit_mbh(),
              "the sensor scan expects the names T1MBH, T2MBH, T3MBH, T4MBH");

// The rest of a name whose 'T' and 'H' a vector search matched: a digit 1
// to 4, then "MB".
inline bool is_name_middle_at(const char* p) {
  return static_cast<unsigned char>(p[1] - '1') < 4 && p[2] == 'M' && p[3] == 'B';
}

// Which names a search stops at: those of every sensor, or of the sensors
// in `wanted` alone, for a job that converts only those; the others are
// passed by in the search's own loop.
// `takes(name)` is asked of a whole name found.
struct AnyName {
  static bool takes(const char* /*name*/) { return true; }
};
struct WantedName {
  unsigned wanted;
  bool takes(const char* name) const { return (sensor_bit_of_name(name) & wanted) != 0; }
};

inline bool is_name_at(const char* p) {
  return p[0] == 'T' && p[1] >= '1' && p[1] <= '4' && p[2] == 'M' && p[3] == 'B' &&
         p[4] == 'H';
}

// Byte by byte: the scalar form, and the tail of the others, inlined into
// them.
template <typename Names = AnyName>
inline const char* find_sensor_name_scalar(const char* p, const char* end,
                                           Names names = {}) {
  for (; end - p >= static_cast<std::ptrdiff_t>(kNameLength); ++p) {
    if (is_name_at(p) && names.takes(p)) return p;
  }
  return end;
}

// Eight bytes a step, in a 64-bit word: the scalar form, and the tail of
// the others.
inline const char* ascii_line_feeds_scalar(const char* p, const char* end,
                                           std::size_t& line_feeds) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & (0x80 * kOnes)) != 0) break;
    // ASCII bytes: a byte is 0 after the xor exactly where it was '\n'.
    const std::uint64_t x = word ^ ('\n' * kOnes);
    line_feeds += static_cast<std::size_t>(
        std::popcount(~(((x & (0x7F * kOnes)) + 0x7F * kOnes) | x) & (0x80 * kOnes)));
  }
  for (; p < end && static_cast<unsigned char>(*p) < 0x80; ++p) line_feeds += *p == '\n';
  return p;
}

// The same without the count.
inline const char* ascii_end_scalar(const char* p, const char* end) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

// The line at the window's start ends at its first line feed or after
// `size` bytes; the window is usable when the line's bytes in it are ASCII.
// Bytes past the line then count as white space in `space`.
inline bool ascii_line_window(std::uint64_t& space, std::uint64_t high,
                              std::uint64_t feed, std::size_t size, UsualFields& fields) {
  const auto to_feed = static_cast<std::size_t>(std::countr_zero(feed));  // 64: none
  std::size_t line = to_feed;
  fields.line_end_known = true;
  // Mostly the line feed is in the window and before the end.
  if (feed == 0 || to_feed >= size) [[unlikely]] {
    line = std::min(to_feed, size);
    fields.line_end_known = to_feed < kWindow || size <= kWindow;
    if (line >= kWindow) {
      fields.line_end = kWindow;
      return high == 0;
    }
  }
  fields.line_end = static_cast<unsigned>(line);
  const std::uint64_t past_end = ~std::uint64_t{0} << line;
  space |= past_end;
  high &= ~past_end;
  return high == 0;
}

// The bounds of the first six fields of a window whose white space is
// `space`: fields start where a clear bit follows a set one and end where a
// set bit follows a clear one, so starts and ends alternate, a start first.
// A bound that is not in the window is 64.
using WindowFieldBounds = std::array<unsigned, 2 * kSensorLineFields>;
inline WindowFieldBounds window_field_bounds(std::uint64_t space) {
  const std::uint64_t before = (space << 1) | 1;  // bit i: byte i - 1 is space
  std::uint64_t starts = ~space & before;
  std::uint64_t ends = space & ~before;
  WindowFieldBounds bounds;
  for (std::size_t i = 0; i < kSensorLineFields; ++i) {
    bounds[2 * i] = static_cast<unsigned>(std::countr_zero(starts));
    bounds[2 * i + 1] = static_cast<unsigned>(std::countr_zero(ends));
    starts &= starts - 1;
    ends &= ends - 1;
  }
  return bounds;
}

// ScanForm::usual_fields from a window's bits.
inline bool usual_fields_of_window(const WindowBits& bits, std::size_t size,
                                   UsualFields& fields) {
  std::uint64_t space = bits.space;
  if (!ascii_line_window(space, bits.high, bits.feed, size, fields)) return false;
  const WindowFieldBounds bounds = window_field_bounds(space);
  fields.temperature = bounds[2], fields.temperature_end = bounds[3];
  fields.date = bounds[8], fields.date_end = bounds[9];
  fields.time = bounds[10], fields.time_end = bounds[11];
  return fields.time_end < kWindow;
}

// split_fields of the `size` bytes at `p` from their window's bits, when
// the window answers: its bytes of the line are ASCII, and it holds the
// end of the sixth field or of the line. `count` is then how many fields
// it filled.
inline bool split_fields_of_window(const WindowBits& bits, const char* p,
                                   std::size_t size, LineFields& fields,
                                   std::size_t& count) {
  std::uint64_t space = bits.space;
  std::uint64_t high = bits.high;
  if (size < kWindow) {
    const std::uint64_t past_end = ~std::uint64_t{0} << size;
    space |= past_end;
    high &= ~past_end;
  }
  if (high != 0) return false;
  const WindowFieldBounds bounds = window_field_bounds(space);
  // Fewer than six fields end in the window when the line is short or its
  // fields are long; one that runs past the window needs the bytes beyond.
  count = 0;
  while (count < fields.size() && bounds[2 * count] < kWindow) {
    if (bounds[2 * count + 1] == kWindow) return false;
    fields[count] = std::string_view(p + bounds[2 * count],
                                     bounds[2 * count + 1] - bounds[2 * count]);
    ++count;
  }
  return count == fields.size() || size <= kWindow;
}

template <typename Form>
bool read_usual_line_with(const char* line, std::size_t size, UsualLineMemo& memo,
                          UsualFields& fields, UsualReading& reading) {
  if (!Form::fields(line, size, fields)) return false;
  const unsigned same = fields.time_end - fields.date >= kShortestUsualInstant
                            ? Form::same_prefix(line + fields.date, memo)
                            : 0;
  return read_usual_reading(line, fields, same, memo, reading);
}

// Appends `reading` to the tails of `sensors`: false, with what is left of
// them in `pending`, when one is full.
inline bool append_to_tails(RunTails& tails, const UsualReading& reading,
                            unsigned sensors, UsualLine& pending) {
  for (unsigned left = sensors; left != 0; left &= left - 1) {
    if (!tails.append(static_cast<std::size_t>(std::countr_zero(left)), reading))
        [[unlikely]] {
      pending = UsualLine{reading, left};
      return false;
    }
  }
  return true;
}

// Every usual line from `hit` on, into the tails: each read in one go, then
// its further names found; found after the reading, they keep fewer values
// live across the name search.
template <typename Form>
UsualLines read_all_usual_lines_of(const char* line_begin, const char* hit,
                                   const char* end, UsualLineMemo& memo,
                                   RunTails& tails) {
  while (hit != end) {
    const char* const start = line_start(line_begin, hit);
    UsualFields fields;
    UsualReading reading;
    if (!read_usual_line_with<Form>(start, static_cast<std::size_t>(end - start), memo,
                                    fields, reading))
      break;
    // The window mostly holds the line's end too.
    const char* const stop =
        fields.line_end_known ? start + fields.line_end : line_end(start + kWindow, end);
    unsigned sensors = sensor_bit_of_name(hit);
    for (hit = Form::find_name(hit + 1, end, AnyName{}); hit < stop;
         hit = Form::find_name(hit + 1, end, AnyName{})) {
      sensors |= sensor_bit_of_name(hit);
    }
    line_begin = stop == end ? end : stop + 1;
    UsualLine pending;
    if (!append_to_tails(tails, reading, sensors, pending))
      return {line_begin, hit, pending};
  }
  return {line_begin, hit, {}};
}

// The same for a job that keeps only some of the readings: only the names
// that `names` takes are searched for, a line whose first name is of a
// sensor not kept (as the examiner may give it) is passed over as soon as
// it shows it names no other, and one outside the times is dropped after
// its date and time, before its temperature. The lines read have the bits
// of the kept sensors they name.
template <typename Form, typename Names>
UsualLines read_kept_usual_lines_of(const char* line_begin, const char* hit,
                                    const char* end, UsualLineMemo& memo, RunTails& tails,
                                    const ReadingFilter& filter, Names names) {
  const unsigned wanted = filter.sensors;
  const bool windowed = !filter.keeps_every_instant();
  const ReadingFilter::Seconds seconds = filter.seconds();
  while (hit != end) {
    const char* const first_name = hit;
    if ((sensor_bit_of_name(hit) & wanted) == 0) {
      // Mostly the next name starts a line of its own, which shows that
      // this line names no other; the lines between name none.
      hit = Form::find_name(hit + 1, end, names);
      if (hit == end || hit[-1] == '\n') {
        line_begin = hit;
        continue;
      }
      const char* const stop = line_end(first_name, end);
      unsigned later = 0;
      for (; hit < stop; hit = Form::find_name(hit + 1, end, names))
        later |= sensor_bit_of_name(hit);
      if ((later & wanted) == 0) {
        line_begin = stop == end ? end : stop + 1;
        continue;
      }
      hit = first_name;  // read as any other line
    }
    const char* const start = line_start(line_begin, hit);
    UsualFields fields;
    UsualReading reading;
    if (!Form::fields(start, static_cast<std::size_t>(end - start), fields)) break;
    const char* const stop =
        fields.line_end_known ? start + fields.line_end : line_end(start + kWindow, end);
    unsigned sensors = sensor_bit_of_name(hit);
    for (hit = Form::find_name(hit + 1, end, names); hit < stop;
         hit = Form::find_name(hit + 1, end, names)) {
      sensors |= sensor_bit_of_name(hit);
    }
    const unsigned same = fields.time_end - fields.date >= kShortestUsualInstant
                              ? Form::same_prefix(start + fields.date, memo)
                              : 0;
    if (!read_usual_timestamp(start, fields, same, memo, reading)) {
      hit = first_name;  // the examiner reads it the general way
      break;
    }
    if (windowed && !filter.keeps_coded(seconds, reading.timestamp, reading.code)) {
      line_begin = stop == end ? end : stop + 1;
      continue;
    }
    if (!read_usual_temperature(start, fields, reading)) {
      hit = first_name;
      break;
    }
    line_begin = stop == end ? end : stop + 1;
    UsualLine pending;
    if (!append_to_tails(tails, reading, sensors & wanted, pending))
      return {line_begin, hit, pending};
  }
  return {line_begin, hit, {}};
}

// ScanForm::read_usual_lines over a form: the loop for the job's filter.
template <typename Form>
UsualLines read_usual_lines_with(const char* line_begin, const char* hit, const char* end,
                                 UsualLineMemo& memo, RunTails& tails,
                                 const ReadingFilter& filter) {
  if (!filter.keeps_every_sensor()) {
    return read_kept_usual_lines_of<Form>(line_begin, hit, end, memo, tails, filter,
                                          WantedName{filter.sensors});
  }
  if (!filter.keeps_every_instant()) {
    return read_kept_usual_lines_of<Form>(line_begin, hit, end, memo, tails, filter,
                                          AnyName{});
  }
  return read_all_usual_lines_of<Form>(line_begin, hit, end, memo, tails);
}

// The scalar, SSE2 and AVX2 forms, in their files; null for one this build
// leaves out.
const ScanForm& scalar_form();
const ScanForm* sse2_form();
const ScanForm* avx2_form();

}  // namespace zrk_tm_temp::scan_parts
