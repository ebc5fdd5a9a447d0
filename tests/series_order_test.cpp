// Ordering: sort_data on plain series, and the sort of a run of the job's store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/series_order.hpp"
#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::reading;
using zrk_tm_temp::TMseries;
using zrk_tm_temp::TMtemp;

// The tests put a distinct label in each reading's time text, so a list of these texts shows which
// reading landed where. Timestamps alone could not tell two equal ones apart, and a swap between
// them would go unseen.
std::vector<std::string> times_of(const std::vector<TMtemp>& readings) {
  std::vector<std::string> times;
  for (const TMtemp& r : readings) times.emplace_back(r.time.view());
  return times;
}

// In series 0 the labels a1, a2 and a3 share timestamp 10 and are stored with others between them,
// so they must come out in that order after neg at -5. The four series have different lengths, and
// series 3 is stored fully reversed.
TEST(SortData, OrdersEachSeriesByItselfAndKeepsEqualTimesInStoredOrder) {
  TMseries series;
  series[0] = {reading("c", 30),  reading("a1", 10),  reading("b", 20),
               reading("a2", 10), reading("neg", -5), reading("a3", 10)};
  // Same second, different fractions: the stored order stays.
  series[1] = {reading("14:07:09.9", 100), reading("14:07:09.1", 100)};
  series[2] = {reading("only", 1)};
  series[3] = {reading("d5", 5), reading("d4", 4), reading("d3", 3), reading("d2", 2)};
  zrk_tm_temp::sort_data(series);
  EXPECT_EQ(times_of(series[0]),
            (std::vector<std::string>{"neg", "a1", "a2", "a3", "b", "c"}));
  EXPECT_EQ(times_of(series[1]), (std::vector<std::string>{"14:07:09.9", "14:07:09.1"}));
  EXPECT_EQ(times_of(series[2]), (std::vector<std::string>{"only"}));
  EXPECT_EQ(times_of(series[3]), (std::vector<std::string>{"d2", "d3", "d4", "d5"}));
  // Sorting what is already sorted must change nothing, ties included, so the first result is kept
  // as the expectation for the second call.
  const TMseries sorted = series;
  zrk_tm_temp::sort_data(series);
  for (std::size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(times_of(series[i]), times_of(sorted[i]));
  }
  TMseries empty;
  zrk_tm_temp::sort_data(empty);
  for (const auto& s : empty) EXPECT_TRUE(s.empty());
}

TEST(SortData, AgreesWithAStableSortOnRandomSeries) {
  std::mt19937 random(5);
  // Nearly sorted (a few late readings), shuffled blocks (files merged in
  // any order), with many equal times; and times spread over more than 2^32
  // seconds, before 1970 too.
  struct Case {
    // Chance in percent that a reading is stamped up to 49 ticks before the clock.
    int late_percent = 0;
    // Number of equal consecutive pieces the readings are cut into; the pieces are then shuffled
    // whole, so order inside a piece survives.
    int blocks = 1;
    // Seconds per clock tick. The clock ends near 10000, so a scale of 1'000'000 spreads the times
    // over about 10^10 seconds, past 2^32.
    std::int64_t scale = 1;
    std::int64_t origin = 0;
  };
  const Case cases[] = {
      {.late_percent = 0},
      {.late_percent = 3},
      {.late_percent = 20},
      {.late_percent = 100},
      {.late_percent = 3, .blocks = 40, .origin = -86400},
      {.late_percent = 20, .scale = 1'000'000, .origin = -1'000'000'000'000},
      {.late_percent = 3, .blocks = 7, .scale = 300'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.late_percent << "% late, " << c.blocks
                                    << " blocks, scale " << c.scale);
    std::vector<std::vector<TMtemp>> blocks(static_cast<std::size_t>(c.blocks));
    std::int64_t clock = 0;
    for (int i = 0; i < 20000; ++i) {
      // The clock moves by 0 or 1, so about half of the readings repeat the tick before them and
      // ties are frequent.
      clock += static_cast<std::int64_t>(random() % 2);
      const bool late = static_cast<int>(random() % 100) < c.late_percent;
      const std::int64_t t =
          late ? clock - static_cast<std::int64_t>(random() % 50) : clock;
      // The label is the position at generation. Multiplying before dividing spreads the readings
      // evenly: with 40 blocks, i = 499 goes to block 0 and i = 500 to block 1.
      blocks[static_cast<std::size_t>(i) * blocks.size() / 20000].push_back(
          reading(std::to_string(i), c.origin + t * c.scale));
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    TMseries series;
    for (const auto& block : blocks) {
      series[0].insert(series[0].end(), block.begin(), block.end());
    }
    // Copied after the shuffle and before sort_data, because stability is measured against the
    // stored order, not the order of generation.
    std::vector<TMtemp> expected = series[0];
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
    zrk_tm_temp::sort_data(series);
    EXPECT_EQ(times_of(series[0]), times_of(expected));
  }
}

using zrk_tm_temp::ReadingOrder;
using zrk_tm_temp::StoredReading;

// Readings are told apart by their temp, a count.
void expect_same(const std::vector<StoredReading>& got,
                 const std::vector<StoredReading>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].timestamp, want[i].timestamp) << what << ", at " << i;
    ASSERT_EQ(got[i].temp, want[i].temp) << what << ", at " << i;
  }
}

