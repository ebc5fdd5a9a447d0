// Coded readings appended a batch at a time through the tails of the open
// runs: late ones move back on arrival, or start a piece for the merge, and
// the store still gives the order of one stable sort, with what a file cut
// back appended gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/reading_source.hpp"
#include "store/reading_store.hpp"
#include "test_support.hpp"

namespace {

using zrk_tm_temp::ReadingOrder;
using zrk_tm_temp::ReadingStore;
using zrk_tm_temp::StoredReading;
using zrk_tm_temp::StoreLimits;

// Appends `readings` to series 0 as the examiner does: batches of 64 into
// the tails, a reading they do not take through append_coded.
void append_through_tails(ReadingStore& store,
                          const std::vector<StoredReading>& readings) {
  for (std::size_t from = 0; from < readings.size(); from += 64) {
    zrk_tm_temp::RunTails tails = store.open_tails();
    for (std::size_t i = from; i < std::min(readings.size(), from + 64); ++i) {
      if (tails.append(0, readings[i])) continue;
      store.close_tails(tails);
      ASSERT_TRUE(store.append_coded(0, readings[i]).ok());
      tails = store.open_tails();
    }
    store.close_tails(tails);
  }
}

// What the store gives back of series 0; readings are told apart by their
// temp, a count.
std::vector<StoredReading> merged(ReadingStore& store) {
  std::vector<StoredReading> out;
  zrk_tm_temp::StoreReadings readings(store, 0);
  zrk_tm_temp::PrintedReading reading;
  while (readings.next(reading)) out.push_back({reading.seconds, reading.temp, 0});
  EXPECT_TRUE(readings.status().ok()) << readings.status().message();
  return out;
}

// What a case is traced by.
std::string trace_of(const char* what, const StoreLimits& limits, ReadingOrder order) {
  return std::string(what) + ", budget " + std::to_string(limits.memory_budget) +
         (order == ReadingOrder::by_instant ? ", by instant" : "");
}

// The store, finished, gives `kept` in the order of one stable sort.
void expect_one_stable_sort(ReadingStore& store, const std::vector<StoredReading>& kept,
                            ReadingOrder order) {
  ASSERT_EQ(store.size(0), kept.size());
  ASSERT_TRUE(store.finish().ok());
  const std::vector<StoredReading> got = merged(store);
  const std::vector<StoredReading> want = test_support::stably_sorted(kept, order);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].timestamp, want[i].timestamp) << i;
    ASSERT_EQ(got[i].temp, want[i].temp) << i;
  }
}

struct Case {
  const char* what;
  int files;
  int readings_per_file;
  int per_second;        // readings of one second, in a row
  unsigned late_in;      // one reading in this many is late
  std::int64_t late;     // by up to this many seconds
  std::int64_t overlap;  // seconds by which a file starts before the last ended
};

TEST(RunTails, KeepTheOrderOfOneStableSortAsReadingsArrive) {
  const Case cases[] = {
      {"in order", 1, 20'000, 1, 0, 0, 0},
      {"a few seconds late", 1, 20'000, 1, 20, 5, 0},
      {"many of a second", 1, 20'000, 4, 10, 3, 0},
      {"too late to move", 1, 20'000, 1, 200, 400, 0},
      {"every one late", 1, 5'000, 1, 1, 50, 0},
      {"files apart", 6, 3'000, 2, 20, 5, -10},
      {"files overlapping", 6, 3'000, 2, 20, 5, 40},
  };
  const StoreLimits budgets[] = {{.memory_budget = UINT64_MAX}, {.memory_budget = 4096}};
  for (const ReadingOrder order : {ReadingOrder::by_second, ReadingOrder::by_instant}) {
    for (const Case& c : cases) {
      for (StoreLimits limits : budgets) {
        SCOPED_TRACE(trace_of(c.what, limits, order));
        limits.order = order;
        std::mt19937 random(7);
        ReadingStore store(limits);
        std::vector<StoredReading> kept;
        float id = 0;
        std::int64_t second = 1'000'000;
        for (int file = 0; file < c.files; ++file) {
          store.mark();
          second -= c.overlap;
          std::vector<StoredReading> readings;
          for (int i = 0; i < c.readings_per_file; ++i) {
            if (i % c.per_second == 0) ++second;
            const std::int64_t late =
                c.late_in != 0 && random() % c.late_in == 0
                    ? 1 + static_cast<std::int64_t>(random()) % c.late
                    : 0;
            readings.push_back(
                {second - late, id++, test_support::random_fraction_code(random)});
          }
          append_through_tails(store, readings);
          // The third file is cut back, as one found unreadable at its end.
          if (file == 2) {
            store.cut_back();
          } else {
            kept.insert(kept.end(), readings.begin(), readings.end());
          }
        }
        expect_one_stable_sort(store, kept, order);
      }
    }
  }
}

// The files of a tree, read in the order the directories list them: each
// of its own stretch of time, or all of the same stretch, with a few late
// readings and the last second of one file the first of the next; so many
// that the merge takes thousands of pieces, one a file, in memory and
// spilled, with a file cut back among them.
TEST(RunTails, KeepTheOrderOfOneStableSortForManyFilesInAnyOrder) {
  struct TreeCase {
    const char* what;
    int files;
    std::int64_t file_span;  // seconds between the first readings of neighbours
    unsigned late_in;
  };
  const TreeCase cases[] = {
      {"apart", 4500, 25, 0},
      {"apart, some late", 4500, 25, 30},
      {"all of the same stretch", 4500, 0, 30},
  };
  const StoreLimits budgets[] = {{.memory_budget = UINT64_MAX},
                                 {.memory_budget = 1 << 20}};
  for (const ReadingOrder order : {ReadingOrder::by_second, ReadingOrder::by_instant}) {
    for (const TreeCase& c : cases) {
      for (StoreLimits limits : budgets) {
        SCOPED_TRACE(trace_of(c.what, limits, order));
        limits.order = order;
        std::mt19937 random(9);
        std::vector<std::vector<StoredReading>> files(static_cast<std::size_t>(c.files));
        float id = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
          const std::int64_t base =
              1'000'000 + static_cast<std::int64_t>(f) * c.file_span;
          for (int i = 0; i < 50; ++i) {
            const std::int64_t late =
                c.late_in != 0 && random() % c.late_in == 0 ? 1 + random() % 8 : 0;
            files[f].push_back(
                {base + i / 2 - late, id++, test_support::random_fraction_code(random)});
          }
        }
        std::shuffle(files.begin(), files.end(), random);
        ReadingStore store(limits);
        std::vector<StoredReading> kept;
        for (std::size_t f = 0; f < files.size(); ++f) {
          store.mark();
          append_through_tails(store, files[f]);
          if (f == 7) {
            store.cut_back();
          } else {
            kept.insert(kept.end(), files[f].begin(), files[f].end());
          }
        }
        expect_one_stable_sort(store, kept, order);
      }
    }
  }
}

}  // namespace
