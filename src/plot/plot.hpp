// The chart a job draws with --plot: the columns of each series it writes,
// gathered while their CSV files are written, then drawn and saved as the
// outputs are.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "output/output_file.hpp"
#include "output/plot_columns.hpp"
#include "plot/plot_chart.hpp"
#include "read/reading_filter.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

struct JobPlot {
  PlotFrame frame;
  bool framed = false;  // the frame is the window asked for
  std::array<std::optional<SeriesColumns>, kSensorCount> series;
};

// The chart of the series the filter keeps of a finished store, over the
// window of its --from and --to, or where one is not given, the time the
// series span together; with no reading in it yet.
JobPlot start_plot(const ReadingStore& store, const ReadingFilter& filter);

// The chart's title: the inputs' names, then, where the job kept only some,
// the sensors and the window, as "a.txt · T1ZRK, T3ZRK · 2025-01-01T06:00:00
// to 2025-01-01T12:00:00".
std::string chart_title(std::string_view inputs, const ReadingFilter& filter);

inline constexpr std::string_view kPlotFailure = "Error writing plot file ";

// Draws `plot` with `title` and makes `file` hold the picture in `format`,
// under the rules of the outputs `guard` holds.
// On failure: "Error writing plot file <file>: <os error text | reason>"
Status save_plot(const JobPlot& plot, std::string_view title, const std::string& file,
                 PlotFormat format, const OutputGuard& guard);

}  // namespace zrk_tm_temp
