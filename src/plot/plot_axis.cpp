// Round instants and values for the marks of a chart's axes.
#include "plot/plot_axis.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "text/datetime.hpp"

namespace zrk_tm_temp {

namespace {

// Picks round positions for the marks of both axes and writes their labels. time_ticks tries steps
// from the finest to the coarsest and takes the first that fits the limit, leaving the marks to
// fixed_ticks for steps of constant length and to calendar_ticks for months and years. Times are
// seconds since 1970 held as doubles, which clock_of splits into date and time of day. value_axis
// works on its own and also widens the range to whole steps.
constexpr double kDay = kSecondsPerDay;
// 1970-01-01 was a Thursday: weeks start four days later, on Mondays.
constexpr double kMonday = 4 * kDay;

// Steps of the clock and of days, in seconds.
constexpr std::array<double, 29> kFixedSteps = {
    0.001, 0.002, 0.005, 0.01,  0.02,  0.05,  0.1,  0.2,      0.5,     1,
    2,     5,     10,    15,    30,    60,    120,  300,      600,     900,
    1800,  3600,  7200,  10800, 21600, 43200, kDay, 2 * kDay, 7 * kDay};
// Each step divides 12, so the marks fall on the same months every year, January among them.
constexpr std::array<int, 4> kMonthSteps = {1, 2, 3, 6};
// The mean lengths only estimate how many marks a step would give; their positions come from the
// real calendar.
constexpr double kMeanMonth = 30.436875 * kDay;
constexpr double kMeanYear = 365.2425 * kDay;

struct Clock {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

Clock clock_of(double at) {
  const auto whole = static_cast<std::int64_t>(std::floor(at));
  // Division truncates towards zero, so a time before 1970 needs one day less: -1 gives day -1 and
  // second 86399, which is 23:59:59.
  const std::int64_t days = whole / kSecondsPerDay - (whole % kSecondsPerDay < 0 ? 1 : 0);
  const std::int64_t of_day = whole - days * kSecondsPerDay;
  return {civil_from_days(days), static_cast<int>(of_day / 3600),
          static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60)};
}

std::string date_text(const CivilDate& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld-%02u-%02u", static_cast<long long>(date.year),
                date.month, date.day);
  return text;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.f" with `decimals` digits of the fraction.
std::string clock_text(double at, bool seconds, int decimals) {
  // The tick is a whole number of milliseconds; a wider part goes first.
  const double whole = std::floor(at);
  // A multiple of 0.1 or 0.001 is seldom exact in binary. A mark at 12.9999999 rounds to 1000
  // milliseconds and must be shown as second 13 with fraction 0.
  auto milliseconds = static_cast<int>(std::lround((at - whole) * 1000));
  Clock clock = clock_of(milliseconds == 1000 ? whole + 1 : whole);
  if (milliseconds == 1000) milliseconds = 0;
  char text[32];
  if (!seconds) {
    std::snprintf(text, sizeof text, "%02d:%02d", clock.hour, clock.minute);
  } else if (decimals == 0) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", clock.hour, clock.minute,
                  clock.second);
  } else {
    char fraction[8];
    // Three digits are written and the precision below cuts them: 250 ms with two decimals shows
    // "25".
    std::snprintf(fraction, sizeof fraction, "%03d", milliseconds);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%.*s", clock.hour, clock.minute,
                  clock.second, decimals, fraction);
  }
  return text;
}

