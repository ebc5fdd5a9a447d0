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

// Whether lines of type Line take the straight readings without their texts
// (StoreReadings::each): those that say so by kWithoutTexts.
template <typename Line>
constexpr bool without_texts() {
  if constexpr (requires { Line::kWithoutTexts; }) {
    return Line::kWithoutTexts;
  } else {
    return false;
  }
}

// The readings of one series of a finished store, in the store's order.
class StoreReadings {
 public:
  // The timestamps are written in `form`.
  StoreReadings(ReadingStore& store, std::size_t sensor,
                TimestampForm form = TimestampForm::as_read)
      : merge_(store.runs(sensor), store.spill_file(),
               store.merge_buffer_size(store.runs(sensor).size()), store.limits().order),
        texts_(form) {}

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
  // A `line` with kWithoutTexts set takes the straight readings by
  // took() alone, without their texts.
  template <typename Line>
  Line each(Line line) {
    TimestampText text;
    for (;;) {
      const SeriesMerge::Straight straight = merge_.straight();
      const StoredReading* upto = straight.next;
      if constexpr (without_texts<Line>()) {
        while (upto != straight.end && upto->timestamp < straight.before &&
               (upto->code & kStoredTexts) == 0)
          ++upto;
      } else {
        const auto straightened =
            texts_.of_straight(straight.next, straight.end, straight.before, line);
        line = straightened.line;
        upto = straightened.upto;
      }
      if (upto != straight.next) {
        line.took(straight.next, upto);
        merge_.took_straight(upto);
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

}  // namespace zrk_tm_temp
