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
#include "plot/plot_axis.hpp"

namespace zrk_tm_temp {

enum class PlotFormat { svg, png };

// The format a file name's ending asks for (".svg" or ".png", in any case),
// or none.
inline std::optional<PlotFormat> plot_format_of(std::string_view file_name) {
  if (file_name.size() < 4) return std::nullopt;
  std::string ending(file_name.substr(file_name.size() - 4));
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ending == ".svg") return PlotFormat::svg;
  if (ending == ".png") return PlotFormat::png;
  return std::nullopt;
}

inline constexpr int kChartWidth = 1200;
inline constexpr int kChartHeight = 600;
// The plot area's width in pixels, one column of readings each.
inline constexpr std::size_t kPlotColumns = 1090;

// The series' colours, in the order of the sensors, as 0xRRGGBB: blue,
// orange, sky blue and vermillion of Okabe and Ito's palette, the four of
// it that stay apart in hue or lightness for readers with any common colour
// blindness (its bluish green and reddish purple turn to two like greys
// without red-green vision). Each series has its marker too (draw_marker),
// so that no reader depends on colour alone.
inline constexpr unsigned kSeriesColours[] = {0x0072b2, 0xe69f00, 0x56b4e9, 0xd55e00};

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

// Where the plot area lies in the picture and what its axes span.
struct ChartLayout {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  PlotFrame frame;
  ValueAxis temps;

  double x_of(double at) const {
    return left + (at - frame.start) / (frame.end() - frame.start) * width;
  }
  double y_of(double temp) const {
    return top + height - (temp - temps.low) / (temps.high - temps.low) * height;
  }
};
ChartLayout chart_layout(const Chart& chart);

// The picture in `format`; fails only when cairo does, with its reason.
Status draw_chart(const Chart& chart, PlotFormat format, std::string& picture);

}  // namespace zrk_tm_temp
