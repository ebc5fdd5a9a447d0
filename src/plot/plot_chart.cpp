// Drawing the chart with cairo: frame, marks and labels, legend, then the
// series through their columns, into SVG or PNG bytes held in memory.
#include "plot/plot_chart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "plot/cairo_library.hpp"
#include "plot/png_image.hpp"
#include "plot/series_line.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

constexpr double kLeft = 80;
constexpr double kTop = 72;
constexpr double kBottom = 64;
constexpr double kFontSize = 12;
constexpr char kFont[] = "DejaVu Sans";

struct CairoDeleter {
  const CairoLibrary* cairo;
  void operator()(cairo_t* cr) const { cairo->destroy(cr); }
  void operator()(cairo_surface_t* surface) const { cairo->surface_destroy(surface); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

cairo_status_t append_bytes(void* picture, const unsigned char* data, unsigned int size) {
  static_cast<std::string*>(picture)->append(reinterpret_cast<const char*>(data), size);
  return CAIRO_STATUS_SUCCESS;
}

// Draws `text` with its anchor at (x, y): `across` 0 puts the anchor at the
// left of the text, 0.5 at its middle, 1 at its right; y is the baseline.
// The text is moved in from the picture's sides where it would cross them.
void show_text(const CairoLibrary& cairo, cairo_t* cr, const std::string& text, double x,
               double y, double across) {
  constexpr double kMargin = 4;
  cairo_text_extents_t extents;
  cairo.text_extents(cr, text.c_str(), &extents);
  const double left =
      std::clamp(x - across * extents.x_advance, kMargin,
                 std::max(kMargin, kChartWidth - kMargin - extents.x_advance));
  cairo.move_to(cr, left, y);
  cairo.show_text(cr, text.c_str());
}

// `text` cut from the front, with "…", until it is at most `width` wide.
std::string fitted(const CairoLibrary& cairo, cairo_t* cr, std::string text,
                   double width) {
  // No glyph is narrower than a pixel: what lies further back than that
  // many bytes cannot show, and measuring it each step would take time in
  // the square of a long name.
  const auto most = static_cast<std::size_t>(width);
  bool cut = false;
  if (text.size() > most) {
    std::size_t from = text.size() - most;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80)
      ++from;
    text.erase(0, from);
    cut = true;
  }
  cairo_text_extents_t extents;
  cairo.text_extents(cr, (cut ? "…" + text : text).c_str(), &extents);
  while (extents.x_advance > width && text.size() > 1) {
    std::size_t drop = 1;
    // Whole characters only: continuation bytes go with their lead byte.
    while (drop < text.size() && (static_cast<unsigned char>(text[drop]) & 0xc0) == 0x80)
      ++drop;
    text.erase(0, drop);
    cut = true;
    const std::string shown = "…" + text;
    cairo.text_extents(cr, shown.c_str(), &extents);
  }
  return cut ? "…" + text : text;
}

// Lowest and highest temperature drawn, none when nothing is drawn.
bool temperature_range(const Chart& chart, double& low, double& high) {
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (const ChartSeries& series : chart.series) {
    if (series.columns == nullptr) continue;
    for (const ColumnExtremes& column : series.columns->columns()) {
      if (!column.used) continue;
      low = std::min(low, static_cast<double>(column.low.temp));
      high = std::max(high, static_cast<double>(column.high.temp));
    }
  }
  return low <= high;
}

void draw_axes(const CairoLibrary& cairo, cairo_t* cr, const ChartLayout& layout,
               bool timed) {
  const double bottom = layout.top + layout.height;
  cairo.set_line_width(cr, 1);
  // Grid lines, then the labels.
  set_colour(cairo, cr, 0xe4e4e4);
  const std::vector<TimeTick> times =
      timed ? time_ticks(layout.frame.start, layout.frame.end(), 8)
            : std::vector<TimeTick>();
  for (const TimeTick& tick : times) {
    const double x = std::round(layout.x_of(tick.at)) + 0.5;
    cairo.move_to(cr, x, layout.top);
    cairo.line_to(cr, x, bottom);
  }
  for (const ValueTick& tick : layout.temps.ticks) {
    const double y = std::round(layout.y_of(tick.at)) + 0.5;
    cairo.move_to(cr, layout.left, y);
    cairo.line_to(cr, layout.left + layout.width, y);
  }
  cairo.stroke(cr);
  set_colour(cairo, cr, 0x404040);
  cairo.rectangle(cr, layout.left + 0.5, layout.top + 0.5, layout.width, layout.height);
  cairo.stroke(cr);
  set_colour(cairo, cr, 0x202020);
  for (const TimeTick& tick : times) {
    const double x = layout.x_of(tick.at);
    show_text(cairo, cr, tick.label, x, bottom + 16, 0.5);
    if (!tick.day.empty()) show_text(cairo, cr, tick.day, x, bottom + 31, 0.5);
  }
  for (const ValueTick& tick : layout.temps.ticks) {
    show_text(cairo, cr, tick.label, layout.left - 6, layout.y_of(tick.at) + 4, 1);
  }
  show_text(cairo, cr, "Time (UTC)", layout.left + layout.width / 2, kChartHeight - 10,
            0.5);
  // Up the side, centred on the plot area.
  constexpr char kTemperature[] = "Temperature (°C)";
  cairo_text_extents_t extents;
  cairo.text_extents(cr, kTemperature, &extents);
  cairo.save(cr);
  cairo.translate(cr, 22, layout.top + layout.height / 2);
  cairo.rotate(cr, -M_PI / 2);
  cairo.move_to(cr, -extents.x_advance / 2, 0);
  cairo.show_text(cr, kTemperature);
  cairo.restore(cr);
}

}  // namespace

