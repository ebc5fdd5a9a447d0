// A series' line on the chart, and the marks that tell series apart
// without their colours.
#pragma once

#include <cstddef>

#include "output/plot_columns.hpp"
#include "plot/cairo_library.hpp"
#include "plot/chart_layout.hpp"

namespace zrk_tm_temp {

// The series' line: on a picture of pixels drawn pixel column by pixel
// column, in SVG as the polyline through every point, which a viewer may
// enlarge.
void draw_series(const CairoLibrary& cairo, cairo_t* cr, const SeriesColumns& columns,
                 const ChartLayout& layout, unsigned colour, PlotFormat format);

// The marker of series `index` (a circle, a square, a triangle, a diamond)
// at (x, y), filled with `colour` inside a dark and a white ring that keep
// it apart from the lines beneath.
void draw_marker(const CairoLibrary& cairo, cairo_t* cr, std::size_t index, double x,
                 double y, unsigned colour);

// The markers of series `index` on its line: on every reading of a sparse
// series, whose line may join readings hours apart, and otherwise every
// kMarkerSpacing pixels, each series at its own offset.
inline constexpr std::size_t kMarkerSpacing = 96;
void draw_markers(const CairoLibrary& cairo, cairo_t* cr, const SeriesColumns& columns,
                  const ChartLayout& layout, std::size_t index, unsigned colour);

}  // namespace zrk_tm_temp
