// A store's series in the order of its whole instants: each second by its
// fraction, a leap second after second 59, equal instants in the order
// read, also for a second with more readings than the budget holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "output/reading_source.hpp"
#include "store/reading_store.hpp"
#include "test_support.hpp"
#include "text/datetime.hpp"

namespace {

using test_support::digits;
using test_support::Random;
using zrk_tm_temp::ReadingStore;
using zrk_tm_temp::StoreLimits;

struct Reading {
  std::string time;
  std::int64_t seconds = 0;
  float temp = 0;
};

// The order by (second, leap second, fraction in nanoseconds), stable.
std::vector<Reading> instant_sorted(std::vector<Reading> readings) {
  auto key = [](const Reading& r) {
    const std::string fraction = r.time.substr(8);
    std::string nanos = fraction.empty() ? "0" : fraction.substr(1);
    nanos.resize(9, '0');
    return std::make_tuple(r.seconds, r.time.substr(6, 2) == "60", std::stoul(nanos));
  };
  std::stable_sort(readings.begin(), readings.end(),
                   [&](const Reading& a, const Reading& b) { return key(a) < key(b); });
  return readings;
}

// Takes what the store's readings give, straight or merged.
struct Taken {
  std::vector<Reading>* out;
  void operator()(const zrk_tm_temp::TimestampText& text, float temp,
                  std::int64_t /*seconds*/ = 0) const {
    EXPECT_EQ(text.date(), "31.12.2016");
    out->push_back({std::string(text.time()), 0, temp});
  }
  void took(const zrk_tm_temp::StoredReading* /*from*/,
            const zrk_tm_temp::StoredReading* /*to*/) const {}
};

std::vector<Reading> in_instant_order(ReadingStore& store, bool all_at_once) {
  std::vector<Reading> out;
  zrk_tm_temp::StoreReadings readings(store, 0);
  const Taken take{&out};
  if (all_at_once) {
    readings.each(take);
  } else {
    zrk_tm_temp::PrintedReading reading;
    while (readings.next(reading)) take(reading.timestamp, reading.temp, reading.seconds);
  }
  EXPECT_TRUE(readings.status().ok()) << readings.status().message();
  return out;
}

// Small seconds, and one second of 10,000 readings, which a small budget
// orders through the disk; fractions of seven to nine digits are texts the
// store keeps beside their readings.
TEST(StoreReadings, GiveEverySecondByItsFractionInInstantOrderUnderAnyBudget) {
  Random random(5);
  std::vector<Reading> readings;
  auto add = [&](const std::string& second, int count) {
    for (int i = 0; i < count; ++i) {
      const std::size_t digit_count = random() % 10;
      std::string time = "23:59:";
      time.append(second);
      if (digit_count > 0) time.append(1, '.').append(digits(random, digit_count));
      Reading r{time, 0, static_cast<float>(readings.size())};
      EXPECT_TRUE(zrk_tm_temp::parse_date_and_time("31.12.2016", time, r.seconds).ok())
          << time;
      readings.push_back(r);
    }
  };
  add("57", 1);
  add("58", 7);
  add("59", 10'000);
  add("60", 50);
  add("58", 3);  // read late, merged into its second
  const std::vector<Reading> want = instant_sorted(readings);
  constexpr auto kInstant = zrk_tm_temp::ReadingOrder::by_instant;
  const StoreLimits limits[] = {
      {.memory_budget = UINT64_MAX, .order = kInstant},
      {.memory_budget = 1 << 20, .order = kInstant},
      {.memory_budget = 4096, .order = kInstant},
      {.memory_budget = 4096, .named_spill_file = true, .order = kInstant},
  };
  for (const StoreLimits& limit : limits) {
    for (const bool all_at_once : {false, true}) {
      SCOPED_TRACE(testing::Message() << limit.memory_budget << " " << all_at_once);
      ReadingStore store(limit);
      for (const Reading& r : readings) {
        ASSERT_TRUE(store.append(0, "31.12.2016", r.time, r.seconds, r.temp).ok());
      }
      ASSERT_TRUE(store.finish().ok());
      const std::vector<Reading> got = in_instant_order(store, all_at_once);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].time, want[i].time) << i;
        ASSERT_EQ(got[i].temp, want[i].temp) << i;
      }
    }
  }
}

}  // namespace
