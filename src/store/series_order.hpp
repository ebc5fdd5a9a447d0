// Putting readings into time order, stably.
#pragma once

#include <span>
#include <vector>

#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"

namespace zrk_tm_temp {

// Orders each series by timestamp; readings with equal timestamps keep their
// order. A plain form over TMseries (see read_data): the jobs order a
// store's runs instead, by sort_run and the merge.
void sort_data(TMseries& series);

// Sorts `readings` by timestamp; readings with equal timestamps keep their
// order. `scratch` is memory the caller reuses from run to run.
void sort_run(std::span<StoredReading> readings, std::vector<StoredReading>& scratch);

// The same, or, for a run of several files, each piece put in order and
// left for the reader to merge: `piece_ends` then holds where each piece
// ends, and is empty when the whole run is in order. A reading of a piece
// comes before a reading of equal timestamp of a later piece.
void order_run(std::span<StoredReading> readings, std::vector<StoredReading>& scratch,
               std::vector<std::size_t>& piece_ends);

}  // namespace zrk_tm_temp
