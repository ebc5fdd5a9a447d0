// The chart read back from its PNG: a sine with a spike and a gap drawn,
// then the picture's pixels show the spike, the gap and the extremes where
// they belong. The PNG is read by cairo's own reader, not by ours.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "plot/plot_chart.hpp"

namespace {

using zrk_tm_temp::Chart;
using zrk_tm_temp::ChartLayout;
using zrk_tm_temp::SeriesColumns;

constexpr std::int64_t kStart = 1735689600;  // 2025-01-01 00:00:00 UTC
constexpr std::int64_t kSpike = kStart + 1000;
constexpr std::int64_t kGapFrom = kStart + 3600;
constexpr std::int64_t kGapTo = kStart + 4800;
constexpr std::int64_t kEnd = kStart + 7200;

struct Png {
  std::string bytes;
  std::size_t at = 0;
};

cairo_status_t read_png(void* png, unsigned char* data, unsigned int length) {
  Png& from = *static_cast<Png*>(png);
  if (from.bytes.size() - from.at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, from.bytes.data() + from.at, length);
  from.at += length;
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

class Picture {
 public:
  explicit Picture(std::string png_bytes) {
    Png png{std::move(png_bytes)};
    surface_.reset(cairo_image_surface_create_from_png_stream(read_png, &png));
  }
  bool readable() const {
    return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS;
  }
  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }
  unsigned rgb(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<std::ptrdiff_t>(x), 4);
    return pixel & 0xffffff;
  }
  // The topmost and bottommost row of pixel column x in [top, bottom] that
  // has `colour`, or -1.
  int topmost(int x, int top, int bottom, unsigned colour) const {
    for (int y = top; y <= bottom; ++y)
      if (rgb(x, y) == colour) return y;
    return -1;
  }
  int bottommost(int x, int top, int bottom, unsigned colour) const {
    for (int y = bottom; y >= top; --y)
      if (rgb(x, y) == colour) return y;
    return -1;
  }

 private:
  std::unique_ptr<cairo_surface_t, SurfaceCloser> surface_;
};

TEST(Chart, ShowsTheSpikeTheGapAndTheExtremesWhereTheyBelong) {
  const zrk_tm_temp::PlotFrame frame =
      zrk_tm_temp::plot_frame(kStart, kEnd, zrk_tm_temp::kPlotColumns);
  // Twenty readings a second, every seventh 1.5 °C above the sine: only
  // the highest of each column shows those.
  SeriesColumns sine(frame);
  for (std::int64_t t = kStart; t <= kEnd; ++t) {
    if (t >= kGapFrom && t < kGapTo) continue;
    const double phase = 2 * M_PI * static_cast<double>(t - kStart) / 1800;
    for (int i = 0; i < 20; ++i) {
      float temp = static_cast<float>(20 + 5 * std::sin(phase) + (i % 7 == 3 ? 1.5 : 0));
      if (t == kSpike && i == 10) temp = 60;
      sine.add(t, "00:00:00", temp);
    }
  }
  const unsigned colour = zrk_tm_temp::kSeriesColours[0];
  Chart chart{"ZRK_sine_A-1.txt", frame, {{"T1ZRK", &sine, colour}, {"T2ZRK", nullptr}}};
  std::string png;
  ASSERT_TRUE(zrk_tm_temp::draw_chart(chart, zrk_tm_temp::PlotFormat::png, png).ok());
  const Picture picture(png);
  ASSERT_TRUE(picture.readable());
  ASSERT_EQ(picture.width(), zrk_tm_temp::kChartWidth);
  ASSERT_EQ(picture.height(), zrk_tm_temp::kChartHeight);

  const ChartLayout layout = zrk_tm_temp::chart_layout(chart);
  const int top = static_cast<int>(layout.top) + 1;
  const int bottom = static_cast<int>(layout.top + layout.height) - 1;
  auto x_of = [&](std::int64_t t) {
    return static_cast<int>(layout.x_of(static_cast<double>(t)));
  };
  auto y_of = [&](double temp) { return layout.y_of(temp); };
  // The spike reaches 60 °C in its own column and no other.
  const int spike_x = x_of(kSpike);
  EXPECT_NEAR(picture.topmost(spike_x, top, bottom, colour), y_of(60), 2);
  for (int x = x_of(kStart) + 1; x < x_of(kGapFrom) - 1; ++x) {
    if (std::abs(x - spike_x) <= 1) continue;
    // Elsewhere the sine, from 15 to 26.5 °C, with a line in every column.
    EXPECT_GE(picture.topmost(x, top, bottom, colour), y_of(26.5) - 2) << x;
    EXPECT_LE(picture.bottommost(x, top, bottom, colour), y_of(15) + 2) << x;
    EXPECT_NE(picture.topmost(x, top, bottom, colour), -1) << x;
  }
  // The crests and troughs of the sine are drawn at 26.5 and 15 °C.
  int highest = bottom;
  int lowest = top;
  for (int x = x_of(kGapTo) + 1; x < x_of(kEnd); ++x) {
    highest = std::min(highest, picture.topmost(x, top, bottom, colour));
    lowest = std::max(lowest, picture.bottommost(x, top, bottom, colour));
  }
  EXPECT_NEAR(highest, y_of(26.5), 2);
  EXPECT_NEAR(lowest, y_of(15), 2);
  // Nothing is drawn inside the gap.
  for (int x = x_of(kGapFrom) + 2; x < x_of(kGapTo) - 1; ++x)
    EXPECT_EQ(picture.topmost(x, top, bottom, colour), -1) << x;
}

