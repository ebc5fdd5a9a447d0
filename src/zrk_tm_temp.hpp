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

namespace zrk_tm_temp {

// ---------------------------------------------------------------------------
// Result of every fallible operation: success, or one complete message
// (UTF-8, no trailing line feed). Callers pass the first error up unchanged.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status error(std::string message) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    return s;
  }
  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Fixed vocabulary. Index i means the same sensor in every table and series.

// Sensor names as they appear in input lines.
inline constexpr std::array<std::string_view, 4> tm_idx = {"T1MBH", "T2MBH", "T3MBH",
                                                           "T4MBH"};
// Sensor names in all output: listing header, CSV column, file names.
inline constexpr std::array<std::string_view, 4> tm_idx_write = {"T1ZRK", "T2ZRK",
                                                                 "T3ZRK", "T4ZRK"};
// Format of a line's date (field 5) and time (field 6), joined by a space.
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
using TMseries = std::array<std::vector<TMtemp>, 4>;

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

// Walks the tree at `directory` (the start entry included, depth first, in
// the order the system lists entries, links not followed) and appends to
// `found` the path text of every entry whose name `pattern` matches anywhere.
// Fails when the pattern does not compile or nothing is found.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>& found);

// A found entry: its path text (U+FFFD in place of bytes that are not UTF-8)
// and its path as the system has it.
struct FoundFile {
  std::string path;
  std::string system_path;
};
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found);

// ---------------------------------------------------------------------------
// Building blocks, exposed for the tests and benchmarks.

// "<C library description> (os error <n>)", e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Writes all of `data` to `fd`, resuming after a partial write and repeating
// one a signal interrupted. Returns 0, the error number, or -1 when a write
// stored nothing.
int write_fully(int fd, std::string_view data);

// Writes `line` and a line feed to standard output in one call. Failures are
// ignored: messages are lost, the conversion goes on.
void print_line(std::string_view line);
// The same for a line that already ends in its line feed.
void write_stdout_line(std::string_view line_with_feed);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF, no truncated sequence).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` made of whole well-formed
// sequences, when what follows it is the start of a well-formed sequence cut
// by the end of `bytes` (or nothing); kIllFormed when `bytes` holds an
// ill-formed sequence.
inline constexpr std::size_t kIllFormed = static_cast<std::size_t>(-1);
std::size_t utf8_complete_prefix(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Width in bytes of the White_Space character at text[pos], 0 when there is
// none.
std::size_t white_space_width(std::string_view text, std::size_t pos);

// The first fields of a valid UTF-8 line, split on runs of Unicode
// White_Space. Fills `fields` from the front and returns how many it filled:
// fewer than fields.size() only when the line has no more fields.
inline constexpr std::size_t kSensorLineFields = 6;
using LineFields = std::array<std::string_view, kSensorLineFields>;
std::size_t split_fields(std::string_view line, LineFields& fields);
// The same for a line whose first kSplitPadding bytes are readable even
// when it is shorter (what follows it is read but changes nothing).
inline constexpr std::size_t kSplitPadding = 64;
std::size_t split_fields_padded(std::string_view line, LineFields& fields);

// First "MBH" (the part all sensor names share) in [p, end), or end. Adds
// the number of line feeds before it to `line_feeds`.
const char* find_sensor_suffix(const char* p, const char* end, std::size_t& line_feeds);

// Index of the sensor whose name ends in the "MBH" at `suffix`, or -1; the
// name must start at `from` or later.
int sensor_named_at(const char* suffix, const char* from);

// Bit i set when the line contains tm_idx[i].
unsigned sensors_in_line(std::string_view line);

// Parses "<date> <time>" by dtime_fmt into whole seconds since the epoch.
// Error texts: "input is out of range", "input contains invalid characters",
// "premature end of input", "trailing input".
Status parse_datetime(std::string_view text, std::int64_t& timestamp);

// The same for the date and time fields of a line, as if joined by a space.
Status parse_date_and_time(std::string_view date, std::string_view time,
                           std::int64_t& timestamp);

// The last date of the usual form "dd.mm.yyyy" that was valid, and its day
// number: the readings of a file come in long runs of the same date.
struct DateMemo {
  char text[10] = {};
  std::int64_t days = 0;
  bool valid = false;
};
// The quick part of parse_date_and_time, remembering the date in `memo`:
// true with the timestamp for a date "dd.mm.yyyy" and a time "hh:mm:ss"
// with an optional fraction, both valid; false for anything else, valid or
// not, which parse_date_and_time then reads or names the error of.
bool parse_usual_date_and_time(std::string_view date, std::string_view time,
                               std::int64_t& timestamp, DateMemo& memo);

// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// Parses a decimal floating-point literal (optional sign, digits with at most
// one ".", optional exponent; or inf, infinity, nan in any case) into the
// nearest float. Error text: "invalid float literal".
Status parse_temperature(std::string_view text, float& value);
// Its quick part alone: true with the value for the usual temperature, like
// 21.53 or -3 (an optional sign, at most 8 digits and at most one ".", no
// exponent); false for anything else, valid or not.
bool parse_plain_temperature(std::string_view text, float& value);

// Shortest decimal that reads back as `value`, positional, never with an
// exponent; on an exact tie between two shortest candidates, the larger in
// magnitude. NaN, inf and -inf for the special values. Appends to `out`.
void append_temperature_text(float value, std::string& out);
// The same written at `out`, which has room for kMaxTemperatureText bytes;
// returns the end of the text. The longest is the smallest subnormal's, 48.
inline constexpr std::size_t kMaxTemperatureText = 64;
char* format_temperature(float value, char* out);
std::string temperature_text(float value);

}  // namespace zrk_tm_temp