TEST(SortRun, IsStableForNearlySortedAndScrambledRunsInEitherOrder) {
  std::mt19937 engine(3);
  const std::function<unsigned()> random = [&engine] {
    return static_cast<unsigned>(engine());
  };
  std::vector<StoredReading> scratch;
  for (const ReadingOrder order : {ReadingOrder::by_second, ReadingOrder::by_instant}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<StoredReading> run;
      const bool scrambled = round % 2 == 0;
      for (std::uint32_t i = 0; i < 5000; ++i) {
        const std::int64_t t = scrambled ? static_cast<std::int64_t>(random() % 300) - 150
                                         : i / 4 - (random() % 16 == 0 ? 3 : 0);
        run.push_back({t * (round < 20 ? 1 : 1'000'000'007), static_cast<float>(i),
                       test_support::random_fraction_code(engine)});
      }
      const std::vector<StoredReading> want = test_support::stably_sorted(run, order);
      zrk_tm_temp::sort_run(run, order, nullptr, scratch);
      expect_same(run, want, "round " + std::to_string(round));
    }
  }
}

// Runs of several files, each nearly in order, in any order of their times:
// apart, touching (the last second of one is the first of the next) or
// overlapping, with equal timestamps across files, and so many files that
// the merge gives way to the radix sort; with and without the places where
// the files begin.
TEST(SortRun, IsStableForRunsOfManyNearlySortedFilesInEitherOrder) {
  std::mt19937 engine(5);
  const std::function<unsigned()> random = [&engine] {
    return static_cast<unsigned>(engine());
  };
  std::vector<StoredReading> scratch;
  struct Case {
    int files;
    int readings_per_file;
    std::int64_t file_span;  // how far apart the files' first times lie
    unsigned late_in = 50;   // one reading in this many is late; 0: none
  };
  const Case cases[] = {
      {20, 2000, 1000}, {20, 2000, 100},   {300, 30, 7},     {6000, 2, 1},
      {3, 5000, 0},     {6000, 20, 10, 0}, {6000, 20, 9, 0}, {6000, 20, 10},
      {5000, 8, 0, 0},  {9000, 4, 2, 0},
  };
  for (const ReadingOrder order : {ReadingOrder::by_second, ReadingOrder::by_instant}) {
    for (const Case c : cases) {
      for (const bool starts_known : {false, true}) {
        std::vector<std::vector<StoredReading>> files(static_cast<std::size_t>(c.files));
        float id = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
          const auto base = static_cast<std::int64_t>(f) * c.file_span;
          for (int i = 0; i < c.readings_per_file; ++i) {
            const std::int64_t late =
                c.late_in > 0 && random() % c.late_in == 0 ? random() % 20 : 0;
            files[f].push_back(
                {base + i / 2 - late, id++, test_support::random_fraction_code(engine)});
          }
        }
        std::shuffle(files.begin(), files.end(), engine);
        std::vector<StoredReading> run;
        std::vector<std::size_t> piece_starts;
        for (const auto& file : files) {
          if (!run.empty()) piece_starts.push_back(run.size());
          run.insert(run.end(), file.begin(), file.end());
        }
        if (!starts_known) piece_starts.clear();
        const std::vector<StoredReading> want = test_support::stably_sorted(run, order);
        // Files without late readings are each in order by their seconds,
        // as the tails keep them, and need no insertion pass.
        const bool each_in_order =
            starts_known && c.late_in == 0 && order == ReadingOrder::by_second;
        zrk_tm_temp::sort_run(run, order, nullptr, scratch,
                              {piece_starts, each_in_order});
        expect_same(run, want,
                    std::to_string(c.files) + " files of " +
                        std::to_string(c.readings_per_file) + ", " +
                        std::to_string(c.file_span) + " apart" +
                        (starts_known ? ", starts known" : ""));
      }
    }
  }
}

}  // namespace
