// The wide table: every series of a job in one CSV file, a line an instant
// and a column a sensor.
#pragma once

#include <string_view>

#include "base/status.hpp"
#include "output/csv_output.hpp"
#include "output/output_file.hpp"
#include "output/output_style.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Makes `file_name` hold "timestamp" and a column per series of `sensors`
// (bit i for tm_idx_write[i], the column's name), then one line per
// instant of a finished store, earliest first: the timestamp of its first
// reading, then in each column the temperature text of that series'
// reading of the instant, or nothing. Where a series has several readings
// of one instant, its second is on the instant's second line, and so on. With `every` the
// columns are
// "<name>_mean" and each line an interval that has readings, its start and
// each series' mean ("NaN" where its readings are none of them numbers,
// nothing where it has none). In `style`'s form and dialect, under the
// rules of every output, with the CSV files' message on failure:
//   "Error writing data to csv file <file_name>: <os error text>"
Status save_wide_csv(ReadingStore& store, unsigned sensors, std::string_view file_name,
                     CsvBuffer& buffer, const OutputGuard& guard,
                     const OutputStyle& style);

}  // namespace zrk_tm_temp
