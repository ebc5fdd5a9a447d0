// A series' line and its markers.
#include "plot/series_line.hpp"

#include <cmath>
#include <vector>

namespace zrk_tm_temp {

namespace {

// The line of a stretch of a series, as a pixel column sees it: where the
// readings of one column or of two neighbouring ones meet, the line covers
// the span between the highest and the lowest of them, drawn as one box;
// only a step across further columns is a stroke. A dense series is then a
// row of boxes, which cairo fills many times faster than it strokes the
// line folding over itself, and which covers the same pixels.
class StretchPainter {
 public:
  StretchPainter(const CairoLibrary& cairo, cairo_t* cr, const ChartLayout& layout)
      : cairo_(cairo), cr_(cr), layout_(layout) {}

  void paint(const PlotPoint* from, const PlotPoint* to) {
    const PlotPoint* previous = nullptr;
    for (const PlotPoint* p = from; p != to; ++p) {
      const double x = layout_.x_of(p->at);
      const double y = layout_.y_of(p->temp);
      const double column = std::floor(x);
      if (previous == nullptr) {
        begin_span(column, y);
      } else if (column <= column_ + 1) {
        if (column > column_) {
          // The step to the next column joins the two readings there.
          end_span();
          begin_span(column, layout_.y_of(previous->temp));
        }
        low_ = std::max(low_, y);
        high_ = std::min(high_, y);
      } else {
        end_span();
        cairo_.move_to(cr_, layout_.x_of(previous->at), layout_.y_of(previous->temp));
        cairo_.line_to(cr_, x, y);
        begin_span(column, y);
      }
      previous = p;
    }
    end_span();
  }
  // Strokes the steps and fills the boxes gathered.
  void finish(double width) {
    cairo_.stroke(cr_);
    for (const Span& span : spans_) {
      cairo_.rectangle(cr_, span.column, span.top - width / 2, 1,
                       span.bottom - span.top + width);
    }
    cairo_.fill(cr_);
  }

 private:
  void begin_span(double column, double y) {
    column_ = column;
    low_ = y;
    high_ = y;
  }
  void end_span() { spans_.push_back({column_, high_, low_}); }

