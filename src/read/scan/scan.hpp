// The scan: the byte searches of the read path, where a file's time goes.
// Sensor names, ASCII runs with their line feeds, a line's first fields and
// the usual sensor line come in one form for each instruction set (AVX2
// with BMI, SSE2, scalar in plain C++), and the widest the processor has is
// chosen once per process. Every form gives the same answers as the scalar
// one, which tests and fuzz targets check; what they answer to is the text
// grammar of text_scan and the usual line of usual_line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "read/reading_filter.hpp"
#include "read/usual_line.hpp"
#include "store/run_tails.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

// The forms look at the first 64 bytes of a line at once. Lines are split
// in place in the read buffer, whose padding past the last line holds such
// a window.
inline constexpr std::size_t kWindow = 64;
inline constexpr std::size_t kSplitPadding = kWindow;

// A window of 64 bytes as bit masks, bit i for byte i.
struct WindowBits {
  std::uint64_t space = 0;  // ASCII white space: '\t' to '\r' and ' '
  std::uint64_t high = 0;   // bytes from 0x80 up
  std::uint64_t feed = 0;   // line feeds
};

// A usual sensor line read: its reading, and bit i for each tm_idx[i] it
// names.
struct UsualLine {
  UsualReading reading;
  unsigned sensors = 0;
};
// How far ScanForm::read_usual_lines went: it stopped at the end, at a line
// it declined, whose first name is `hit`, or after a line whose reading a
// full run left `pending` for its sensors' bits there.
struct UsualLines {
  const char* line_begin;  // of the lines not yet examined
  const char* hit;         // the first name from there on, or the end
  UsualLine pending;       // pending.sensors == 0: none
};

using SensorNameFinder = const char* (*)(const char* p, const char* end);
using AsciiLineFeedCounter = const char* (*)(const char* p, const char* end,
                                             std::size_t& line_feeds);
using AsciiEnd = const char* (*)(const char* p, const char* end);
using WindowClassifier = WindowBits (*)(const char* p);
using UsualFieldsFinder = bool (*)(const char* line, std::size_t size,
                                   UsualFields& fields);
using UsualLineParser = bool (*)(const char* line, std::size_t size, UsualLineMemo& memo,
                                 UsualFields& fields, UsualReading& reading);
using UsualLinesParser = UsualLines (*)(const char* line_begin, const char* hit,
                                        const char* end, UsualLineMemo& memo,
                                        RunTails& tails, const ReadingFilter& filter);

// One form of the scans.
struct ScanForm {
  const char* name;
  // Start of the first whole sensor name in [p, end), or end.
  SensorNameFinder find_sensor_name;
  // The first byte from 0x80 up in [p, end), or `end`. Adds the number of
  // line feeds before it to `line_feeds`.
  AsciiLineFeedCounter ascii_line_feeds;
  // The same without counting, for a file whose lines need no numbers.
  AsciiEnd ascii_end;
  // The 64 bytes at `p`, all readable, as bit masks.
  WindowClassifier classify_window;
  // The fields of the line at `line`, split on ASCII white space, when its
  // bytes among the 64 from `line` (all readable) are ASCII and hold the end
  // of its sixth field; false otherwise. The line ends at its first line
  // feed, or after `size` bytes; `line_end` and `line_end_known` are set
  // whatever the result.
  UsualFieldsFinder usual_fields;
  // The same fields, and then the line's reading as read_usual_reading
  // gives it; false when either declines the line. 16 bytes past the end
  // of the sixth field must be readable too.
  UsualLineParser read_usual_line;
  // The readings of the whole lines [line_begin, end), from that of the
  // name at `hit` on, that read_usual_line reads, appended to the `tails`
  // of the sensors each names: it stops at the first line it declines,
  // when a tail is full, or at `end`. The bytes from `line_begin` to `hit`
  // hold no name; those past `end` are padding as in the read buffer. Only
  // what `filter` keeps is appended: a line that names none of its sensors
  // is passed over unread, and one outside its times is dropped after its
  // date and time.
  UsualLinesParser read_usual_lines;
  bool supported;  // by this processor
};

// Every form built in, widest first, for the tests and benchmarks to
// compare; the scalar one is last.
std::span<const ScanForm> scan_forms();
// The widest form this processor has.
const ScanForm& widest_scan_form();

inline const char* find_sensor_name(const char* p, const char* end) {
  return widest_scan_form().find_sensor_name(p, end);
}
inline const char* ascii_line_feeds(const char* p, const char* end,
                                    std::size_t& line_feeds) {
  return widest_scan_form().ascii_line_feeds(p, end, line_feeds);
}
inline const char* ascii_end(const char* p, const char* end) {
  return widest_scan_form().ascii_end(p, end);
}

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

// split_fields for a line that lies in a buffer from which kSplitPadding
// bytes are readable at its start even when it is shorter, as lines do in
// the read buffer; what follows the line is read but changes nothing.
std::size_t split_fields_padded(std::string_view line, LineFields& fields);

// Bit i for sensor i, of the name that starts at `name` (one
// find_sensor_name found, so its digit is 1 to 4).
inline unsigned sensor_bit_of_name(const char* name) {
  return 1u << ((static_cast<unsigned>(name[1]) - unsigned{'1'}) & 3u);
}

// The first line feed in [p, end), or null; the last one in [begin, p), or
// null. The line feeds around a sensor name are rarely more than a few
// dozen bytes away, too near for a library call to pay.
inline const char* next_line_feed(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}
inline const char* previous_line_feed(const char* begin, const char* p) {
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

}  // namespace zrk_tm_temp
