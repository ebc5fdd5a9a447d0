// A chart of a job's series over time, drawn with cairo as SVG or PNG: a
// time axis in dates and times (UTC), a temperature axis in °C, one colour,
// one marker and a legend entry per series, a title, on white.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "output/plot_columns.hpp"
#include "plot/chart_layout.hpp"
#include "plot/plot_axis.hpp"

namespace zrk_tm_temp {

struct ChartSeries {
  std::string name;                        // as the legend names it
  const SeriesColumns* columns = nullptr;  // none: an empty series
  unsigned colour = kSeriesColours[0];
};

// A series' name in the legend, with what it lacks: " (empty)" without
// readings, " (no numbers)" when none of them can be drawn.
std::string legend_label(const ChartSeries& series);

struct Chart {
  std::string title;  // any bytes; what is not UTF-8 shows as U+FFFD
  PlotFrame frame;
  std::vector<ChartSeries> series;
  // Whether the frame is a window asked for (--from, --to), which the time
  // axis shows also without readings; the data's own span is shown only
  // when there are readings.
  bool framed = false;
};

ChartLayout chart_layout(const Chart& chart);

// The picture in `format`; fails only when cairo does, with its reason.
Status draw_chart(const Chart& chart, PlotFormat format, std::string& picture);

}  // namespace zrk_tm_temp
