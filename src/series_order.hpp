// Putting readings into time order, stably.
#pragma once

#include <span>
#include <vector>

#include "reading_code.hpp"
#include "vocabulary.hpp"

namespace zrk_tm_temp {

// Orders each series by timestamp; readings with equal timestamps keep their
// order.
void sort_data(TMseries& series);

// Sorts `readings` by timestamp; readings with equal timestamps keep their
// order. `scratch` is memory the caller reuses from run to run.
void sort_run(std::span<StoredReading> readings, std::vector<StoredReading>& scratch);

}  // namespace zrk_tm_temp