std::vector<TimeTick> fixed_ticks(double start, double end, double step) {
  std::vector<TimeTick> ticks;
  // Weekly marks count from Monday, 5 January 1970, the other steps from the epoch itself.
  const double offset = step == 7 * kDay ? kMonday : 0;
  // Just the digits the step needs: 0.005 takes three, 0.05 two, 0.5 one.
  const int decimals = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
  std::string previous_day;
  // Each mark is computed from its number, as repeated adding would pile up rounding errors. The
  // first is at or after the start: 130 with a step of 60 gives k = 3, so 180.
  for (double k = std::ceil((start - offset) / step);; k += 1) {
    const double at = offset + k * step;
    if (at > end) break;
    TimeTick tick{at, {}, {}};
    if (step >= kDay) {
      tick.label = date_text(clock_of(at).date);
    } else {
      tick.label = clock_text(at, step < 60, decimals);
      std::string day = date_text(clock_of(at).date);
      // The first mark always gets its date, a later one only when the date has changed since the
      // mark before.
      if (day != previous_day) tick.day = day;
      previous_day = std::move(day);
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

// Ticks on the first day of every `months`-th month, or of every
// `years`-th year.
std::vector<TimeTick> calendar_ticks(double start, double end, int months, int years) {
  std::vector<TimeTick> ticks;
  const CivilDate from = clock_of(start).date;
  std::int64_t year = from.year;
  int month = 1;
  if (years > 0) {
    // The double remainder rounds down for negative years too: in tens, 1987 becomes 1980 and -3
    // becomes -10.
    year -= (year % years + years) % years;
  } else {
    // Back to the first month of its group: August in steps of three becomes July.
    month = static_cast<int>(from.month) - (static_cast<int>(from.month) - 1) % months;
  }
  for (;;) {
    const double at =
        static_cast<double>(days_from_civil(year, static_cast<unsigned>(month), 1)) *
        kDay;
    if (at > end) break;
    // Rounding down can put the first mark before the start, so it is passed over.
    if (at >= start) {
      char text[48];
      if (years > 0) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(year));
      } else {
        std::snprintf(text, sizeof text, "%lld-%02d", static_cast<long long>(year),
                      month);
      }
      ticks.push_back({at, text, {}});
    }
    if (years > 0) {
      year += years;
    } else if ((month += months) > 12) {
      month -= 12;
      ++year;
    }
  }
  return ticks;
}

}  // namespace

std::vector<TimeTick> time_ticks(double start, double end, std::size_t most) {
  const double span = end - start;
  const double count = static_cast<double>(std::max<std::size_t>(most, 1));
  // Written so that a NaN span also gives no marks.
  if (!(span > 0)) return {};
  for (const double step : kFixedSteps) {
    // This counts steps, not marks, so there can be one more than `most`: 3600 s with a limit of 6
    // takes 600 s steps and has 7 marks if it starts on one.
    if (span / step <= count) return fixed_ticks(start, end, step);
  }
  for (const int months : kMonthSteps) {
    if (span / (months * kMeanMonth) <= count)
      return calendar_ticks(start, end, months, 0);
  }
  // Years of 1, 2 or 5 times a power of ten.
  for (double years = 1;; years *= 10) {
    for (const double times : {1.0, 2.0, 5.0}) {
      if (span / (years * times * kMeanYear) <= count)
        return calendar_ticks(start, end, 0, static_cast<int>(years * times));
    }
    // Ends the search for a span that no step fits, such as an infinite one.
    if (years > 1e8) return {};
  }
}

ValueAxis value_axis(double low, double high, std::size_t most) {
  ValueAxis axis;
  // Reversed, NaN or infinite limits leave the default axis, 0 to 1 without ticks.
  if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return axis;
  // Equal values would make the logarithm below that of zero; 20 to 20 becomes 19 to 21.
  if (high - low < 1e-6 * std::max(1.0, std::fabs(low))) {
    low -= 1;
    high += 1;
  }
  const double raw = (high - low) / static_cast<double>(std::max<std::size_t>(most, 1));
  const double power = std::pow(10, std::floor(std::log10(raw)));
  // Used when 1, 2 and 5 are all too small: 18.3 to 24.1 with a limit of 6 has raw 0.967 and power
  // 0.1, so the step is 1 and the axis runs from 18 to 25.
  double step = 10 * power;
  for (const double times : {1.0, 2.0, 5.0}) {
    if (times * power >= raw) {
      step = times * power;
      break;
    }
  }
  axis.low = std::floor(low / step) * step;
  axis.high = std::ceil(high / step) * step;
  // The small addend keeps an inexact logarithm of 0.1 from falling below -1 and giving a second
  // decimal.
  const int decimals =
      std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // Half a step of slack keeps the top tick when rounding puts it just above the axis end.
  for (double k = std::round(axis.low / step); k * step <= axis.high + step / 2; k += 1) {
    const double at = k * step;
    char text[64];
    // A value that is zero but for rounding is printed as 0.0, so that no label reads "-0".
    std::snprintf(text, sizeof text, "%.*f", decimals,
                  std::fabs(at) < step / 2 ? 0.0 : at);
    axis.ticks.push_back({at, text});
  }
  return axis;
}

}  // namespace zrk_tm_temp
