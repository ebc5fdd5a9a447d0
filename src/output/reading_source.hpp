// The readings of one series one at a time, as the listing and the CSV
// writer print them: from plain series, or merged out of a job's store.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "store/reading_store.hpp"
#include "store/series_merge.hpp"
#include "store/timestamp_text.hpp"

namespace zrk_tm_temp {

// A reading as the listing and the CSV writer print it.
struct PrintedReading {
  TimestampText timestamp;
  float temp = 0;
  std::int64_t seconds = 0;  // the timestamp
};

// The readings of a sequence of TMtemp, in its order.
class TMtempReadings {
 public:
  explicit TMtempReadings(const std::vector<TMtemp>& readings)
      : next_(readings.data()), end_(readings.data() + readings.size()) {}

  bool next(PrintedReading& out) {
    if (next_ == end_) return false;
    const std::string_view date = next_->date.view();
    const std::string_view time = next_->time.view();
    const std::size_t size = date.size() + 1 + time.size();
    // Short texts lie inside the bytes of an OwnedText, with room for a
    // move of this size.
    static_assert(OwnedText::kInlineCapacity + 1 == kShortText &&
                  sizeof(OwnedText) >= kShortText);
    if (date.size() < kShortText && time.size() < kShortText) {
      std::memcpy(text_, date.data(), kShortText);
      text_[date.size()] = ' ';
      std::memcpy(text_ + date.size() + 1, time.data(), kShortText);
      out.timestamp = {{text_, size}, date.size()};
    } else {
      long_text_.assign(date).append(1, ' ').append(time);
      out.timestamp = {long_text_, date.size()};
    }
    out.temp = next_->temp;
    out.seconds = next_->timestamp;
    ++next_;
    return true;
  }
  // Calls `line(text, temp, timestamp)` for every reading left, in order, and gives
  // it back as it is then.
  template <typename Line>
  Line each(Line line) {
    PrintedReading reading;
    while (next(reading)) line(reading.timestamp, reading.temp, reading.seconds);
    return line;
  }
  Status status() const { return Status(); }

 private:
  static constexpr std::size_t kShortText = 16;

  const TMtemp* next_;
  const TMtemp* end_;
  char text_[2 * kShortText + kTextMove] = {};
  std::string long_text_;
};

// The readings of one series of a finished store, in time order.
class StoreReadings {
 public:
  // With `iso_8601` the date and time are written as in ISO 8601.
  StoreReadings(ReadingStore& store, std::size_t sensor, bool iso_8601 = false)
      : merge_(store.runs(sensor), store.spill_file(),
               store.merge_buffer_size(store.runs(sensor).size())),
        texts_(iso_8601) {}

  bool next(PrintedReading& out) {
    const MergedReading* merged = merge_.next();
    if (merged == nullptr) return false;
    texts_.of(*merged, out.timestamp);
    out.temp = merged->reading.temp;
    out.seconds = merged->reading.timestamp;
    return true;
  }
  // Calls `line(text, temp, timestamp)` for every reading left, in order,
  // and gives it back as it is then; the text is valid until the next call.
  // Most readings are taken straight from their run, past the merge: for
  // those `line(text, temp)` is called, and then `line.took(from, to)` with
  // the stretch of the run they were. `line` is copied and assigned on the
  // way.
  template <typename Line>
  Line each(Line line) {
    TimestampText text;
    for (;;) {
      const SeriesMerge::Straight straight = merge_.straight();
      const auto straightened =
          texts_.of_straight(straight.next, straight.end, straight.before, line);
      line = straightened.line;
      if (straightened.upto != straight.next) {
        line.took(straight.next, straightened.upto);
        merge_.took_straight(straightened.upto);
      }
      const MergedReading* merged = merge_.next();
      if (merged == nullptr) return line;
      texts_.of(*merged, text);
      line(text, merged->reading.temp, merged->reading.timestamp);
    }
  }
  const Status& status() const { return merge_.status(); }

 private:
  SeriesMerge merge_;
  TimestampRebuilder texts_;
};

// The readings of one series of a finished store in the order of their
// whole instant (--order=instant): within each second by the fraction, a
// leap second after second 59, readings of one instant in the order above.
// One second's readings are held at a time; a second with more than an
// eighth of the job's budget of them is ordered through a store of its own,
// which keeps what the budget cannot hold on disk.
class InstantOrderedReadings {
 public:
  InstantOrderedReadings(ReadingStore& store, std::size_t sensor, bool iso_8601)
      : readings_(store, sensor, iso_8601), limits_(store.limits()) {}

  bool next(PrintedReading& out);
  template <typename Line>
  Line each(Line line) {
    PrintedReading reading;
    while (next(reading)) line(reading.timestamp, reading.temp, reading.seconds);
    return line;
  }
  const Status& status() const {
    return readings_.status().ok() ? status_ : readings_.status();
  }

 private:
  struct Held {
    std::int64_t seconds = 0;
    std::uint64_t key = 0;  // leap second, then nanoseconds
    std::string text;       // kTextMove bytes past its `size` readable
    std::size_t size = 0;
    std::size_t date_size = 0;
    float temp = 0;
  };
  // A second too large to hold, ordered by `key` in a store of its own.
  struct LargeSecond {
    explicit LargeSecond(const StoreLimits& limits) : store(limits) {}
    ReadingStore store;
    std::optional<SeriesMerge> merge;
    std::int64_t seconds = 0;
    char separator = ' ';  // between the date and the time
    std::string text;      // the reading given last
  };
  // Takes the next second's readings into the group, in instant order.
  bool fill();
  void hold(const PrintedReading& reading, Held& into) const;
  // Moves the group into `large_`, which takes the rest of its second.
  Status hand_over_group();
  Status hand_over(const Held& held);
  static TimestampText timestamp_of(const Held& held);
  bool next_of_large_second(PrintedReading& out);

  StoreReadings readings_;
  StoreLimits limits_;
  std::vector<Held> group_;  // entries past `held_` keep their room for reuse
  std::size_t held_ = 0;
  std::size_t held_bytes_ = 0;
  std::size_t next_ = 0;
  std::vector<std::size_t> order_;
  Held pending_;  // the first reading of the next second
  bool has_pending_ = false;
  std::optional<LargeSecond> large_;
  Status status_;
};

// How a job's outputs give a series: timestamps in ISO 8601 or as read,
// in the order of seconds or of whole instants.
struct OutputStyle {
  bool iso_8601 = false;
  bool instant_order = false;
};

// Calls `use(readings)` with the readings of series `sensor` of a finished
// store, in `style`, and gives back what it gives: the one place where the
// order is chosen.
template <typename Use>
auto with_readings(ReadingStore& store, std::size_t sensor, OutputStyle style,
                   Use&& use) {
  if (style.instant_order) {
    InstantOrderedReadings readings(store, sensor, style.iso_8601);
    return use(readings);
  }
  StoreReadings readings(store, sensor, style.iso_8601);
  return use(readings);
}

}  // namespace zrk_tm_temp
