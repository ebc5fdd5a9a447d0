// Finding the sensor names of tm_idx in the bytes of a file, and the fields
// of the usual sensor line.
#pragma once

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

// Bit i for sensor i, of the name that starts at `name` (one
// find_sensor_name found, so its digit is 1 to 4).
inline unsigned sensor_bit_of_name(const char* name) {
  return 1u << ((static_cast<unsigned>(name[1]) - unsigned{'1'}) & 3u);
}

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

}  // namespace zrk_tm_temp