  struct Span {
    double column;
    double top;
    double bottom;
  };
  const CairoLibrary& cairo_;
  cairo_t* cr_;
  const ChartLayout& layout_;
  std::vector<Span> spans_;
  double column_ = 0;
  double low_ = 0;  // the lowest on the picture: the largest y
  double high_ = 0;
};

// The line through [from, to) as an SVG path: in each pixel column its
// lowest and highest point in their order, which is all of the line a
// column shows (the first and last reading lie between them), at an eighth
// of a pixel. cairo writes each number at length: half the points, and
// short binary fractions, halve what the picture costs.
void trace_line(const CairoLibrary& cairo, cairo_t* cr, const ChartLayout& layout,
                const PlotPoint* from, const PlotPoint* to) {
  auto eighth = [](double v) { return std::round(v * 8) / 8; };
  bool begun = false;
  auto point = [&](const PlotPoint& p) {
    const double x = eighth(layout.x_of(p.at));
    const double y = eighth(layout.y_of(p.temp));
    if (begun) {
      cairo.line_to(cr, x, y);
    } else {
      cairo.move_to(cr, x, y);
      begun = true;
    }
  };
  while (from != to) {
    const double column = std::floor(layout.x_of(from->at));
    const PlotPoint* low = from;
    const PlotPoint* high = from;
    const PlotPoint* p = from;
    for (; p != to && std::floor(layout.x_of(p->at)) == column; ++p) {
      if (p->temp < low->temp) low = p;
      if (p->temp > high->temp) high = p;
    }
    if (p - from <= 2 || low == high) {
      for (; from != p; ++from) point(*from);
      continue;
    }
    point(*std::min(low, high));
    point(*std::max(low, high));
    from = p;
  }
}

}  // namespace

void draw_series(const CairoLibrary& cairo, cairo_t* cr, const SeriesColumns& columns,
                 const ChartLayout& layout, unsigned colour, PlotFormat format) {
  const SeriesPath path = series_path(columns);
  // A dense series is drawn pixel for pixel: every pixel its line crosses
  // is the series' own colour. A sparse one is smoothed.
  const bool dense = path.points.size() >= 2 * columns.columns().size();
  const double line_width = dense ? 1.0 : 1.2;
  set_colour(cairo, cr, colour);
  cairo.set_line_width(cr, line_width);
  cairo.set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  cairo.set_antialias(cr, dense ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  StretchPainter painter(cairo, cr, layout);
  for (std::size_t b = 0; b < path.breaks.size(); ++b) {
    const std::size_t from = path.breaks[b];
    const std::size_t to =
        b + 1 < path.breaks.size() ? path.breaks[b + 1] : path.points.size();
    const PlotPoint& first = path.points[from];
    if (to - from == 1) {
      // A reading alone between two gaps shows as a dot.
      cairo.new_sub_path(cr);
      cairo.arc(cr, layout.x_of(first.at), layout.y_of(first.temp), 2.2, 0, 2 * M_PI);
      cairo.fill(cr);
      continue;
    }
    if (format == PlotFormat::png) {
      painter.paint(path.points.data() + from, path.points.data() + to);
      continue;
    }
    trace_line(cairo, cr, layout, path.points.data() + from, path.points.data() + to);
  }
  painter.finish(line_width);
}

void draw_marker(const CairoLibrary& cairo, cairo_t* cr, std::size_t index, double x,
                 double y, unsigned colour) {
  constexpr double kSize = 4.5;  // from the centre to a side's middle
  const auto shape = [&](double size) {
    switch (index % 4) {
      case 0:
        cairo.new_sub_path(cr);
        cairo.arc(cr, x, y, size, 0, 2 * M_PI);
        break;
      case 1:
        cairo.rectangle(cr, x - size, y - size, 2 * size, 2 * size);
        break;
      case 2:
        cairo.move_to(cr, x, y - 1.3 * size);
        cairo.line_to(cr, x + 1.2 * size, y + 0.9 * size);
        cairo.line_to(cr, x - 1.2 * size, y + 0.9 * size);
        cairo.close_path(cr);
        break;
      default:
        cairo.move_to(cr, x, y - 1.35 * size);
        cairo.line_to(cr, x + 1.35 * size, y);
        cairo.line_to(cr, x, y + 1.35 * size);
        cairo.line_to(cr, x - 1.35 * size, y);
        cairo.close_path(cr);
        break;
    }
  };
  // White, then dark, then the colour: the marker stands out on white, on
  // another series and on its own line.
  cairo.set_source_rgb(cr, 1, 1, 1);
  shape(kSize + 2);
  cairo.fill(cr);
  set_colour(cairo, cr, 0x202020);
  shape(kSize + 1);
  cairo.fill(cr);
  set_colour(cairo, cr, colour);
  shape(kSize);
  cairo.fill(cr);
}

void draw_markers(const CairoLibrary& cairo, cairo_t* cr, const SeriesColumns& columns,
                  const ChartLayout& layout, std::size_t index, unsigned colour) {
  const std::span<const ColumnExtremes> all = columns.columns();
  std::size_t used = 0;
  for (const ColumnExtremes& column : all) used += column.used ? 1 : 0;
  if (used == 0) return;
  cairo.set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  const auto mark = [&](const PlotPoint& p) {
    if (std::isfinite(p.temp))
      draw_marker(cairo, cr, index, layout.x_of(p.at), layout.y_of(p.temp), colour);
  };
  // Sparse: a marker on each reading, or on each column's first and last.
  if (used * 8 <= all.size()) {
    for (const ColumnExtremes& column : all) {
      if (!column.used) continue;
      mark(column.first);
      if (column.last.at != column.first.at) mark(column.last);
    }
    return;
  }
  // Dense: one every kMarkerSpacing pixels, at the nearest column that
  // has a reading.
  const std::size_t offset = kMarkerSpacing / 4 * (index % 4) + 24;
  for (std::size_t at = offset; at < all.size(); at += kMarkerSpacing) {
    for (std::size_t reach = 0; reach < 12; ++reach) {
      if (at + reach < all.size() && all[at + reach].used) {
        mark(all[at + reach].first);
        break;
      }
      if (reach <= at && all[at - reach].used) {
        mark(all[at - reach].first);
        break;
      }
    }
  }
}

}  // namespace zrk_tm_temp