TEST(Chart, IsAnSvgPictureToo) {
  const zrk_tm_temp::PlotFrame frame = zrk_tm_temp::plot_frame(kStart, kEnd, 10);
  SeriesColumns series(frame);
  series.add(kStart, "00:00:00", 20);
  series.add(kEnd, "02:00:00", 21);
  // A title that is not UTF-8 is drawn, not refused.
  Chart chart{"ZRK_\xff_A-1.txt", frame, {{"T1ZRK", &series}}};
  std::string svg;
  ASSERT_TRUE(zrk_tm_temp::draw_chart(chart, zrk_tm_temp::PlotFormat::svg, svg).ok());
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 80);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  // In pixels, as the PNG: in points a browser shows it a third larger.
  EXPECT_NE(svg.find("width=\"1200px\" height=\"600px\""), std::string::npos)
      << svg.substr(0, 300);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

TEST(Chart, NamesASeriesForWhatItHolds) {
  const zrk_tm_temp::PlotFrame frame = zrk_tm_temp::plot_frame(kStart, kEnd, 10);
  SeriesColumns none(frame);
  SeriesColumns no_numbers(frame);
  no_numbers.add(kStart, "00:00:00", std::nanf(""));
  no_numbers.add(kEnd, "02:00:00", INFINITY);
  SeriesColumns drawn(frame);
  drawn.add(kStart, "00:00:00", std::nanf(""));
  drawn.add(kEnd, "02:00:00", 21);
  EXPECT_EQ(zrk_tm_temp::legend_label({"T1ZRK", nullptr}), "T1ZRK (empty)");
  EXPECT_EQ(zrk_tm_temp::legend_label({"T1ZRK", &none}), "T1ZRK (empty)");
  EXPECT_EQ(zrk_tm_temp::legend_label({"T2ZRK", &no_numbers}), "T2ZRK (no numbers)");
  EXPECT_EQ(zrk_tm_temp::legend_label({"T3ZRK", &drawn}), "T3ZRK");
  // And the picture shows the difference.
  std::string empty_svg;
  std::string no_numbers_svg;
  ASSERT_TRUE(zrk_tm_temp::draw_chart({"t", frame, {{"T1ZRK", &none}}},
                                      zrk_tm_temp::PlotFormat::svg, empty_svg)
                  .ok());
  ASSERT_TRUE(zrk_tm_temp::draw_chart({"t", frame, {{"T1ZRK", &no_numbers}}},
                                      zrk_tm_temp::PlotFormat::svg, no_numbers_svg)
                  .ok());
  EXPECT_NE(empty_svg, no_numbers_svg);
}

