// The merge of a series' sorted runs, in memory and on disk: the order of
// equal timestamps, texts kept beside their readings, the readings that may
// be taken straight, and a spill file that ends too early.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/reading_store.hpp"
#include "store/run.hpp"
#include "store/series_merge.hpp"

namespace {

using zrk_tm_temp::MergedReading;
using zrk_tm_temp::ReadingStore;
using StoreRun = zrk_tm_temp::Run;
using zrk_tm_temp::SeriesMerge;
using zrk_tm_temp::StoredReading;

// A run in memory of readings (timestamp, temp) with coded texts, sorted.
StoreRun run_of(const std::vector<std::pair<std::int64_t, float>>& readings) {
  StoreRun run;
  run.readings = zrk_tm_temp::MappedArray<StoredReading>(readings.size());
  for (const auto& [timestamp, temp] : readings)
    run.readings.push_back(StoredReading{timestamp, temp, 0});
  run.sorted = true;
  return run;
}

TEST(SeriesMerge, EqualTimestampsComeInRunOrderAndStraightStopsAtAnotherRun) {
  std::vector<StoreRun> runs;
  runs.push_back(run_of({{1, 10}, {3, 11}, {3, 12}, {7, 13}}));
  runs.push_back(run_of({{0, 20}, {3, 21}, {9, 22}}));
  zrk_tm_temp::SpillFile unused;
  SeriesMerge merge(runs, unused, 4096, zrk_tm_temp::ReadingOrder::by_second);
  std::vector<float> order;
  while (const MergedReading* merged = merge.next()) {
    order.push_back(merged->reading.temp);
    // What may be taken straight comes from the same run and before the
    // other runs' next reading.
    const SeriesMerge::Straight straight = merge.straight();
    for (const StoredReading* r = straight.next; r != straight.end; ++r) {
      if (r->timestamp >= straight.before) break;
      EXPECT_GE(r->timestamp, merged->reading.timestamp);
    }
  }
  EXPECT_TRUE(merge.status().ok());
  EXPECT_EQ(order, (std::vector<float>{20, 10, 11, 12, 21, 13, 22}));
}

TEST(SeriesMerge, TextsKeptBesideTheirReadingsComeBackFromMemoryAndFromDisk) {
  for (const std::uint64_t budget : {UINT64_MAX, std::uint64_t{4096}}) {
    SCOPED_TRACE(budget);
    ReadingStore store(zrk_tm_temp::StoreLimits{.memory_budget = budget});
    // Signed years have no code: their texts are kept beside them.
    for (int i = 0; i < 3000; ++i) {
      const std::string date = i % 3 == 0 ? "01.01.+2025" : "01.01.2025";
      ASSERT_TRUE(store
                      .append(0, date, "00:00:0" + std::to_string(i % 10),
                              1735689600 + i % 10, static_cast<float>(i))
                      .ok());
    }
    ASSERT_TRUE(store.finish().ok());
    SeriesMerge merge(store.runs(0), store.spill_file(),
                      store.merge_buffer_size(store.runs(0).size()),
                      zrk_tm_temp::ReadingOrder::by_second);
    std::size_t count = 0;
    std::int64_t last = INT64_MIN;
    while (const MergedReading* merged = merge.next()) {
      const auto i = static_cast<int>(merged->reading.temp);
      EXPECT_GE(merged->reading.timestamp, last);
      last = merged->reading.timestamp;
      if (i % 3 == 0) {
        EXPECT_EQ(merged->date, "01.01.+2025");
        EXPECT_EQ(merged->time, "00:00:0" + std::to_string(i % 10));
      }
      ++count;
    }
    EXPECT_TRUE(merge.status().ok()) << merge.status().message();
    EXPECT_EQ(count, 3000u);
  }
}

TEST(SeriesMerge, ASpillFileThatEndsBeforeItsRunsIsAFailure) {
  ReadingStore store(zrk_tm_temp::StoreLimits{.memory_budget = 4096});
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(store.append(0, "01.01.2025", "00:00:01", 1735689601, 1.5f).ok());
  ASSERT_TRUE(store.finish().ok());
  ASSERT_TRUE(store.runs(0).front().on_disk);
  // A run said to hold ten readings more than the file has.
  std::vector<StoreRun> runs(1);
  runs[0].on_disk = runs[0].sorted = true;
  runs[0].bytes = store.spill_file().size() + 10 * sizeof(StoredReading);
  runs[0].count = runs[0].bytes / sizeof(StoredReading);
  SeriesMerge merge(runs, store.spill_file(), 4096, zrk_tm_temp::ReadingOrder::by_second);
  while (merge.next() != nullptr) {
  }
  EXPECT_NE(merge.status().message().find("the file ended before its readings"),
            std::string::npos)
      << merge.status().message();
}

}  // namespace
