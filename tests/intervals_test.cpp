// Resampling: the duration's text, the intervals' alignment and figures,
// and the line of an interval.
#include "output/intervals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using zrk_tm_temp::IntervalFigures;
using zrk_tm_temp::IntervalGatherer;

// Checks how a duration text becomes seconds, and how readings gather into aligned intervals that
// are each written as one line. Readings go to the gatherer in time order, and the callback handed
// to add() and finish() collects the figures. The line checks then use those collected figures, so
// changing one reading at the top changes the lines expected further down.
TEST(Intervals, DurationsCountWholeSecondsMinutesHoursAndDays) {
  const struct {
    const char* text;
    // Zero also stands for a text that is refused: a sign, a fraction, a space, another unit or
    // another letter case. The limit is 36525000 days, and one day more gives 0. The last two
    // texts lie far above it; 106751991167301 times 86400 would not even fit in 64 bits.
    std::int64_t seconds;
  } cases[] = {
      {"1s", 1},
      {"10s", 10},
      {"1min", 60},
      {"15min", 900},
      {"1h", 3600},
      {"1d", 86400},
      {"007s", 7},
      {"0s", 0},
      {"-5s", 0},
      {"+5s", 0},
      {"5", 0},
      {"s", 0},
      {"1m", 0},
      {"1 min", 0},
      {"1.5h", 0},
      {"1H", 0},
      {"1sec", 0},
      {"", 0},
      {"1d ", 0},
      {"99999999999999999999s", 0},
      {"36525000d", 36525000LL * 86400},
      {"36525001d", 0},
      {"9223372036854775807s", 0},
      {"106751991167301d", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zrk_tm_temp::duration_seconds(c.text), c.seconds) << c.text;
}

// Intervals start at whole multiples of their length from 1970, also
// before it; a leap second (second 59 of its minute) stays in its minute.
// NaN readings count for nothing, and an interval of only NaN is written
// as NaN with a count of 0.
TEST(Intervals, GatherAlignedIntervalsWithoutNaN) {
  // Starts are rounded down, not toward zero: -61 belongs to -120, where plain integer division
  // would give -60.
  IntervalGatherer gatherer(60);
  std::vector<IntervalFigures> done;
  const auto keep = [&](const IntervalFigures& f) { done.push_back(f); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  gatherer.add(-61, 1, keep);  // [-120, -60)
  gatherer.add(-60, 2, keep);  // [-60, 0)
  gatherer.add(-1, nan, keep);
  gatherer.add(-1, 4, keep);
  gatherer.add(59, nan, keep);  // [0, 60): only NaN
  gatherer.add(119, 5, keep);   // [60, 120), 23:59:60 of its minute counted as 59
  gatherer.add(119, -3, keep);
  gatherer.finish(keep);
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[0].start, -120);
  EXPECT_EQ(done[1].start, -60);
  // The NaN at second -1 is left out, so 2 and 4 remain: count 2, sum 6, and a mean of 3 in the
  // line below.
  EXPECT_EQ(done[1].count, 2u);
  EXPECT_EQ(done[1].sum, 6);
  EXPECT_EQ(done[1].lowest, 2);
  EXPECT_EQ(done[1].highest, 4);
  EXPECT_EQ(done[2].start, 0);
  EXPECT_EQ(done[2].count, 0u);
  EXPECT_EQ(done[3].lowest, -3);
  EXPECT_EQ(done[3].highest, 5);

  char text[zrk_tm_temp::kMaxIntervalLine];
  using zrk_tm_temp::TimestampForm;
  const auto line = [&](const IntervalFigures& f, bool iso) {
    const zrk_tm_temp::OutputStyle style{.timestamps = iso ? TimestampForm::iso
                                                           : TimestampForm::as_read};
    return std::string(text, zrk_tm_temp::write_interval(f, style, text));
  };
  EXPECT_EQ(line(done[1], false), "31.12.1969 23:59:00;3;2;4;2");
  EXPECT_EQ(line(done[2], true), "1970-01-01T00:00:00;NaN;NaN;NaN;0");
  EXPECT_EQ(line(done[3], false), "01.01.1970 00:01:00;1;-3;5;2");
  const zrk_tm_temp::OutputStyle comma{.decimal_point = ','};
  EXPECT_EQ(std::string(text, zrk_tm_temp::write_interval(done[1], comma, text)),
            "31.12.1969 23:59:00;3;2;4;2");
  // The mean is worked out when the line is written: 3 over 2 gives 1.5.
  const IntervalFigures halves{
      .start = 0, .sum = 3, .lowest = -0.5f, .highest = 2.5f, .count = 2};
  EXPECT_EQ(std::string(text, zrk_tm_temp::write_interval(halves, comma, text)),
            "01.01.1970 00:00:00;1,5;-0,5;2,5;2");
  const zrk_tm_temp::OutputStyle tabs{.delimiter = '\t'};
  EXPECT_EQ(std::string(text, zrk_tm_temp::write_interval(halves, tabs, text)),
            "01.01.1970 00:00:00\t1.5\t-0.5\t2.5\t2");
  // A third is written with the digits of a float, 0.33333334. The year has four digits after its
  // sign in the form as read, but six in ISO 8601.
  const IntervalFigures far{.start = -62198755200,
                            .sum = 1,
                            .lowest = 1,
                            .highest = 1,
                            .count = 3};  // 1.1. of the year -1
  EXPECT_EQ(line(far, false), "01.01.-0001 00:00:00;0.33333334;1;1;3");
  EXPECT_EQ(line(far, true), "-000001-01-01T00:00:00;0.33333334;1;1;3");
  // The other forms of its start.
  const auto start = [&](std::int64_t seconds, TimestampForm form) {
    return std::string(text, zrk_tm_temp::write_interval_start(seconds, form, text));
  };
  EXPECT_EQ(start(1735689600, TimestampForm::iso_utc), "2025-01-01T00:00:00Z");
  EXPECT_EQ(start(1735689600, TimestampForm::epoch), "1735689600");
  EXPECT_EQ(start(-60, TimestampForm::epoch), "-60");
}

}  // namespace
