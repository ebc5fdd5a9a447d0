// The fixed vocabulary of the module: the sensor tables, one reading, and
// the four series of a conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/owned_text.hpp"

namespace zrk_tm_temp {

// Index i means the same sensor in every table and series.

// Sensor names as they appear in input lines. The sensor scan is written for
// names of the form "T<1..4>MBH" in this order, and checks at compile time
// that they are.
inline constexpr std::array<std::string_view, 4> tm_idx = {"T1MBH", "T2MBH", "T3MBH",
                                                           "T4MBH"};
// How many sensors there are, and so series in a TMseries.
inline constexpr std::size_t kSensorCount = tm_idx.size();

// Sensor names in all output: listing header, CSV column, file names.
inline constexpr std::array<std::string_view, 4> tm_idx_write = {"T1ZRK", "T2ZRK",
                                                                 "T3ZRK", "T4ZRK"};
// Format of a line's date (field 5) and time (field 6), joined by a space.
// The date-time scanner implements it by hand and checks at compile time
// that it is still this one.
inline constexpr std::string_view dtime_fmt = "%d.%m.%Y %H:%M:%S%.f";
// Regular expression that selects data files by name in a directory search.
inline constexpr std::string_view pattern_fname = "ZRK_.*_A-.*.txt";
// First words of every message about a bad line of a data file.
inline constexpr std::array<std::string_view, 1> err_patterns = {"Error parsing file"};

// One reading of one sensor, as a caller of read_data sees it. A job holds
// its readings in 16 bytes each instead (reading_code.hpp).
struct TMtemp {
  OwnedText date;          // field 5 exactly as written, e.g. 15.03.2024
  OwnedText time;          // field 6 exactly as written, e.g. 12:34:56.789
  std::int64_t timestamp;  // whole seconds since 1970-01-01 00:00:00 UTC
  float temp;              // field 2, nearest 32-bit float
};
// The readings of the four sensors, series i for sensor i.
using TMseries = std::array<std::vector<TMtemp>, kSensorCount>;

}  // namespace zrk_tm_temp
