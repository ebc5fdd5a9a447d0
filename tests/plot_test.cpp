// The job's chart: the window asked for is its time axis, and the title
// says what the job kept.
#include "plot/plot.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/reading_store.hpp"
#include "text/datetime.hpp"

namespace {

using zrk_tm_temp::Instant;
using zrk_tm_temp::ReadingFilter;

constexpr std::int64_t kStart = 1735689600;  // 2025-01-01 00:00:00 UTC

TEST(JobPlot, TheWindowIsTheTimeAxis) {
  zrk_tm_temp::ReadingStore store({.memory_budget = 1 << 20});
  ASSERT_TRUE(store.append(0, "01.01.2025", "01:00:00", kStart + 3600, 1).ok());
  ASSERT_TRUE(store.append(0, "01.01.2025", "02:00:00", kStart + 7200, 2).ok());
  ASSERT_TRUE(store.finish().ok());
  const struct {
    ReadingFilter filter;
    // Expected ends of the axis, in seconds since 1970. A missing lower bound falls back to the
    // first reading, and a missing upper bound to the second after the last reading.
    double start;
    double end;
    // True when a bound was given and both ends can be found, from the filter or from the
    // readings. The empty store below shows one bound alone failing this and two bounds meeting
    // it.
    bool framed;
  } cases[] = {
      // The readings' own span, ending after the last one's second.
      {{}, kStart + 3600, kStart + 7201, false},
      {{.from = Instant{kStart}, .to = Instant{kStart + 86400}},
       kStart,
       kStart + 86400,
       true},
      {{.to = Instant{kStart + 7200, false, 500'000'000}},
       kStart + 3600,
       kStart + 7201,
       true},
      {{.from = Instant{kStart}}, kStart, kStart + 7201, true},
  };
  for (const auto& c : cases) {
    const zrk_tm_temp::JobPlot plot = zrk_tm_temp::start_plot(store, c.filter);
    EXPECT_EQ(plot.frame.start, c.start);
    // The axis may run past the wanted end by up to one column's width, but the next check rejects
    // one that stops short of it.
    EXPECT_NEAR(plot.frame.end(), c.end, plot.frame.seconds_per_column);
    EXPECT_GE(plot.frame.end(), c.end);
    EXPECT_EQ(plot.framed, c.framed);
  }
  // No readings and one bound: nothing to span.
  zrk_tm_temp::ReadingStore empty({.memory_budget = 1 << 20});
  ASSERT_TRUE(empty.finish().ok());
  EXPECT_FALSE(zrk_tm_temp::start_plot(empty, {.from = Instant{kStart}}).framed);
  EXPECT_TRUE(zrk_tm_temp::start_plot(
                  empty, {.from = Instant{kStart}, .to = Instant{kStart + 60}})
                  .framed);
}

TEST(JobPlot, TheTitleSaysWhatWasKept) {
  EXPECT_EQ(zrk_tm_temp::chart_title("a.txt", {}), "a.txt");
  // Bits 0 and 2 of the mask select T1ZRK and T3ZRK.
  EXPECT_EQ(zrk_tm_temp::chart_title("a.txt", {.sensors = 0b0101}),
            "a.txt \u00b7 T1ZRK, T3ZRK");
  // 21600 s is 06:00:00, shown without a fraction. 43199 s is 11:59:59, which the leap-second flag
  // turns into 11:59:60, and 250,000,000 ns are printed as .25.
  EXPECT_EQ(
      zrk_tm_temp::chart_title("sd", {.from = Instant{kStart + 21600},
                                      .to = Instant{kStart + 43199, true, 250'000'000}}),
      "sd \u00b7 2025-01-01T06:00:00 to 2025-01-01T11:59:60.25");
  EXPECT_EQ(zrk_tm_temp::chart_title("sd", {.sensors = 0b1000, .to = Instant{kStart}}),
            "sd \u00b7 T4ZRK \u00b7 before 2025-01-01T00:00:00");
}

}  // namespace
