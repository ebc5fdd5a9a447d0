// How the lines of a job's outputs look, which the user chooses once for
// all of them: the CSV files, the long table and the listing.
#pragma once

#include <cstdint>

#include "store/timestamp_text.hpp"

namespace zrk_tm_temp {

struct OutputStyle {
  TimestampForm timestamps = TimestampForm::as_read;
  // Set (seconds), each line holds an interval of this length instead of a
  // reading (--every).
  std::int64_t every = 0;
};

}  // namespace zrk_tm_temp
