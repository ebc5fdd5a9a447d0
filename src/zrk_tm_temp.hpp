// zrk_tm_temp: reads the four temperature sensors out of raw ZRK data files
// and writes them as one CSV file per sensor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "owned_text.hpp"
#include "status.hpp"

namespace zrk_tm_temp {

// ---------------------------------------------------------------------------
// Fixed vocabulary. Index i means the same sensor in every table and series.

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

// One reading of one sensor.
struct TMtemp {
  OwnedText date;          // field 5 exactly as written, e.g. 15.03.2024
  OwnedText time;          // field 6 exactly as written, e.g. 12:34:56.789
  std::int64_t timestamp;  // whole seconds since 1970-01-01 00:00:00 UTC
  float temp;              // field 2, nearest 32-bit float
};
// Millions of readings are held at once; their size is the job's memory.
static_assert(sizeof(TMtemp) <= 48);

// The readings of the four sensors, series i for sensor i.
using TMseries = std::array<std::vector<TMtemp>, kSensorCount>;

// ---------------------------------------------------------------------------
// Operations.

// Appends the readings of every sensor line of the data file at `path` to
// `series`. An open or read failure or invalid UTF-8 anywhere in the file
// appends nothing, and wins over a bad sensor line before it; a bad sensor
// line ends the call and keeps what earlier lines appended. The file is
// closed when the call returns. Error texts:
//   "Error opening data file <path>: <os error text>"
//   "Error reading file <path>: <os error text | stream did not contain valid UTF-8>"
//   "Error parsing file <path> (string: <line index>). <what failed>: <detail>"
Status read_data(std::string_view path, TMseries& series);

// Orders each series by timestamp; readings with equal timestamps keep their
// order.
void sort_data(TMseries& series);

// Lists the four series on standard output: per series a header line
// "timestamp\t<name>", then "<date> <time>\t<temperature text>" per reading.
// Always succeeds; standard output that cannot be written is not an error.
Status disp_data(const TMseries& series);

// Makes `file_name` hold exactly "timestamp;<column_name>" and one line
// "<date> <time>;<temperature text>" per reading, lines separated by "\n",
// none after the last. On failure:
//   "Error writing data to csv file <file_name>: <os error text>"
Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name);

// Converts one data file into four CSV files in the working directory, named
// after the file's base name with every ".txt" replaced by "_<name>.csv".
Status parse_data_file(std::string_view path, bool show);

// Converts every data file found below `directory` into the four files
// "ZRK_data_<name>.csv" in the working directory.
Status parse_data_dir(std::string_view directory, bool show);

// A found entry: its path text (U+FFFD in place of bytes that are not UTF-8)
// and its path as the system has it.
struct FoundFile {
  std::string path;
  std::string system_path;
};

// Walks the tree at `directory` (the start entry included, depth first, in
// the order the system lists entries, links not followed) and appends to
// `found` every entry whose name `pattern` matches anywhere, FIFOs, sockets
// and devices excepted. Fails when the pattern does not compile, the walk
// cannot go on (no descriptor or memory left) or nothing is found.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found);

}  // namespace zrk_tm_temp