std::string legend_label(const ChartSeries& series) {
  if (series.columns == nullptr || series.columns->count() == 0)
    return series.name + " (empty)";
  // Readings of NaN or infinity have no place on the axis.
  if (!series.columns->drawn()) return series.name + " (no numbers)";
  return series.name;
}

namespace {

void draw_title_and_legend(const CairoLibrary& cairo, cairo_t* cr, const Chart& chart,
                           const ChartLayout& layout) {
  set_colour(cairo, cr, 0x101010);
  cairo.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo.set_font_size(cr, 15);
  show_text(cairo, cr, fitted(cairo, cr, to_utf8_lossy(chart.title), kChartWidth - 40),
            kChartWidth / 2.0, 26, 0.5);
  cairo.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo.set_font_size(cr, kFontSize);
  double x = layout.left;
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& series = chart.series[i];
    set_colour(cairo, cr, series.colour);
    cairo.set_line_width(cr, 2.5);
    cairo.move_to(cr, x, 50);
    cairo.line_to(cr, x + 22, 50);
    cairo.stroke(cr);
    draw_marker(cairo, cr, i, x + 11, 50, series.colour);
    set_colour(cairo, cr, 0x202020);
    const std::string label = legend_label(series);
    show_text(cairo, cr, label, x + 28, 54, 0);
    cairo_text_extents_t extents;
    cairo.text_extents(cr, label.c_str(), &extents);
    x += 28 + extents.x_advance + 24;
  }
}

void draw(const CairoLibrary& cairo, cairo_t* cr, const Chart& chart, PlotFormat format) {
  const ChartLayout layout = chart_layout(chart);
  cairo.set_source_rgb(cr, 1, 1, 1);
  cairo.paint(cr);
  cairo.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo.set_font_size(cr, kFontSize);
  bool drawn = false;
  for (const ChartSeries& series : chart.series)
    drawn = drawn || (series.columns != nullptr && series.columns->drawn());
  draw_axes(cairo, cr, layout, drawn || chart.framed);
  draw_title_and_legend(cairo, cr, chart, layout);
  if (!drawn) {
    set_colour(cairo, cr, 0x606060);
    show_text(cairo, cr, "no readings", layout.left + layout.width / 2,
              layout.top + layout.height / 2, 0.5);
  }
  cairo.save(cr);
  // A dot at the frame's edge shows whole.
  cairo.rectangle(cr, layout.left - 3, layout.top - 3, layout.width + 7,
                  layout.height + 7);
  cairo.clip(cr);
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    if (chart.series[i].columns == nullptr) continue;
    draw_series(cairo, cr, *chart.series[i].columns, layout, chart.series[i].colour,
                format);
  }
  cairo.restore(cr);
  // Above every line, so that a series a later one hides still shows; whole
  // also at the frame's edge, where every reading lies inside it.
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    if (chart.series[i].columns == nullptr) continue;
    draw_markers(cairo, cr, *chart.series[i].columns, layout, i, chart.series[i].colour);
  }
}

Status cairo_failure(const CairoLibrary& cairo, cairo_status_t status) {
  return Status::error(cairo.status_to_string(status));
}

}  // namespace

ChartLayout chart_layout(const Chart& chart) {
  ChartLayout layout;
  layout.left = kLeft;
  layout.top = kTop;
  layout.width = static_cast<double>(kPlotColumns);
  layout.height = kChartHeight - kTop - kBottom;
  layout.frame = chart.frame;
  double low = 0;
  double high = 1;
  if (!temperature_range(chart, low, high)) {
    low = 0;
    high = 1;
  }
  layout.temps = value_axis(low, high, 8);
  return layout;
}

Status draw_chart(const Chart& chart, PlotFormat format, std::string& picture) {
  picture.clear();
  CairoLibrary cairo;
  if (Status s = load_cairo(cairo); !s.ok()) return s;
  Surface surface(
      format == PlotFormat::svg
          ? cairo.svg_surface_create_for_stream(append_bytes, &picture, kChartWidth,
                                                kChartHeight)
          : cairo.image_surface_create(CAIRO_FORMAT_RGB24, kChartWidth, kChartHeight),
      CairoDeleter{&cairo});
  if (cairo.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return cairo_failure(cairo, cairo.surface_status(surface.get()));
  // Sized in pixels, as the PNG is: in points a browser shows it a third
  // larger.
  if (format == PlotFormat::svg && cairo.svg_surface_set_document_unit != nullptr)
    cairo.svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
  {
    Context cr(cairo.create(surface.get()), CairoDeleter{&cairo});
    draw(cairo, cr.get(), chart, format);
    if (cairo.status(cr.get()) != CAIRO_STATUS_SUCCESS)
      return cairo_failure(cairo, cairo.status(cr.get()));
  }
  if (format == PlotFormat::png) {
    cairo.surface_flush(surface.get());
    return encode_png(cairo.image_surface_get_data(surface.get()), kChartWidth,
                      kChartHeight, cairo.image_surface_get_stride(surface.get()),
                      picture);
  }
  cairo.surface_finish(surface.get());
  if (cairo.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return cairo_failure(cairo, cairo.surface_status(surface.get()));
  return Status();
}

}  // namespace zrk_tm_temp
