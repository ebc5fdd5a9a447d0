// What every drawing of a chart shares: its formats, its size, the
// series' colours, and where the plot area lies and what its axes span.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace zrk_tm_temp
