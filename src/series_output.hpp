// The console listing of a job's store.
#pragma once

#include "reading_store.hpp"
#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

// disp_data for a finished store: the same lines, the series in time order.
// Fails only when readings kept on disk cannot be read back.
Status disp_data(ReadingStore& store);

}  // namespace zrk_tm_temp
