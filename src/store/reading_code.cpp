// The text code. Bits, from the lowest: 0 day in two digits, 1 month in two
// digits, 2-3 year digits less one, 4 hour in two digits, 5 minute in two
// digits, 6 second in two digits, 7 leap second (written 60, counted 59),
// 8-10 fraction digits (0: no fraction), 11-30 the fraction's value. The
// values themselves come from the timestamp, which was parsed from the same
// texts.
#include "store/reading_code.hpp"

#include "text/datetime.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

// Each bit says that its field was written with two digits, not one; the
// year's digit count less one takes the two bits from kYearShift.
constexpr std::uint32_t kDayTwo = 1u << 0;
constexpr std::uint32_t kMonthTwo = 1u << 1;
constexpr int kYearShift = 2;
constexpr std::uint32_t kYearFour = 3u << kYearShift;
constexpr std::uint32_t kHourTwo = 1u << 4;
constexpr std::uint32_t kMinuteTwo = 1u << 5;
constexpr std::uint32_t kSecondTwo = kSecondTwoCodeBit;
constexpr std::uint32_t kLeapSecond = kLeapCodeBit;
static_assert(kFractionLimit > 999'999, "six fraction digits fit");
static_assert(kDateCodeBits == 0x0F);

// Length of the run of digits at the front of `text`, at most `limit`.
std::size_t digit_run(std::string_view text, std::size_t limit) {
  std::size_t n = 0;
  while (n < text.size() && n < limit && is_digit(text[n])) ++n;
  return n;
}

unsigned value_of(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

// Takes a group of 1 to `most` digits followed by `separator` (none at the
// end of the text) off the front of `text`; its width, 0 when there is none.
std::size_t take_group(std::string_view& text, std::size_t most, char separator) {
  const std::size_t width = digit_run(text, most);
  if (width == 0) return 0;
  if (separator != 0) {
    if (width == text.size() || text[width] != separator) return 0;
    text.remove_prefix(width + 1);
  } else {
    text.remove_prefix(width);
  }
  return width;
}

// The usual "dd.mm.yyyy" and "hh:mm:ss" with a fraction of 1 to 6 digits,
// told by their separators alone: the texts parsed, so the rest are digits.
std::optional<std::uint32_t> usual_text_code(std::string_view date,
                                             std::string_view time) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.' || !is_digit(date[6]) ||
      time.size() < 8 || time[2] != ':' || time[5] != ':') {
    return std::nullopt;
  }
  std::uint32_t code =
      kDayTwo | kMonthTwo | kYearFour | kHourTwo | kMinuteTwo | kSecondTwo;
  static_assert((kDayTwo | kMonthTwo | kYearFour | kHourTwo | kMinuteTwo | kSecondTwo) ==
                    kUsualFormCode,
                "usual_form_code writes the same bits");
  if (time[6] == '6') code |= kLeapSecond;  // the only second from 60 up
  if (time.size() == 8) return code;
  const std::size_t digits = time.size() - 9;
  if (time[8] != '.' || digits == 0 || digits > kCodedFractionDigits) return std::nullopt;
  const unsigned value =
      digits == 3 ? static_cast<unsigned>((time[9] - '0') * 100 + (time[10] - '0') * 10 +
                                          (time[11] - '0'))
                  : value_of(time.substr(9));
  return code | static_cast<std::uint32_t>(digits) << kFractionDigitsShift |
         value << kFractionShift;
}

}  // namespace

std::optional<std::uint32_t> text_code(std::string_view date, std::string_view time) {
  if (const auto usual = usual_text_code(date, time)) return usual;
  std::uint32_t code = 0;
  const std::size_t day = take_group(date, 2, '.');
  const std::size_t month = take_group(date, 2, '.');
  const std::size_t year = take_group(date, 4, 0);
  if (day == 0 || month == 0 || year == 0 || !date.empty()) return std::nullopt;
  code |= (day == 2 ? kDayTwo : 0) | (month == 2 ? kMonthTwo : 0);
  code |= static_cast<std::uint32_t>(year - 1) << kYearShift;

  const std::size_t hour = take_group(time, 2, ':');
  const std::size_t minute = take_group(time, 2, ':');
  const std::string_view seconds = time;
  const std::size_t second = take_group(time, 2, 0);
  if (hour == 0 || minute == 0 || second == 0) return std::nullopt;
  code |= (hour == 2 ? kHourTwo : 0) | (minute == 2 ? kMinuteTwo : 0) |
          (second == 2 ? kSecondTwo : 0);
  if (value_of(seconds.substr(0, second)) == 60) code |= kLeapSecond;
  if (!time.empty()) {
    if (time[0] != '.') return std::nullopt;
    time.remove_prefix(1);
    const std::size_t digits = digit_run(time, kCodedFractionDigits + 1);
    if (digits == 0 || digits > kCodedFractionDigits || digits != time.size())
      return std::nullopt;
    code |= static_cast<std::uint32_t>(digits) << kFractionDigitsShift;
    code |= value_of(time) << kFractionShift;
  }
  return code;
}

char* write_coded_date(std::int64_t timestamp, std::uint32_t code, char* out) {
  const CivilDate date = civil_from_days(day_number(timestamp));
  out = put_digits(date.day, (code & kDayTwo) != 0 ? 2 : 1, out);
  *out++ = '.';
  out = put_digits(date.month, (code & kMonthTwo) != 0 ? 2 : 1, out);
  *out++ = '.';
  const std::size_t year_digits = ((code >> kYearShift) & 3u) + 1;
  return put_digits(static_cast<unsigned>(date.year), year_digits, out);
}

char* write_coded_clock(std::int64_t timestamp, std::uint32_t code, char* out) {
  const auto of_day =
      static_cast<unsigned>(timestamp - day_number(timestamp) * kSecondsPerDay);
  out = put_digits(of_day / 3600, (code & kHourTwo) != 0 ? 2 : 1, out);
  *out++ = ':';
  out = put_digits(of_day / 60 % 60, (code & kMinuteTwo) != 0 ? 2 : 1, out);
  *out++ = ':';
  const unsigned second = (code & kLeapSecond) != 0 ? 60 : of_day % 60;
  return put_digits(second, (code & kSecondTwo) != 0 ? 2 : 1, out);
}

char* write_iso_date(std::int64_t timestamp, char* out) {
  const CivilDate date = civil_from_days(day_number(timestamp));
  if (date.year >= 0 && date.year <= 9999) {
    out = put_digits(static_cast<unsigned>(date.year), 4, out);
  } else {
    *out++ = date.year < 0 ? '-' : '+';
    const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
    out = put_digits(static_cast<unsigned>(magnitude), 6, out);
  }
  *out++ = '-';
  out = put_digits(date.month, 2, out);
  *out++ = '-';
  return put_digits(date.day, 2, out);
}

char* write_iso_clock(std::int64_t timestamp, bool leap_second, char* out) {
  const auto of_day =
      static_cast<unsigned>(timestamp - day_number(timestamp) * kSecondsPerDay);
  out = put_digits(of_day / 3600, 2, out);
  *out++ = ':';
  out = put_digits(of_day / 60 % 60, 2, out);
  *out++ = ':';
  return put_digits(leap_second ? 60 : of_day % 60, 2, out);
}

char* write_coded_time(std::int64_t timestamp, std::uint32_t code, char* out) {
  return write_coded_fraction(code, write_coded_clock(timestamp, code, out));
}

}  // namespace zrk_tm_temp
