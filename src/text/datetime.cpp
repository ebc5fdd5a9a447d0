// Scanner for the fixed date-time format "%d.%m.%Y %H:%M:%S%.f" of data
// lines. Each part is read left to right and the first failure names the
// error, so a malformed text always gets the same one of four texts.
#include "text/datetime.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/vocabulary.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

// The scanner below reads this format, written out by hand for speed.
static_assert(dtime_fmt == "%d.%m.%Y %H:%M:%S%.f",
              "the date-time scanner reads \"%d.%m.%Y %H:%M:%S%.f\"");

using Error = FieldResult::Error;
constexpr Error kOutOfRange = Error::kOutOfRange;
constexpr Error kInvalid = Error::kInvalidCharacters;
constexpr Error kTooShort = Error::kPrematureEnd;
constexpr Error kTrailing = Error::kTrailingInput;

constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

// Leaves `text` positioned after what it consumed; on failure `error` names
// the first fault and nothing else matters.
struct Scanner {
  std::string_view text;
  std::size_t pos = 0;
  Error error = Error::kNone;

  bool at_end() const { return pos == text.size(); }

  bool fail(Error why) {
    error = why;
    return false;
  }

  // Up to `max_digits` digits, at least one.
  bool number(int max_digits, std::int64_t low, std::int64_t high, std::int64_t& value) {
    if (at_end()) return fail(kTooShort);
    if (!is_digit(text[pos])) return fail(kInvalid);
    value = 0;
    for (int n = 0; n < max_digits && !at_end() && is_digit(text[pos]); ++n) {
      value = value * 10 + (text[pos++] - '0');
    }
    if (value < low || value > high) return fail(kOutOfRange);
    return true;
  }

  // 1 to 4 digits, or a sign followed by any number of digits.
  bool year(std::int64_t& value) {
    if (at_end()) return fail(kTooShort);
    const char first = text[pos];
    if (first != '+' && first != '-') {
      return number(4, 0, 9999, value);
    }
    ++pos;
    if (at_end()) return fail(kTooShort);
    if (!is_digit(text[pos])) return fail(kInvalid);
    bool too_large = false;
    value = 0;
    while (!at_end() && is_digit(text[pos])) {
      if (value > kMaxYear + 1) {
        too_large = true;  // keeps consuming digits, value no longer matters
      } else {
        value = value * 10 + (text[pos] - '0');
      }
      ++pos;
    }
    if (first == '-') value = -value;
    if (too_large || value < kMinYear || value > kMaxYear) {
      return fail(kOutOfRange);
    }
    return true;
  }

  bool literal(char c) {
    if (at_end()) return fail(kTooShort);
    if (text[pos] != c) return fail(kInvalid);
    ++pos;
    return true;
  }

  // Any run of white space, also none.
  void whitespace() {
    for (std::size_t width; (width = white_space_width(text, pos)) != 0;) pos += width;
  }

  // Optional "." with at least one digit; digits past the ninth are read
  // over like the others since the fraction never enters the timestamp.
  bool fraction() {
    if (at_end() || text[pos] != '.') return true;
    ++pos;
    if (at_end()) return fail(kTooShort);
    if (!is_digit(text[pos])) return fail(kInvalid);
    while (!at_end() && is_digit(text[pos])) ++pos;
    return true;
  }
};

bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400;
  return {month <= 2 ? year + 1 : year, month, day};
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Eras of 400 years repeat exactly; counting from March puts the leap day
  // last, so the day of the year needs no leap test.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

namespace {

std::int64_t to_timestamp(std::int64_t year, std::int64_t month, std::int64_t day,
                          std::int64_t hour, std::int64_t minute, std::int64_t second) {
  const std::int64_t leap_second_as_59 = second == 60 ? 59 : second;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             kSecondsPerDay +
         hour * 3600 + minute * 60 + leap_second_as_59;
}

int two_digits(const char* at) {
  const unsigned high = static_cast<unsigned char>(at[0]) - unsigned{'0'};
  const unsigned low = static_cast<unsigned char>(at[1]) - unsigned{'0'};
  return high <= 9 && low <= 9 ? static_cast<int>(high * 10 + low) : -1;
}

// Seconds into the day of "hh:mm:ss" with an optional fraction, or -1 for
// anything else, valid or not. The eight bytes are checked and converted as
// one word.
std::int64_t usual_time_of_day(std::string_view time) {
  if (time.size() < 8) return -1;
  const char* t = time.data();
  const std::int64_t seconds = usual_clock_seconds(t);
  if (seconds < 0) return -1;
  if (time.size() > 8) {
    if (t[8] != '.' || time.size() == 9) return -1;
    for (std::size_t i = 9; i < time.size(); ++i) {
      if (!is_digit(t[i])) return -1;
    }
  }
  return seconds;
}

// Day number of a valid "dd.mm.yyyy", or false for anything else.
bool usual_date(std::string_view date, std::int64_t& days) {
  if (date.size() != 10) return false;
  const char* d = date.data();
  if (d[2] != '.' || d[5] != '.') return false;
  const int day = two_digits(d), month = two_digits(d + 3);
  const int high = two_digits(d + 6), low = two_digits(d + 8);
  if (day < 1 || month < 1 || month > 12 || high < 0 || low < 0) return false;
  const int year = high * 100 + low;
  if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)))
    return false;
  days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return true;
}

}  // namespace

