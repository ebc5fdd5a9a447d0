// The console listing of a job's store.
#pragma once

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "output/output_style.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Lists the four series on standard output: per series a header line
// "timestamp\t<name>", then "<date> <time>\t<temperature text>" per reading.
// Always succeeds; standard output that cannot be written is not an error.
// A plain form over TMseries (see read_data): the jobs list a store with the
// form below.
Status disp_data(const TMseries& series);

// disp_data for a finished store: the same lines, each series in the
// store's order; only the series of the sensors in `sensors` (bit i for
// tm_idx[i]). Fails only when readings kept on disk cannot be read back.
// In `style`: each timestamp in its form, the fields still separated by
// tabs and the temperatures with points; with `every`, the header is "timestamp" and the
// interval columns and each line an interval, separated by tabs.
Status disp_data(ReadingStore& store, OutputStyle style = {},
                 unsigned sensors = (1u << kSensorCount) - 1);

}  // namespace zrk_tm_temp
