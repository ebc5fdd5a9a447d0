// A chart's columns of a series: the first, last, lowest and highest reading
// of each column, the same whether the readings come one at a time or as
// stretches of a run, and the breaks of the line at gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "output/plot_columns.hpp"
#include "test_support.hpp"

namespace {

using test_support::Random;
using zrk_tm_temp::ColumnExtremes;
using zrk_tm_temp::PlotFrame;
using zrk_tm_temp::SeriesColumns;
using zrk_tm_temp::StoredReading;

// A reading a second with a few repeats and gaps, random temperatures and
// now and then one that is not a number or infinite.
std::vector<StoredReading> readings_of(Random& random, std::size_t count) {
  std::vector<StoredReading> readings;
  std::int64_t second = 1'700'000'000;
  for (std::size_t i = 0; i < count; ++i) {
    second += random() % 5 == 0 ? 0 : static_cast<std::int64_t>(1 + random() % 3);
    if (random() % 997 == 0) second += 5000;
    float temp = static_cast<float>(random() % 2000) / 10.0f - 100.0f;
    if (random() % 500 == 0) temp = std::numeric_limits<float>::quiet_NaN();
    if (random() % 700 == 0) temp = std::numeric_limits<float>::infinity();
    readings.push_back({second, temp, 0});
  }
  return readings;
}

// The columns worked out straight from the definition.
std::vector<ColumnExtremes> expected_columns(const std::vector<StoredReading>& readings,
                                             const PlotFrame& frame) {
  std::vector<ColumnExtremes> columns(frame.columns);
  for (const StoredReading& r : readings) {
    if (!std::isfinite(r.temp)) continue;
    const double x =
        (static_cast<double>(r.timestamp) - frame.start) / frame.seconds_per_column;
    const auto index =
        std::min(static_cast<std::size_t>(std::max(x, 0.0)), frame.columns - 1);
    ColumnExtremes& c = columns[index];
    const zrk_tm_temp::PlotPoint point{static_cast<double>(r.timestamp), r.temp};
    if (!c.used) c = {point, point, point, point, true};
    c.last = point;
    if (r.temp < c.low.temp) c.low = point;
    if (r.temp > c.high.temp) c.high = point;
  }
  return columns;
}

void expect_same_point(const zrk_tm_temp::PlotPoint& got,
                       const zrk_tm_temp::PlotPoint& want, std::size_t column,
                       const char* which) {
  EXPECT_EQ(got.at, want.at) << which << " of column " << column;
  EXPECT_EQ(got.temp, want.temp) << which << " of column " << column;
}

TEST(SeriesColumns, KeepsTheFirstLastLowestAndHighestOfEachColumnByEitherWay) {
  Random random(3);
  const std::vector<StoredReading> readings = readings_of(random, 50'000);
  for (const std::size_t columns : {std::size_t{1}, std::size_t{7}, std::size_t{1090}}) {
    const PlotFrame frame = zrk_tm_temp::plot_frame(readings.front().timestamp,
                                                    readings.back().timestamp, columns);
    const std::vector<ColumnExtremes> want = expected_columns(readings, frame);
    SeriesColumns one_by_one(frame);
    for (const StoredReading& r : readings)
      one_by_one.add(r.timestamp, "00:00:00", r.temp);
    // Stretches of any length, as the writer hands them over.
    SeriesColumns in_stretches(frame);
    for (std::size_t at = 0; at < readings.size();) {
      const std::size_t length =
          std::min<std::size_t>(1 + random() % 300, readings.size() - at);
      in_stretches.add_stretch(readings.data() + at, readings.data() + at + length);
      at += length;
    }
    for (const SeriesColumns* got : {&one_by_one, &in_stretches}) {
      ASSERT_EQ(got->columns().size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << columns << " columns");
        ASSERT_EQ(got->columns()[i].used, want[i].used) << i;
        if (!want[i].used) continue;
        expect_same_point(got->columns()[i].first, want[i].first, i, "first");
        expect_same_point(got->columns()[i].last, want[i].last, i, "last");
        expect_same_point(got->columns()[i].low, want[i].low, i, "low");
        expect_same_point(got->columns()[i].high, want[i].high, i, "high");
      }
    }
    EXPECT_EQ(one_by_one.count(), in_stretches.count());
  }
}

// Fine columns read the fraction of a second from the text or the code.
TEST(SeriesColumns, PlacesReadingsByTheirFractionWhenColumnsAreShort) {
  const PlotFrame frame = zrk_tm_temp::plot_frame(100, 100, 10);  // 0.1 s a column
  SeriesColumns columns(frame);
  columns.add(100, "00:01:40.25", 1);
  columns.add(100, "00:01:40.95", 2);
  EXPECT_TRUE(columns.columns()[2].used);
  EXPECT_TRUE(columns.columns()[9].used);
  EXPECT_DOUBLE_EQ(columns.columns()[2].first.at, 100.25);
}

// A day without readings in a week breaks the line there; steady readings
// sparser than the columns do not.
TEST(SeriesPath, BreaksTheLineAtGapsLongerThanThreeColumnsAndThreeSpacings) {
  struct Case {
    std::vector<std::int64_t> seconds;
    std::size_t breaks;
  };
  std::vector<std::int64_t> week;
  constexpr std::int64_t kDay = 86400;
  for (std::int64_t s = 0; s < 7 * kDay; s += 60) {
    if (s < 3 * kDay || s >= 4 * kDay) week.push_back(s);
  }
  const Case cases[] = {
      {week, 2},
      {{0, 10, 20, 30, 40, 50, 60}, 1},
      {{0, 10, 20, 30, 40, 50, 5000}, 2},
      {{42}, 1},
  };
  for (const Case& c : cases) {
    const PlotFrame frame =
        zrk_tm_temp::plot_frame(c.seconds.front(), c.seconds.back(), 1090);
    SeriesColumns columns(frame);
    for (const std::int64_t s : c.seconds) columns.add(s, "00:00:00", 1.5f);
    const zrk_tm_temp::SeriesPath path = zrk_tm_temp::series_path(columns);
    EXPECT_EQ(path.breaks.size(), c.breaks) << c.seconds.size() << " readings";
    EXPECT_EQ(path.breaks.front(), 0u);
  }
}

}  // namespace
