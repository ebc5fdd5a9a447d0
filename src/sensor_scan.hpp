// Finding the sensor names of tm_idx in the bytes of a file, and the fields
// of the usual sensor line.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <span>
#include <string_view>

#include "usual_line.hpp"

namespace zrk_tm_temp {

// A form of ScanVariant::usual_fields.
using UsualFieldsFinder = bool (*)(const char* line, std::size_t size,
                                   UsualFields& fields);
// A form of ScanVariant::read_usual_line.
using UsualLineReader = bool (*)(const char* line, std::size_t size, UsualLineMemo& memo,
                                 UsualFields& fields, UsualReading& reading);

// A usual sensor line read: its reading, and bit i for each tm_idx[i] it
// names.
struct UsualLine {
  UsualReading reading;
  unsigned sensors = 0;
};
// How far ScanVariant::read_usual_lines went.
struct UsualLines {
  const char* line_begin;  // of the lines not yet examined
  const char* hit;         // the first name from there on, or the end
  std::size_t count;       // of the lines read
};
// A form of ScanVariant::read_usual_lines.
using UsualLinesReader = UsualLines (*)(const char* line_begin, const char* hit,
                                        const char* end, UsualLineMemo& memo,
                                        std::span<UsualLine> lines);

// The scans in each of their forms, for the tests and benchmarks to
// compare; the functions below run the widest the processor has, chosen
// once.
struct ScanVariant {
  const char* name;
  // Start of the first whole sensor name in [p, end), or end.
  const char* (*find_sensor_name)(const char* p, const char* end);
  // The first byte from 0x80 up in [p, end), or `end`. Adds the number of
  // line feeds before it to `line_feeds`.
  const char* (*ascii_line_feeds)(const char* p, const char* end,
                                  std::size_t& line_feeds);
  // The fields of the line at `line`, split on ASCII white space, when its
  // bytes among the 64 from `line` (all readable) are ASCII and hold the end
  // of its sixth field; false otherwise. The line ends at its first line
  // feed, or after `size` bytes; `line_end` and `line_end_known` are set
  // whatever the result.
  UsualFieldsFinder usual_fields;
  // The same fields, and then the line's reading as read_usual_reading
  // gives it; false when either declines the line. 16 bytes past the end
  // of the sixth field must be readable too.
  UsualLineReader read_usual_line;
  // The lines of the whole lines [line_begin, end), from that of the name
  // at `hit` on, that read_usual_line reads, into `lines`: it stops at the
  // first line it declines, when `lines` is full, or at `end`. The bytes
  // from `line_begin` to `hit` hold no name; those past `end` are padding
  // as in the read buffer.
  UsualLinesReader read_usual_lines;
  bool supported;  // by this processor
};
std::span<const ScanVariant> scan_variants();
const ScanVariant& widest_scan();

inline const char* find_sensor_name(const char* p, const char* end) {
  return widest_scan().find_sensor_name(p, end);
}
inline const char* ascii_line_feeds(const char* p, const char* end,
                                    std::size_t& line_feeds) {
  return widest_scan().ascii_line_feeds(p, end, line_feeds);
}

// The first line feed in [p, end), or null; the last one in [begin, p), or
// null. The line feeds around a sensor name are rarely more than a few
// dozen bytes away, too near for a library call to pay.
inline const char* next_line_feed(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), feed)));
    if (found != 0) return p + std::countr_zero(found);
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}
inline const char* previous_line_feed(const char* begin, const char* p) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  for (; p - begin >= 16; p -= 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16)), feed)));
    if (found != 0) return p - 16 + (std::bit_width(found) - 1);
  }
#endif
  while (p > begin) {
    if (*--p == '\n') return p;
  }
  return nullptr;
}
// The start of the line of the name at `hit`, in lines that start at
// `line_begin`: a name mostly starts its line.
inline const char* line_start(const char* line_begin, const char* hit) {
  if (hit == line_begin || hit[-1] == '\n') return hit;
  const char* const feed_before = previous_line_feed(line_begin, hit);
  return feed_before != nullptr ? feed_before + 1 : line_begin;
}
// The end of the line that runs through `from`: its line feed, or `end`.
inline const char* line_end(const char* from, const char* end) {
  const char* const feed = next_line_feed(from, end);
  return feed != nullptr ? feed : end;
}

// Bit i for sensor i, of the name that starts at `name` (one
// find_sensor_name found, so its digit is 1 to 4).
inline unsigned sensor_bit_of_name(const char* name) {
  return 1u << ((static_cast<unsigned>(name[1]) - unsigned{'1'}) & 3u);
}

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

}  // namespace zrk_tm_temp
