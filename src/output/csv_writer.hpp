// Writing one series as a CSV file, through a buffer a job reuses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_access.hpp"
#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "output/output_file.hpp"
#include "output/output_style.hpp"
#include "output/plot_columns.hpp"
#include "output/summary.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Makes `file_name` hold exactly "timestamp;<column_name>" and one line
// "<date> <time>;<temperature text>" per reading, lines separated by "\n",
// none after the last. A regular file is replaced whole or not at all,
// keeping its permission bits; on failure it holds its old content. On
// failure:
//   "Error writing data to csv file <file_name>: <os error text>"
// A plain form over a series in memory (see read_data): the jobs write a
// store's series with the last form below.
Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name);

// Between the two fields of every line, unless the style says otherwise.
inline constexpr char kCsvSeparator = ';';
// The delimiters a style may have: the usual one, a comma and a tab.
inline constexpr std::string_view kCsvDelimiters = ";,\t";

// The content of a CSV file is handed to the system in pieces of this size;
// one buffer serves the four files of a job.
inline constexpr std::size_t kCsvChunk = std::size_t{1} << 20;

// Temperature texts already written, by the bits of their float. A sensor
// reports few distinct values (its readings are quantised), so most texts
// are copied from here instead of being worked out again.
struct TemperatureTextCache {
  // The text first: the writer copies it with the bytes after it in one
  // 16-byte move.
  struct Entry {
    char text[11] = {};
    std::uint8_t length = 0;
    std::uint32_t bits = 0;
  };
  static constexpr int kIndexBits = 14;
  // An empty entry holds the bits of a value that is never looked up
  // there: 0 (+0.0, whose entry is the first) but in the first, which holds
  // 1. So an entry holds a value's text when it holds its bits.
  static constexpr std::uint32_t kEmptyFirstBits = 1;
  explicit TemperatureTextCache(char point = '.') : decimal_point(point) {
    entries[0].bits = kEmptyFirstBits;
  }
  std::array<Entry, std::size_t{1} << kIndexBits> entries;
  char decimal_point;  // of every text held
};

struct CsvBuffer {
  explicit CsvBuffer(std::size_t chunk_size = kCsvChunk) : capacity(chunk_size) {}

  std::size_t capacity;
  std::unique_ptr<char[]> bytes;  // made on first use
  std::unique_ptr<TemperatureTextCache> texts;
};

// save_data_csv with the job's buffer.
Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const OutputGuard& guard = {});
// The same for series `sensor` of a finished store, in the store's order,
// in `style`: each timestamp in its form, the fields between its delimiter
// and the temperatures with its decimal point; with `every`, the header is "timestamp"
// and the four columns of interval_columns, and each line an interval (write_interval).
// With `plotted` every reading also goes into a chart's columns as it is written, and
// with `summary` into the series' summary.
Status save_data_csv(ReadingStore& store, std::size_t sensor, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const OutputGuard& guard = {}, OutputStyle style = {},
                     SeriesColumns* plotted = nullptr, SeriesSummary* summary = nullptr);

}  // namespace zrk_tm_temp