FieldResult parse_datetime(std::string_view text, std::int64_t& timestamp) {
  Scanner s{text, 0, Error::kNone};
  std::int64_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const bool parsed = s.number(2, 1, 31, day) && s.literal('.') &&
                      s.number(2, 1, 12, month) && s.literal('.') && s.year(year) &&
                      (s.whitespace(), true) && s.number(2, 0, 23, hour) &&
                      s.literal(':') && s.number(2, 0, 59, minute) && s.literal(':') &&
                      s.number(2, 0, 60, second) && s.fraction();
  if (!parsed) return s.error;
  if (!s.at_end()) return kTrailing;
  const auto month_number = static_cast<unsigned>(month);
  if (static_cast<unsigned>(day) > days_in_month(year, month_number)) {
    return kOutOfRange;
  }
  timestamp = to_timestamp(year, month, day, hour, minute, second);
  return {};
}

bool parse_usual_date_and_time(std::string_view date, std::string_view time,
                               std::int64_t& timestamp, DateMemo& memo) {
  // The date field holds no white space, so a date of the usual form is
  // read whole before the time, and a valid one leaves only the time to
  // fail.
  const std::int64_t seconds = usual_time_of_day(time);
  if (seconds < 0) return false;
  if (!remember_usual_date_if_new(date, memo)) return false;
  timestamp = memo.days * kSecondsPerDay + seconds;
  return true;
}

bool remember_usual_date(std::string_view date, DateMemo& memo) {
  std::int64_t days = 0;
  if (!usual_date(date, days)) return false;
  std::memcpy(memo.text, date.data(), sizeof memo.text);
  memo.days = days;
  memo.valid = true;
  return true;
}

FieldResult parse_date_and_time(std::string_view date, std::string_view time,
                                std::int64_t& timestamp) {
  std::string text;
  text.reserve(date.size() + 1 + time.size());
  text.append(date).append(1, ' ').append(time);
  return parse_datetime(text, timestamp);
}

std::uint32_t fraction_nanoseconds(std::string_view time) {
  return instant_of(0, time).nanoseconds;
}

std::optional<Instant> parse_instant(std::string_view text) {
  // ISO 8601 is rewritten in the data files' order, so that one scanner
  // reads both: "yyyy-mm-dd" to "dd.mm.yyyy", and a "T" to a space.
  std::string data_form;
  const std::size_t t = text.find('T');
  const std::string_view date = text.substr(0, t);
  const std::string_view clock = t == std::string_view::npos ? "" : text.substr(t + 1);
  const std::size_t first = date.find('-', 1);  // past a year's sign
  const std::size_t second =
      first == std::string_view::npos ? first : date.find('-', first + 1);
  if (second != std::string_view::npos && date.find('.') == std::string_view::npos) {
    if (t != std::string_view::npos && clock.empty()) return std::nullopt;
    data_form.append(date.substr(second + 1)).append(1, '.');
    data_form.append(date.substr(first + 1, second - first - 1)).append(1, '.');
    data_form.append(date.substr(0, first));
    data_form.append(1, ' ').append(t == std::string_view::npos ? "00:00:00" : clock);
  } else if (t == std::string_view::npos) {
    data_form = text.find(' ') == std::string_view::npos ? std::string(text) + " 00:00:00"
                                                         : std::string(text);
  } else {
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  if (!parse_datetime(data_form, seconds).ok()) return std::nullopt;
  return instant_of(seconds,
                    std::string_view(data_form).substr(data_form.rfind(' ') + 1));
}

Instant instant_of(std::int64_t timestamp, std::string_view time) {
  constexpr std::uint32_t kScale[10] = {
      1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
      10'000,        1'000,       100,        10,        1};
  // One walk back to the last ':', which finds the fraction's '.' on the
  // way; the second after it is "60" for the leap second.
  const char* const begin = time.data();
  const char* const end = begin + time.size();
  const char* second = end;
  const char* point = end;
  while (second != begin && second[-1] != ':') {
    --second;
    if (*second == '.') point = second;
  }
  Instant instant{.seconds = timestamp};
  instant.leap_second = point - second == 2 && second[0] == '6' && second[1] == '0';
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (const char* p = point + (point != end ? 1 : 0);
       p != end && digits < 9 && is_digit(*p); ++p, ++digits)
    value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  instant.nanoseconds = value * kScale[digits];
  return instant;
}

}  // namespace zrk_tm_temp
