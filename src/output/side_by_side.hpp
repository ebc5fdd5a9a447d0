// The series of a store read side by side, each with its next reading:
// the long table and the wide table walk them together, earliest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "store/reading_store.hpp"
#include "store/series_merge.hpp"
#include "store/series_order.hpp"

namespace zrk_tm_temp {

// The series read side by side, each with its next reading: its merge's,
// valid until that merge is asked again.
class SeriesSideBySide {
 public:
  // With `by_instant` the next reading is the earliest by its instant,
  // else by its second alone.
  SeriesSideBySide(ReadingStore& store, unsigned sensors, bool by_instant)
      : by_instant_(by_instant) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kSensorCount; ++i) count += (sensors >> i) & 1u;
    for (std::size_t i = 0; i < kSensorCount; ++i) {
      if ((sensors & (1u << i)) == 0) continue;
      // Each takes its share of the memory of the merge buffers.
      merges_[i].emplace(store.runs(i), store.spill_file(),
                         store.merge_buffer_size(store.runs(i).size() * count),
                         store.limits().order);
      ++left_;
      advance(i);
    }
  }

  // The sensor of the next reading, which `head(sensor)` gives, or
  // kSensorCount after the last. A series without readings left has the
  // key kNone, later than any reading's.
  std::size_t next() const {
    if (left_ == 0) return kSensorCount;
    std::size_t best = 0;
    for (std::size_t i = 1; i < kSensorCount; ++i) {
      if (key_[i] < key_[best]) best = i;
    }
    return best;
  }
  const MergedReading& head(std::size_t sensor) const { return *heads_[sensor]; }
  // Of the next reading of `sensor`, when taken by instant: its place
  // within its second (within_second).
  std::uint32_t head_within(std::size_t sensor) const { return key_[sensor].within; }
  void advance(std::size_t sensor) {
    heads_[sensor] = merges_[sensor]->next();
    if (heads_[sensor] == nullptr) {
      key_[sensor] = kNone;
      --left_;
      return;
    }
    key_[sensor] = Key{heads_[sensor]->reading.timestamp,
                       by_instant_ ? within_second(*heads_[sensor]) : 0};
  }
  // Success, or why a series could not be read back from disk.
  Status status() const {
    for (const std::optional<SeriesMerge>& merge : merges_) {
      if (merge && !merge->status().ok()) return merge->status();
    }
    return Status();
  }

 private:
  // Of equal keys the lower sensor's reading comes first, as the scan in
  // next() keeps the first of equals.
  struct Key {
    std::int64_t seconds = 0;
    std::uint32_t within = 0;  // 0 in the order of seconds
    friend bool operator<(const Key& a, const Key& b) {
      return a.seconds < b.seconds || (a.seconds == b.seconds && a.within < b.within);
    }
  };

  static constexpr Key kNone{INT64_MAX, UINT32_MAX};

  bool by_instant_;
  std::size_t left_ = 0;  // series with readings left
  std::array<std::optional<SeriesMerge>, kSensorCount> merges_;
  std::array<const MergedReading*, kSensorCount> heads_{};
  std::array<Key, kSensorCount> key_{kNone, kNone, kNone, kNone};
};

}  // namespace zrk_tm_temp
