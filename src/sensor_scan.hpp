// Finding the sensor names of tm_idx in the bytes of a file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zrk_tm_temp {

// Start of the first whole sensor name in [p, end), or end. Adds the number
// of line feeds before it to `line_feeds`.
const char* find_sensor_name(const char* p, const char* end, std::size_t& line_feeds);

// Bit i for sensor i, of the name that starts at `name` (one
// find_sensor_name found, so its digit is 1 to 4).
inline unsigned sensor_bit_of_name(const char* name) {
  return 1u << ((static_cast<unsigned>(name[1]) - unsigned{'1'}) & 3u);
}

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

// The search in each of its forms, for the tests and benchmarks to compare;
// find_sensor_name runs the widest the processor has, chosen once.
using SensorNameSearch = const char* (*)(const char*, const char*, std::size_t&);
struct SensorNameSearchVariant {
  const char* name;
  SensorNameSearch search;
  bool supported;  // by this processor
};
std::span<const SensorNameSearchVariant> sensor_name_search_variants();

}  // namespace zrk_tm_temp
