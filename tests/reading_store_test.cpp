// The job's store of readings: texts rebuilt exactly from their codes or
// kept beside them, runs sorted, spilled, merged in levels and cut back,
// always in the order of one stable sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "datetime.hpp"
#include "reading_code.hpp"
#include "reading_source.hpp"
#include "reading_store.hpp"
#include "series_order.hpp"
#include "test_support.hpp"

namespace {

using zrk_tm_temp::ReadingStore;
using zrk_tm_temp::StoreLimits;

// 32-bit draws, so that arithmetic on them stays unsigned.
struct Random {
  explicit Random(unsigned seed) : engine(seed) {}
  unsigned operator()() { return static_cast<unsigned>(engine()); }
  std::mt19937 engine;
};

struct Text {
  std::string date;
  std::string time;
  std::int64_t timestamp = 0;
  float temp = 0;
};

std::string digits(Random& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}

// A number in 1 or 2 digits (or the width the text asks for), with or
// without a leading zero.
std::string number(Random& random, unsigned value) {
  std::string text = std::to_string(value);
  if (text.size() == 1 && random() % 2 == 0) text = "0" + text;
  return text;
}

// Date and time texts across what the reader accepts: days and months in
// one or two digits, years of 1 to 4 digits and signed or wide ones, the
// leap second, fractions of 0 to 20 digits.
Text random_text(Random& random) {
  for (;;) {
    Text t;
    t.date =
        number(random, 1 + random() % 31) + "." + number(random, 1 + random() % 12) + ".";
    switch (random() % 6) {
      case 0:
        t.date += digits(random, 1 + random() % 4);
        break;
      case 1:
        t.date += (random() % 2 == 0 ? "+" : "-") + digits(random, 1 + random() % 6);
        break;
      default:
        t.date += std::to_string(1900 + random() % 200);
    }
    const unsigned second = random() % 8 == 0 ? 60 : random() % 60;
    t.time = number(random, random() % 24) + ":" + number(random, random() % 60) + ":" +
             number(random, second);
    if (const unsigned fraction = random() % 22; fraction > 0) {
      t.time += "." + digits(random, std::min(fraction, 20u));
    }
    if (!zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok()) continue;
    t.temp = static_cast<float>(random() % 1000) / 8.0f;
    return t;
  }
}

// What the store gives back for series `sensor`, in its merge order.
std::vector<Text> merged(ReadingStore& store, std::size_t sensor) {
  std::vector<Text> out;
  zrk_tm_temp::StoreReadings readings(store, sensor);
  zrk_tm_temp::ReadingText reading;
  while (readings.next(reading)) {
    out.push_back(
        {std::string(reading.date), std::string(reading.time), 0, reading.temp});
  }
  EXPECT_TRUE(readings.status().ok()) << readings.status().message();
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

TEST(TextCode, RebuildsEveryTextItCodes) {
  Random random(7);
  std::size_t coded = 0;
  for (int i = 0; i < 200'000; ++i) {
    const Text t = random_text(random);
    const auto code = zrk_tm_temp::text_code(t.date, t.time);
    // The reader's shortcut for the usual form gives the same code.
    zrk_tm_temp::DateMemo memo;
    std::int64_t quick = 0;
    if (zrk_tm_temp::parse_usual_date_and_time(t.date, t.time, quick, memo)) {
      ASSERT_EQ(zrk_tm_temp::usual_form_code(t.time), code) << t.date << " " << t.time;
    }
    if (!code) continue;
    ++coded;
    ASSERT_EQ(*code & zrk_tm_temp::kStoredTexts, 0u);
    char date[zrk_tm_temp::kMaxCodedText];
    char time[zrk_tm_temp::kMaxCodedText];
    char* date_end = zrk_tm_temp::write_coded_date(t.timestamp, *code, date);
    char* time_end = zrk_tm_temp::write_coded_time(t.timestamp, *code, time);
    ASSERT_EQ(std::string(date, static_cast<std::size_t>(date_end - date)), t.date)
        << t.time;
    ASSERT_EQ(std::string(time, static_cast<std::size_t>(time_end - time)), t.time)
        << t.date;
  }
  // Both forms were exercised.
  EXPECT_GT(coded, 50'000u);
  EXPECT_LT(coded, 190'000u);
}

TEST(TextCode, CodesOnlyTheUsualShapes) {
  const struct {
    const char* date;
    const char* time;
    bool coded;
  } cases[] = {
      {"15.03.2024", "12:34:56.789", true},      {"1.3.24", "7:5:9", true},
      {"01.01.0000", "00:00:60", true},          {"01.01.2024", "00:00:00.123456", true},
      {"01.01.2024", "00:00:00.1234567", false}, {"01.01.+2024", "00:00:00", false},
      {"01.01.-44", "00:00:00", false},          {"01.01.20245", "00:00:00", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zrk_tm_temp::text_code(c.date, c.time).has_value(), c.coded)
        << c.date << " " << c.time;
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

TEST(SortRun, IsStableForNearlySortedAndScrambledRuns) {
  Random random(3);
  std::vector<zrk_tm_temp::StoredReading> scratch;
  for (int round = 0; round < 40; ++round) {
    std::vector<zrk_tm_temp::StoredReading> run;
    const bool scrambled = round % 2 == 0;
    for (std::uint32_t i = 0; i < 5000; ++i) {
      const std::int64_t t = scrambled ? static_cast<std::int64_t>(random() % 300) - 150
                                       : i / 4 - (random() % 16 == 0 ? 3 : 0);
      run.push_back({t * (round < 20 ? 1 : 1'000'000'007), 0, i});
    }
    std::vector<zrk_tm_temp::StoredReading> want = run;
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
      return a.timestamp < b.timestamp;
    });
    zrk_tm_temp::sort_run(run, scratch);
    for (std::size_t i = 0; i < run.size(); ++i) {
      ASSERT_EQ(run[i].timestamp, want[i].timestamp);
      ASSERT_EQ(run[i].text, want[i].text);
    }
  }
}

}  // namespace
