// The open run of each series as a place that a batch of coded readings is
// appended straight into, kept in order as it comes: data from an
// instrument is nearly in time order, and the few late readings are moved
// back a few places on arrival, so that a run read in order needs no
// sorting afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"
#include "store/series_order.hpp"

namespace zrk_tm_temp {

// The ends of the open runs, by sensor. What each append looks at is kept
// in arrays of its own, which a sensor's number indexes directly.
struct RunTails {
  // Where the next reading goes, and the end of the run's room: at == end
  // when it is full, or when the series has no run.
  std::array<StoredReading*, kSensorCount> at{};
  std::array<StoredReading*, kSensorCount> end{};
  // A reading from this timestamp on comes after every one of its piece
  // and is appended as it is; an earlier one goes to step_back. In instant
  // order a reading of the same second is compared whole, so the bound is
  // one past the last second. Of a run kept in the order read, the bound
  // is only a hint, as step_back then appends all the same.
  std::array<std::int64_t, kSensorCount> bound{};
  // A late reading moves back no further than this: the first reading of
  // the piece being read, which starts no earlier than its file.
  std::array<StoredReading*, kSensorCount> floor{};
  std::array<const char*, kSensorCount> texts{};         // each run's stored texts
  std::array<std::uint64_t, kSensorCount> moves_left{};  // of each run's budget
  std::array<bool, kSensorCount> in_order{};  // each run's readings lie in order
  // Each run's readings lie in order piece by piece (Run::piece_starts):
  // a late reading that cannot move back far enough starts the next piece.
  std::array<bool, kSensorCount> pieces_in_order{};
  std::array<StoredReading*, kSensorCount> begin{};  // of each run's readings
  std::array<std::vector<std::size_t>*, kSensorCount> piece_starts{};
  std::array<std::size_t, kSensorCount> starts_room{};  // their capacity, for the budget
  ReadingOrder order = ReadingOrder::by_second;
  std::int64_t same_second_step = 0;  // 1 in instant order

  // Appends `reading` to the open run of `sensor`: false, with nothing
  // appended, when it is full or there is none.
  bool append(std::size_t sensor, const StoredReading& reading) {
    StoredReading* const place = at[sensor];
    if (place == end[sensor]) [[unlikely]]
      return false;
    if (reading.timestamp < bound[sensor]) [[unlikely]] {
      step_back(sensor, reading);
      return true;
    }
    *place = reading;
    at[sensor] = place + 1;
    bound[sensor] = reading.timestamp + same_second_step;
    return true;
  }

 private:
  // A reading that may come before the last: moved back to its place among
  // the readings of its piece, or, when that is too far, appended as the
  // first of the next piece, the run marked out of order, to be merged once
  // reading ends.
  void step_back(std::size_t sensor, const StoredReading& reading);
};

}  // namespace zrk_tm_temp
