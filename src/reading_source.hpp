// The readings of one series one at a time, as the listing and the CSV
// writer print them: from plain series, or merged out of a job's store.
#pragma once

#include <string_view>
#include <vector>

#include "reading_store.hpp"
#include "series_merge.hpp"
#include "status.hpp"
#include "vocabulary.hpp"

namespace zrk_tm_temp {

// A text shorter than kTextMove bytes has kTextMove readable bytes at its
// start, so that it can be copied in one fixed-size move.
struct ReadingText {
  std::string_view date;
  std::string_view time;
  float temp = 0;
  char between = ' ';  // the date and the time: 'T' in ISO 8601
};

// The readings of a sequence of TMtemp, in its order.
class TMtempReadings {
 public:
  explicit TMtempReadings(const std::vector<TMtemp>& readings)
      : next_(readings.data()), end_(readings.data() + readings.size()) {}

  bool next(ReadingText& out) {
    if (next_ == end_) return false;
    // Short texts lie inside the bytes of an OwnedText.
    static_assert(OwnedText::kInlineCapacity + 1 == kTextMove &&
                  sizeof(OwnedText) >= kTextMove);
    out.date = next_->date.view();
    out.time = next_->time.view();
    out.temp = next_->temp;
    ++next_;
    return true;
  }
  Status status() const { return Status(); }

 private:
  const TMtemp* next_;
  const TMtemp* end_;
};

// The readings of one series of a finished store, in time order.
class StoreReadings {
 public:
  // With `iso_8601` the date and time are written as in ISO 8601.
  StoreReadings(ReadingStore& store, std::size_t sensor, bool iso_8601 = false)
      : merge_(store.runs(sensor), store.spill_file(),
               store.merge_buffer_size(store.runs(sensor).size())),
        texts_(iso_8601),
        between_(iso_8601 ? 'T' : ' ') {}

  bool next(ReadingText& out) {
    const MergedReading* merged = merge_.next();
    if (merged == nullptr) return false;
    texts_.of(*merged, out.date, out.time);
    out.between = between_;
    out.temp = merged->reading.temp;
    return true;
  }
  const Status& status() const { return merge_.status(); }

 private:
  SeriesMerge merge_;
  ReadingTexts texts_;
  char between_;
};

}  // namespace zrk_tm_temp
