// The job's store of readings: texts kept beside the readings, runs sorted,
// spilled, merged in levels and cut back, always in the order of one
// stable sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/reading_source.hpp"
#include "store/reading_store.hpp"
#include "test_support.hpp"
#include "text/datetime.hpp"

namespace {

using test_support::digits;
using test_support::Random;
using test_support::random_text;
using test_support::Text;
using zrk_tm_temp::ReadingStore;
using zrk_tm_temp::StoreLimits;

// What the store gives back for series `sensor`, in its merge order; one
// reading at a time as the listing takes them and all at once as the
// writer does, which must agree.
std::vector<Text> merged(ReadingStore& store, std::size_t sensor) {
  std::vector<Text> out;
  zrk_tm_temp::StoreReadings readings(store, sensor);
  zrk_tm_temp::PrintedReading reading;
  while (readings.next(reading)) {
    out.push_back({std::string(reading.timestamp.date()),
                   std::string(reading.timestamp.time()), 0, reading.temp});
  }
  EXPECT_TRUE(readings.status().ok()) << readings.status().message();
  std::vector<Text> all_at_once;
  struct Collect {
    std::vector<Text>* into;
    void took(const zrk_tm_temp::StoredReading*,
              const zrk_tm_temp::StoredReading*) const {}
    void operator()(const zrk_tm_temp::TimestampText& text, float temp,
                    std::int64_t /*seconds*/) const {
      (*this)(text, temp);
    }
    void operator()(const zrk_tm_temp::TimestampText& text, float temp) const {
      into->push_back({std::string(text.date()), std::string(text.time()), 0, temp});
    }
  };
  zrk_tm_temp::StoreReadings again(store, sensor);
  again.each(Collect{&all_at_once});
  EXPECT_TRUE(again.status().ok()) << again.status().message();
  EXPECT_EQ(all_at_once.size(), out.size());
  for (std::size_t i = 0; i < std::min(out.size(), all_at_once.size()); ++i) {
    EXPECT_EQ(all_at_once[i].date + " " + all_at_once[i].time,
              out[i].date + " " + out[i].time)
        << i;
    EXPECT_EQ(all_at_once[i].temp, out[i].temp) << i;
  }
  return out;
}

std::vector<Text> stably_sorted(std::vector<Text> texts) {
  std::stable_sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
    return a.timestamp < b.timestamp;
  });
  for (Text& t : texts) t.timestamp = 0;
  return texts;
}

void expect_same(const std::vector<Text>& got, const std::vector<Text>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].date, want[i].date) << i;
    ASSERT_EQ(got[i].time, want[i].time) << i;
    ASSERT_EQ(got[i].temp, want[i].temp) << i;
  }
}

// Appends `texts` to series 0, then reads them back through the merge.
std::vector<Text> through_store(const std::vector<Text>& texts,
                                const StoreLimits& limits) {
  ReadingStore store(limits);
  for (const Text& t : texts) {
    EXPECT_TRUE(store.append(0, t.date, t.time, t.timestamp, t.temp).ok());
  }
  EXPECT_TRUE(store.finish().ok());
  return merged(store, 0);
}

// Budgets from everything in memory down to runs of eight readings, so many
// on disk that they are merged in levels; the named spill file as well.
const StoreLimits kLimits[] = {
    {.memory_budget = UINT64_MAX},
    {.memory_budget = 1 << 20},
    {.memory_budget = 4096},
    {.memory_budget = 4096, .named_spill_file = true},
};

TEST(ReadingStore, GivesTheOrderOfOneStableSortUnderAnyBudget) {
  Random random(11);
  std::vector<Text> texts;
  // Mostly rising with repeats and late readings, many equal timestamps
  // that fall across runs, and every shape of text.
  std::int64_t second = 0;
  for (int i = 0; i < 20'000; ++i) {
    Text t = random_text(random);
    if (random() % 4 != 0) {
      second += random() % 3 == 0 ? 1 : 0;
      t.date = "01.01.2025";
      t.time = "00:00:" + std::to_string(10 + second % 50) + "." + digits(random, 3);
      ASSERT_TRUE(zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok());
    }
    texts.push_back(t);
  }
  const std::vector<Text> want = stably_sorted(texts);
  for (const StoreLimits& limits : kLimits) {
    SCOPED_TRACE(limits.memory_budget);
    expect_same(through_store(texts, limits), want);
  }
}

