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
#include "output/csv_output.hpp"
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
