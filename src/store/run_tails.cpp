// Late readings moved back on arrival.
#include "store/run_tails.hpp"

namespace zrk_tm_temp {

namespace {

// A late reading moves back at most this far; one later than that is left
// for the sort.
constexpr std::ptrdiff_t kLongestStepBack = 256;

}  // namespace

void RunTails::step_back(std::size_t sensor, const StoredReading& reading) {
  StoredReading* const last_end = at[sensor];
  StoredReading* const first = floor[sensor];
  const char* const run_texts = texts[sensor];
  at[sensor] = last_end + 1;
  // A run kept in the order read is left as it is read, for the sort.
  if (!pieces_in_order[sensor]) {
    *last_end = reading;
    return;
  }
  // Of the same second in instant order, it mostly comes last anyway.
  if (last_end != first && !comes_before(reading, last_end[-1], order, run_texts)) {
    *last_end = reading;
    return;
  }
  // Only readings that come after it are passed, never a tie, nor the
  // piece's first, so the order of ties stays as read.
  const std::ptrdiff_t room = last_end - first;
  const StoredReading* const reach =
      room > kLongestStepBack ? last_end - kLongestStepBack : first;
  if (room == 0 || comes_before(reading, *reach, order, run_texts) ||
      moves_left[sensor] < static_cast<std::uint64_t>(last_end - reach)) {
    // The first of a file, which begins where the last one ended, or a
    // reading too late: the first of the next piece.
    *last_end = reading;
    in_order[sensor] = false;  // the run is merged once reading ends
    if (room > 0) {
      piece_starts[sensor]->push_back(static_cast<std::size_t>(last_end - begin[sensor]));
      floor[sensor] = last_end;
    }
    bound[sensor] = reading.timestamp + same_second_step;
    return;
  }
  StoredReading* place = last_end;
  while (comes_before(reading, place[-1], order, run_texts)) {
    *place = place[-1];
    --place;
  }
  moves_left[sensor] -= static_cast<std::uint64_t>(last_end - place);
  *place = reading;
}

}  // namespace zrk_tm_temp
