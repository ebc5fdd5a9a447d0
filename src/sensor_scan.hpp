// Finding the sensor names of tm_idx in the bytes of a file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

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

// A form of ScanVariant::usual_fields.
using UsualFieldsFinder = bool (*)(const char* line, std::size_t size,
                                   UsualFields& fields);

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
  // feed, or after `size` bytes.
  UsualFieldsFinder usual_fields;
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
