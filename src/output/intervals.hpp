// Series resampled to intervals of fixed length (--every): per interval
// that has readings, their mean, lowest, highest and count, NaN readings
// left out of all four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "output/output_style.hpp"
#include "store/reading_code.hpp"
#include "store/timestamp_text.hpp"
#include "text/temperature_format.hpp"

namespace zrk_tm_temp {

// What the readings of one interval come to.
struct IntervalFigures {
  std::int64_t start = 0;  // whole seconds since 1970-01-01 00:00:00 UTC
  double sum = 0;
  float lowest = 0;
  float highest = 0;
  std::uint64_t count = 0;  // of the readings that are numbers

  // The mean of the readings that are numbers; NaN when none is.
  float mean() const {
    return count == 0 ? std::numeric_limits<float>::quiet_NaN()
                      : static_cast<float>(sum / static_cast<double>(count));
  }
};

// Gathers a series' readings, given in time order, into intervals of
// `length` seconds aligned on whole multiples of it from 1970-01-01
// 00:00:00 UTC; a leap second, counted as second 59, falls in its minute's.
class IntervalGatherer {
 public:
  explicit IntervalGatherer(std::int64_t length) : length_(length) {}

  // Adds a reading: one of a later interval first hands the finished one
  // to `done(figures)`.
  template <typename Done>
  void add(std::int64_t seconds, float temp, Done&& done) {
    if (!open_ || seconds >= current_.start + length_ || seconds < current_.start) {
      if (open_) done(current_);
      begin(seconds);
    }
    if (temp != temp) return;  // NaN
    current_.sum += temp;
    if (current_.count++ == 0) {
      current_.lowest = temp;
      current_.highest = temp;
    } else {
      current_.lowest = temp < current_.lowest ? temp : current_.lowest;
      current_.highest = temp > current_.highest ? temp : current_.highest;
    }
  }
  // Hands over the last interval, if any.
  template <typename Done>
  void finish(Done&& done) {
    if (open_) done(current_);
    open_ = false;
  }
  // The start of the interval of `seconds`.
  std::int64_t start_of(std::int64_t seconds) const {
    const std::int64_t rest = seconds % length_;
    return seconds - (rest < 0 ? rest + length_ : rest);
  }

 private:
  void begin(std::int64_t seconds) {
    current_ = IntervalFigures{.start = start_of(seconds)};
    open_ = true;
  }

  std::int64_t length_;
  IntervalFigures current_;
  bool open_ = false;
};

// The lines of a pass over a series' readings (StoreReadings::each) that
// gathers them into intervals: the readings are taken without their texts,
// and each interval is handed to `write(figures)` once a reading of a later
// one comes; the last one when the caller finishes the gatherer.
template <typename Write>
struct GatheredLines {
  static constexpr bool kWithoutTexts = true;
  IntervalGatherer* gatherer;
  Write write;

  void operator()(const TimestampText& /*timestamp*/, float temp, std::int64_t seconds) {
    gatherer->add(seconds, temp, write);
  }
  void operator()(const TimestampText& /*timestamp*/, float /*temp*/) {}
  void took(const StoredReading* from, const StoredReading* to) {
    for (const StoredReading* r = from; r != to; ++r)
      gatherer->add(r->timestamp, r->temp, write);
  }
};
template <typename Write>
GatheredLines(IntervalGatherer*, Write) -> GatheredLines<Write>;

// The seconds of a duration "<n>s", "<n>min", "<n>h" or "<n>d" (n a whole
// number from 1), or 0 for any other text or one longer than
// kLongestDuration: 100,000 years, whose intervals still start in years
// that every date text can write.
inline constexpr std::int64_t kLongestDuration = std::int64_t{36'525'000} * 86400;
std::int64_t duration_seconds(std::string_view text);

// The interval columns of a series named `name`, each after `separator`:
// "<name>_mean", "<name>_min", "<name>_max", "<name>_count".
std::string interval_columns(std::string_view name, char separator);

// "<start>" then each figure after the style's delimiter: the start in the
// style's form, as read being "dd.mm.yyyy hh:mm:ss" (the year in four
// digits, signed outside 0 to 9999); the mean, lowest and highest as
// temperature texts with the style's decimal point ("NaN" when no reading
// is a number); and the count. At most kMaxIntervalLine bytes at `out`;
// returns the end. The start takes at most
// kMaxIntervalStart bytes (a year of 19 digits and its sign), each figure a
// separator and a temperature text, the count a separator and 20 digits.
inline constexpr std::size_t kMaxIntervalStart = 40;
inline constexpr std::size_t kMaxIntervalLine =
    kMaxIntervalStart + 3 * (1 + kMaxTemperatureText) + 1 + 20;
char* write_interval(const IntervalFigures& figures, const OutputStyle& style, char* out);
// Its two parts: the start, and the four figures, each after the delimiter.
char* write_interval_start(std::int64_t start, TimestampForm form, char* out);
char* write_interval_figures(const IntervalFigures& figures, const OutputStyle& style,
                             char* out);

}  // namespace zrk_tm_temp
