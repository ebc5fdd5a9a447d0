// The date-time scanner: valid texts, the quick path, and the error of each bad text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "text/datetime.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using zrk_tm_temp::days_from_civil;
using zrk_tm_temp::parse_datetime;

// The reader hands over the date and time fields separately; that must
// give the same answer as the joined text.
void expect_same_for_fields(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos ||
      text.find_first_of(" \t", space + 1) != std::string_view::npos) {
    return;
  }
  std::int64_t joined = 0, fields = 0;
  const auto a = parse_datetime(text, joined);
  const auto b = zrk_tm_temp::parse_date_and_time(text.substr(0, space),
                                                  text.substr(space + 1), fields);
  EXPECT_EQ(a.ok(), b.ok());
  EXPECT_EQ(a.text(), b.text());
  if (a.ok()) {
    EXPECT_EQ(joined, fields);
  }
  // The reader's quick path, with the date new and with it remembered from
  // a line before, accepts only what the scanner accepts, with its timestamp.
  const std::string_view date = text.substr(0, space);
  const std::string_view time = text.substr(space + 1);
  zrk_tm_temp::DateMemo memo;
  for (int remembered = 0; remembered < 2; ++remembered) {
    std::int64_t quick = 0;
    if (zrk_tm_temp::parse_usual_date_and_time(date, time, quick, memo)) {
      EXPECT_TRUE(a.ok()) << "remembered: " << remembered;
      EXPECT_EQ(quick, joined) << "remembered: " << remembered;
    }
    std::int64_t ignored = 0;
    (void)zrk_tm_temp::parse_usual_date_and_time(date, "00:00:00", ignored, memo);
  }
}

constexpr std::string_view kRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kShort = "premature end of input";
constexpr std::string_view kTrailing = "trailing input";

TEST(ParseDatetime, AcceptedTexts) {
  struct Case {
    std::string_view text;
    std::int64_t timestamp = 0;
  };
  const Case cases[] = {
      {"01.01.1970 00:00:00.999", 0},
      {"31.12.1969 23:59:59.5", -1},
      {"15.03.2024 12:34:56.789", 1710506096},
      {"29.02.2024 23:59:59", 1709251199},
      {"31.12.2023 23:59:60", 1704067199},  // leap second counts as 59
      {"31.12.2023 23:59:59", 1704067199},
      {"15.03.2024 12:34:56", 1710506096},
      {"15.03.2024 12:34:56.123456789012", 1710506096},
      {"1.3.2024 7:05:09", 1709276709},
      {"15.03.24 00:00:00", days_from_civil(24, 3, 15) * 86400},
      {"15.03.2024\t \t12:34:56.789", 1710506096},  // any whitespace run
      {"15.03.202412:34:56.789", 1710506096},       // or none
      {"01.01.-1 00:00:00", days_from_civil(-1, 1, 1) * 86400},
      {"01.01.+0000000000001970 00:00:00", 0},
      {"29.02.2000 00:00:00", days_from_civil(2000, 2, 29) * 86400},
      {"01.01.+262142 00:00:00", days_from_civil(262142, 1, 1) * 86400},
      {"31.12.-262143 00:00:00", days_from_civil(-262143, 12, 31) * 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t timestamp = 12345;
    const auto status = parse_datetime(c.text, timestamp);
    ASSERT_TRUE(status.ok()) << status.text();
    EXPECT_EQ(timestamp, c.timestamp);
    expect_same_for_fields(c.text);
  }
}

TEST(ParseDatetime, RejectedTextsGiveTheFirstFaultFromTheLeft) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"30.02.2024 12:34:56", kRange},  // checked after all parts are read
      {"29.02.2023 12:34:56", kRange},
      {"31.04.2024 12:34:56", kRange},
      {"29.02.1900 12:34:56", kRange},
      {"32.03.2024 12:34:56", kRange},
      {"00.03.2024 12:34:56", kRange},
      {"15.13.2024 12:34:56", kRange},
      {"15.03.2024 24:00:00", kRange},
      {"15.03.2024 12:60:00", kRange},
      {"15.03.2024 12:34:61", kRange},
      {"01.01.+300000 12:34", kRange},    // the year is checked before the end
      {"01.01.262143 12:34:56", kRange},  // year 2621, then hour 43
      {"01.01.+262143 12:34:56", kRange},
      {"01.01.-262144 12:34:56", kRange},
      {"01.01.+99999999999999999999999 12:34:56", kRange},
      {"15.03.2024 12:34", kShort},
      {"30.02.2024 12:34", kShort},  // the end comes before the date check
      {"15.03.2024 12:34:56.", kShort},
      {"15.03", kShort},
      {"", kShort},
      {"15.03.+", kShort},
      {"15.03.2024 12:34:56Z", kTrailing},
      {"15.03.2024 12:34:56,5", kTrailing},
      {"15.03.2024 12:34:56.5x", kTrailing},
      {"30.02.2024 12:34:56Z", kTrailing},  // before the date check
      {"15-03-2024 12:34:56", kInvalid},
      {"15.03.2024 12:34:56.x", kInvalid},
      {"15.03.+x 12:34:56", kInvalid},
      {"x5.03.2024 12:34:56", kInvalid},
      {"15.03.2024 12:3x:56", kInvalid},
      {"15. 03.2024 12:34:56", kInvalid},
      {"15.03.20245 12:34:56", kInvalid},
      {"32.13.2024 99:99", kRange},  // the first fault wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t timestamp = 0;
    const auto status = parse_datetime(c.text, timestamp);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.text(), c.error);
    expect_same_for_fields(c.text);
  }
}

TEST(DaysFromCivil, AgreesWithTheStandardCalendarWhereItReaches) {
  using namespace std::chrono;
  for (int y = -32767; y <= 32766; y += 7) {
    for (unsigned m : {1u, 2u, 3u, 12u}) {
      const year_month_day date{year{y}, month{m}, day{m == 2 ? 28u : 31u}};
      const auto expected = sys_days{date}.time_since_epoch().count();
      ASSERT_EQ(days_from_civil(y, m, m == 2 ? 28u : 31u), expected) << y << "-" << m;
    }
  }
  // Beyond std::chrono::year, eras of 400 years repeat exactly.
  EXPECT_EQ(days_from_civil(262142, 1, 1) - days_from_civil(261742, 1, 1), 146097);
  EXPECT_EQ(days_from_civil(-262143, 1, 1) - days_from_civil(-261743, 1, 1), -146097);
}

}  // namespace