// Readings of many files in one run, each file nearly in time order and the
// files in any order: the run is read as its pieces merged, with equal
// timestamps of two files in the order they were appended.
TEST(ReadingStore, MergesTheFilesOfARunAsItIsRead) {
  Random random(17);
  std::vector<std::vector<Text>> files(30);
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (int i = 0; i < 400; ++i) {
      const int late = random() % 40 == 0 ? static_cast<int>(random() % 5) : 0;
      const int second = static_cast<int>(f % 10) * 30 + i / 8 - late + 10;
      Text t{.date = "01.01.2025",
             .time = "00:" + std::to_string(10 + second / 50) + ":" +
                     std::to_string(10 + second % 50) + "." + digits(random, 3)};
      ASSERT_TRUE(zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok())
          << t.time;
      t.temp = static_cast<float>(f);
      files[f].push_back(t);
    }
  }
  // In an order of their own, as a walk finds them.
  for (std::size_t f = files.size(); f > 1; --f)
    std::swap(files[f - 1], files[random() % f]);
  std::vector<Text> texts;
  for (const auto& file : files) texts.insert(texts.end(), file.begin(), file.end());
  const std::vector<Text> want = stably_sorted(texts);
  for (const StoreLimits& limits : kLimits) {
    SCOPED_TRACE(limits.memory_budget);
    expect_same(through_store(texts, limits), want);
  }
}

TEST(ReadingStore, RebuildsNeighbouringTextsThatShareTheirMinute) {
  // Each text is made from the one before where they share day and minute.
  std::vector<Text> texts;
  for (const char* time :
       {"0:0:5", "0:0:7.1", "0:0:9", "00:00:09", "00:00:10.25", "0:0:11", "00:00:59.999",
        "00:01:00", "23:59:58", "23:59:59.5", "23:59:60", "23:59:60.125", "0:00:01"}) {
    Text t{.date = texts.size() < 12 ? "31.12.2016" : "1.1.2017", .time = time};
    ASSERT_TRUE(zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok())
        << time;
    texts.push_back(t);
  }
  expect_same(through_store(texts, kLimits[0]), stably_sorted(texts));
}

// A reading whose texts are kept beside it, between two of one minute whose
// texts are rebuilt: it must leave no text of its own behind for the next.
TEST(ReadingStore, RebuildsTextsAfterAReadingWithTextsOfItsOwn) {
  struct Row {
    const char* date;
    const char* time;
  };
  const std::vector<std::vector<Row>> sequences = {
      {{"01.01.2025", "00:00:30.125"},
       {"01.01.+2025", "00:00:31.1244444444444445"},  // short date, long time
       {"01.01.2025", "00:00:32.125"}},
      {{"01.01.2025", "00:00:30.125"},
       {"01.01.+00000000000000002025", "00:00:31"},  // long date, short time
       {"01.01.2025", "00:00:32.125"}},
      {{"01.01.2025", "00:00:30.125"},
       {"01.01.+2025", "00:00:31.5"},  // both short
       {"01.01.2025", "00:00:32.125"}},
  };
  for (const auto& rows : sequences) {
    std::vector<Text> texts;
    for (const Row& row : rows) {
      Text t{.date = row.date, .time = row.time};
      ASSERT_TRUE(zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok());
      texts.push_back(t);
    }
    expect_same(through_store(texts, kLimits[0]), stably_sorted(texts));
  }
}

TEST(ReadingStore, CutBackDropsWhatCameAfterTheMarkAlsoOnDisk) {
  Random random(5);
  for (const StoreLimits& limits : kLimits) {
    SCOPED_TRACE(limits.memory_budget);
    ReadingStore store(limits);
    std::vector<Text> kept;
    // A first file kept, a second one cut back after its runs went to disk,
    // a third one kept: the mark sits inside a run each time.
    for (int file = 0; file < 3; ++file) {
      store.mark();
      std::vector<Text> appended;
      for (int i = 0; i < 1000 + 37 * file; ++i) {
        appended.push_back(random_text(random));
        const Text& t = appended.back();
        ASSERT_TRUE(store.append(0, t.date, t.time, t.timestamp, t.temp).ok());
      }
      if (file == 1) {
        store.cut_back();
      } else {
        kept.insert(kept.end(), appended.begin(), appended.end());
      }
    }
    EXPECT_EQ(store.size(0), kept.size());
    ASSERT_TRUE(store.finish().ok());
    expect_same(merged(store, 0), stably_sorted(kept));
  }
}

}  // namespace
