// The marks of a chart's axes: round instants labelled for their span, and
// round temperatures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plot_axis.hpp"

namespace {

constexpr double kJan1 = 1735689600;  // 2025-01-01 00:00:00 UTC

TEST(TimeTicks, AreRoundInstantsLabelledForTheirSpan) {
  struct Case {
    double start;
    double end;
    std::vector<std::string> labels;  // the first ones
    // Empty where the labels themselves carry the date, as with steps of a day or more.
    std::string first_day;
  };
  const Case cases[] = {
      {kJan1 + 0.01, kJan1 + 0.5, {"00:00:00.1", "00:00:00.2"}, "2025-01-01"},
      {kJan1 + 3, kJan1 + 40, {"00:00:05", "00:00:10"}, "2025-01-01"},
      {kJan1 - 3500, kJan1 + 7200, {"23:30", "00:00", "00:30"}, "2024-12-31"},
      {kJan1, kJan1 + 5 * 86400, {"2025-01-01", "2025-01-02"}, ""},
      {kJan1, kJan1 + 40 * 86400, {"2025-01-06", "2025-01-13"}, ""},  // Mondays
      {kJan1 + 86400, kJan1 + 200 * 86400, {"2025-02", "2025-03"}, ""},
      {kJan1, kJan1 + 3 * 365.25 * 86400, {"2025-01", "2025-07"}, ""},
      {0, 60 * 365.25 * 86400, {"1970", "1980"}, ""},
  };
  for (const Case& c : cases) {
    const auto ticks = zrk_tm_temp::time_ticks(c.start, c.end, 8);
    // A failure here ends the test before the indexing below can run past a short result.
    ASSERT_GE(ticks.size(), c.labels.size()) << c.labels[0];
    EXPECT_LE(ticks.size(), 9u) << c.labels[0];
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      EXPECT_EQ(ticks[i].label, c.labels[i]);
    EXPECT_EQ(ticks[0].day, c.first_day) << c.labels[0];
    // Ticks stay inside the span instead of rounding it outward: a start at 3 s gives 00:00:05
    // first.
    for (const auto& tick : ticks) {
      EXPECT_GE(tick.at, c.start);
      EXPECT_LE(tick.at, c.end);
    }
  }
  // A new day is named where it begins.
  const auto ticks = zrk_tm_temp::time_ticks(kJan1 - 3500, kJan1 + 7200, 8);
  // Half-hour steps from 23:01:40 give 23:30, 00:00, 00:30, so index 1 is midnight and index 2, on
  // the same day, stays blank.
  EXPECT_EQ(ticks[1].day, "2025-01-01");
  EXPECT_EQ(ticks[2].day, "");
}

TEST(ValueAxis, SpansTheValuesWithRoundTicks) {
  // Here the ends do move outward, -3.7 to -5 and 36.2 to 40; steps of 5 then make ten ticks, more
  // than the 8 passed.
  const auto axis = zrk_tm_temp::value_axis(-3.7, 36.2, 8);
  EXPECT_EQ(axis.low, -5);
  EXPECT_EQ(axis.high, 40);
  ASSERT_EQ(axis.ticks.size(), 10u);
  EXPECT_EQ(axis.ticks[0].label, "-5");
  EXPECT_EQ(axis.ticks[1].label, "0");
  const auto narrow = zrk_tm_temp::value_axis(21.52, 21.58, 8);
  // A narrow range needs labels with enough decimals to tell neighbouring ticks apart.
  EXPECT_EQ(narrow.ticks[0].label, "21.52");
  const auto flat = zrk_tm_temp::value_axis(20, 20, 8);  // one value: widened
  EXPECT_LT(flat.low, 20);
  EXPECT_GT(flat.high, 20);
}

}  // namespace