// A sparse series has a marker on each reading, its shape drawn in the
// series' colour inside a dark ring: a reader who cannot tell the colours
// apart tells the series by them.
TEST(Chart, MarksEachReadingOfASparseSeries) {
  const zrk_tm_temp::PlotFrame frame =
      zrk_tm_temp::plot_frame(kStart, kEnd, zrk_tm_temp::kPlotColumns);
  SeriesColumns series(frame);
  series.add(kStart + 600, "00:10:00", 10);
  series.add(kStart + 4000, "01:06:40", 30);
  const unsigned colour = zrk_tm_temp::kSeriesColours[1];
  Chart chart{"t", frame, {{"T1ZRK", nullptr}, {"T2ZRK", &series, colour}}};
  std::string png;
  ASSERT_TRUE(zrk_tm_temp::draw_chart(chart, zrk_tm_temp::PlotFormat::png, png).ok());
  const Picture picture(png);
  ASSERT_TRUE(picture.readable());
  const ChartLayout layout = zrk_tm_temp::chart_layout(chart);
  for (const auto& [at, temp] : {std::pair{kStart + 600, 10.0}, {kStart + 4000, 30.0}}) {
    const auto x = static_cast<int>(std::lround(layout.x_of(static_cast<double>(at))));
    const auto y = static_cast<int>(std::lround(layout.y_of(temp)));
    // The square's middle in the colour, its ring dark, about 5 pixels out.
    EXPECT_EQ(picture.rgb(x, y), colour) << at;
    EXPECT_EQ(picture.rgb(x, y + 3), colour) << at;
    unsigned darkest = 0xff;
    for (int ring = y + 4; ring <= y + 6; ++ring)
      darkest = std::min(darkest, picture.rgb(x, ring) & 0xff);
    EXPECT_LT(darkest, 0x60u) << at;
  }
}

// Without readings the chart says so, and shows a time axis only for a
// window asked for: the data's span (1970, of nothing) is no axis.
TEST(Chart, SaysSoWhenItHasNoReadings) {
  const zrk_tm_temp::PlotFrame frame = zrk_tm_temp::plot_frame(kStart, kEnd, 10);
  SeriesColumns none(frame);
  const auto labels_under_the_axis = [&](bool framed) {
    Chart chart{"t", frame, {{"T1ZRK", &none}}, framed};
    std::string png;
    EXPECT_TRUE(zrk_tm_temp::draw_chart(chart, zrk_tm_temp::PlotFormat::png, png).ok());
    const Picture picture(png);
    const ChartLayout layout = zrk_tm_temp::chart_layout(chart);
    int dark = 0;
    for (int y = static_cast<int>(layout.top + layout.height) + 4;
         y < static_cast<int>(layout.top + layout.height) + 36; ++y) {
      for (int x = static_cast<int>(layout.left); x < zrk_tm_temp::kChartWidth; ++x)
        dark += (picture.rgb(x, y) & 0xff) < 0x80 ? 1 : 0;
    }
    // "no readings" in the middle of the plot area.
    int text = 0;
    const int middle = static_cast<int>(layout.top + layout.height / 2);
    for (int y = middle - 12; y < middle + 4; ++y) {
      for (int x = static_cast<int>(layout.left + layout.width / 2) - 40;
           x < static_cast<int>(layout.left + layout.width / 2) + 40; ++x)
        text += picture.rgb(x, y) != 0xffffff && picture.rgb(x, y) != 0xe4e4e4 ? 1 : 0;
    }
    EXPECT_GT(text, 20) << framed;
    return dark;
  };
  EXPECT_EQ(labels_under_the_axis(false), 0);
  EXPECT_GT(labels_under_the_axis(true), 50);
}

TEST(PlotFormat, IsToldByTheEnding) {
  using zrk_tm_temp::PlotFormat;
  EXPECT_EQ(zrk_tm_temp::plot_format_of("a.svg"), PlotFormat::svg);
  EXPECT_EQ(zrk_tm_temp::plot_format_of("dir/A.PNG"), PlotFormat::png);
  EXPECT_FALSE(zrk_tm_temp::plot_format_of("a.pdf"));
  EXPECT_FALSE(zrk_tm_temp::plot_format_of("svg"));
  EXPECT_FALSE(zrk_tm_temp::plot_format_of("a.svg.gz"));
}

}  // namespace
