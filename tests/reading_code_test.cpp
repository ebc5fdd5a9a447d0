// The text code: every date and time of the usual shapes rebuilt exactly
// from a reading's 32 bits and its timestamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/reading_code.hpp"
#include "test_support.hpp"
#include "text/datetime.hpp"

namespace {

using test_support::Random;
using test_support::random_text;
using test_support::Text;

// Each random text goes to its code and back. The two writers get only the timestamp and the code,
// so whatever the timestamp can't tell, such as a missing leading zero, has to come from the code.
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
    // Texts without a code have nothing to rebuild; the counts after the loop make sure that this
    // skip doesn't hollow out the test.
    if (!code) continue;
    ++coded;
    ASSERT_EQ(*code & zrk_tm_temp::kStoredTexts, 0u);
    char date[zrk_tm_temp::kMaxCodedText];
    char time[zrk_tm_temp::kMaxCodedText];
    char* date_end = zrk_tm_temp::write_coded_date(t.timestamp, *code, date);
    char* time_end = zrk_tm_temp::write_coded_time(t.timestamp, *code, time);
    // The writers return the end of what they wrote, and the length is taken from that, since the
    // buffers start uninitialised.
    ASSERT_EQ(std::string(date, static_cast<std::size_t>(date_end - date)), t.date)
        << t.time;
    ASSERT_EQ(std::string(time, static_cast<std::size_t>(time_end - time)), t.time)
        << t.date;
  }
  // Both forms were exercised.
  EXPECT_GT(coded, 50'000u);
  // Below 190,000 of 200,000 means that more than 10,000 texts had no code.
  EXPECT_LT(coded, 190'000u);
}

// The limits lie between neighbouring rows: six fraction digits have a code and seven don't, and
// neither does a year with a sign or a fifth digit.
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

}  // namespace

namespace {

TEST(IsoText, WritesTheInstantWithFourDigitOrSignedSixDigitYears) {
  struct Case {
    std::int64_t year;
    unsigned month, day, second_of_day;
    // With this set, the timestamp still counts second 59 and the clock shows 60, as in the 1999
    // row.
    bool leap;
    const char* date;
    const char* clock;
  };
  const std::vector<Case> cases = {
      {2025, 1, 1, 1, false, "2025-01-01", "00:00:01"},
      {1999, 12, 31, 86399, true, "1999-12-31", "23:59:60"},
      {0, 1, 1, 0, false, "0000-01-01", "00:00:00"},
      {9999, 12, 31, 3661, false, "9999-12-31", "01:01:01"},
      {10000, 1, 1, 0, false, "+010000-01-01", "00:00:00"},
      {-1, 12, 31, 0, false, "-000001-12-31", "00:00:00"},
      {-44, 3, 15, 43200, false, "-000044-03-15", "12:00:00"},
      {262142, 12, 31, 0, false, "+262142-12-31", "00:00:00"},
  };
  for (const Case& c : cases) {
    // Years before 1970 give negative timestamps, so the day must be rounded down: for noon on
    // -000044-03-15, division towards zero would give 03-16.
    const std::int64_t timestamp =
        zrk_tm_temp::days_from_civil(c.year, c.month, c.day) * 86400 + c.second_of_day;
    char date[zrk_tm_temp::kMaxCodedText];
    char clock[zrk_tm_temp::kMaxCodedText];
    char* date_end = zrk_tm_temp::write_iso_date(timestamp, date);
    char* clock_end = zrk_tm_temp::write_iso_clock(timestamp, c.leap, clock);
    EXPECT_EQ(std::string(date, date_end), c.date);
    EXPECT_EQ(std::string(clock, clock_end), c.clock);
  }
}

}  // namespace
