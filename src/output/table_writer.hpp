// The long table: every series of a job in one CSV file, a line a reading.
#pragma once

#include <string_view>

#include "base/status.hpp"
#include "output/csv_output.hpp"
#include "output/output_file.hpp"
#include "output/output_style.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Makes `file_name` hold "timestamp;sensor;temperature", then one line
// "<timestamp>;<name>;<temperature text>" per reading of the series of
// `sensors` (bit i for tm_idx_write[i], the name) of a finished store, in
// the store's order: readings of one second, or of one instant in instant
// order, by sensor and then as each series holds them. In `style`: the
// timestamps in its form, the fields between its delimiter, the
// temperatures with its decimal point; with `every` the header is
// "timestamp;sensor;mean;min;max;count" and each line an interval of one
// series, "<start>;<name>" and its figures (write_interval), the lines of
// one start by sensor. Written under the rules of every output, with
// the CSV files' message on failure:
//   "Error writing data to csv file <file_name>: <os error text>"
Status save_table_csv(ReadingStore& store, unsigned sensors, std::string_view file_name,
                      CsvBuffer& buffer, const OutputGuard& guard,
                      OutputStyle style = {});

}  // namespace zrk_tm_temp
