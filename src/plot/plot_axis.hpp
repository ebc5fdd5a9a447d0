// The marks of a chart's axes: times at round instants of the calendar and
// the clock, labelled as a person reads them for any span from a second to
// centuries, and temperatures at round values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zrk_tm_temp {

struct TimeTick {
  double at = 0;      // seconds since 1970-01-01 00:00:00 UTC
  std::string label;  // "2025-03-14", "12:30", "12:30:15.25", ...
  std::string day;    // the date under a clock label where the day begins
};

// At most about `most` ticks from `start` to `end`: steps of the clock
// (0.001 s to 12 h), of days and weeks (starting on Mondays), of months and
// of years.
std::vector<TimeTick> time_ticks(double start, double end, std::size_t most);

struct ValueTick {
  double at = 0;
  std::string label;
};

// Ticks at 1, 2 or 5 times a power of ten, at most about `most`, from
// `low` to `high`, which are widened to the ticks around them.
struct ValueAxis {
  double low = 0;
  double high = 1;
  std::vector<ValueTick> ticks;
};
ValueAxis value_axis(double low, double high, std::size_t most);

}  // namespace zrk_tm_temp
