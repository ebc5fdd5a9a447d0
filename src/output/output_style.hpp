// How the lines of a job's outputs look, which the user chooses once for
// all of them: the CSV files, the long table, the intervals and the
// listing; the listing keeps its tabs and decimal points, as the console's.
#pragma once

#include <cstdint>

#include "store/timestamp_text.hpp"

namespace zrk_tm_temp {

struct OutputStyle {
  TimestampForm timestamps = TimestampForm::as_read;
  // Between the fields of CSV text, and the decimal point of its
  // temperatures: "," for the spreadsheets of a decimal-comma locale.
  char delimiter = ';';
  char decimal_point = '.';
  // Set (seconds), each line holds an interval of this length instead of a
  // reading (--every).
  std::int64_t every = 0;
};

}  // namespace zrk_tm_temp
