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
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

struct JobPlot {
  PlotFrame frame;
  std::array<std::optional<SeriesColumns>, kSensorCount> series;
};

// The chart of the series `sensors` (bit i for sensor i) of a finished
// store, over the time they span together, with no reading in it yet.
JobPlot start_plot(const ReadingStore& store, unsigned sensors);

inline constexpr std::string_view kPlotFailure = "Error writing plot file ";

// Draws `plot` with `title` and makes `file` hold the picture in `format`,
// under the rules of the outputs `guard` holds.
// On failure: "Error writing plot file <file>: <os error text | reason>"
Status save_plot(const JobPlot& plot, std::string_view title, const std::string& file,
                 PlotFormat format, const OutputGuard& guard);

}  // namespace zrk_tm_temp
