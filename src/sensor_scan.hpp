// Finding the sensor names of tm_idx in the bytes of a file.
#pragma once

#include <cstddef>
#include <string_view>

namespace zrk_tm_temp {

// First "MBH" (the part all sensor names share) in [p, end), or end. Adds
// the number of line feeds before it to `line_feeds`.
const char* find_sensor_suffix(const char* p, const char* end, std::size_t& line_feeds);

// Index of the sensor whose name ends in the "MBH" at `suffix`, or -1; the
// name must start at `from` or later.
int sensor_named_at(const char* suffix, const char* from);

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

}  // namespace zrk_tm_temp
