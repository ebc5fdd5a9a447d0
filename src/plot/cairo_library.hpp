// cairo, loaded when a chart is drawn: a job without --plot neither loads
// it nor the libraries it pulls in, which would add to every run's start.
#pragma once

#include <cairo-svg.h>
#include <cairo.h>

#include <memory>

#include "base/status.hpp"

namespace zrk_tm_temp {

// The functions of cairo that the chart uses, by their names less "cairo_".
struct CairoLibrary {
  decltype(&::cairo_arc) arc = nullptr;
  decltype(&::cairo_clip) clip = nullptr;
  decltype(&::cairo_close_path) close_path = nullptr;
  decltype(&::cairo_create) create = nullptr;
  decltype(&::cairo_destroy) destroy = nullptr;
  decltype(&::cairo_fill) fill = nullptr;
  decltype(&::cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&::cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&::cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&::cairo_line_to) line_to = nullptr;
  decltype(&::cairo_move_to) move_to = nullptr;
  decltype(&::cairo_new_sub_path) new_sub_path = nullptr;
  decltype(&::cairo_paint) paint = nullptr;
  decltype(&::cairo_rectangle) rectangle = nullptr;
  decltype(&::cairo_restore) restore = nullptr;
  decltype(&::cairo_rotate) rotate = nullptr;
  decltype(&::cairo_save) save = nullptr;
  decltype(&::cairo_select_font_face) select_font_face = nullptr;
  decltype(&::cairo_set_antialias) set_antialias = nullptr;
  decltype(&::cairo_set_font_size) set_font_size = nullptr;
  decltype(&::cairo_set_line_join) set_line_join = nullptr;
  decltype(&::cairo_set_line_width) set_line_width = nullptr;
  decltype(&::cairo_set_source_rgb) set_source_rgb = nullptr;
  decltype(&::cairo_show_text) show_text = nullptr;
  decltype(&::cairo_status) status = nullptr;
  decltype(&::cairo_status_to_string) status_to_string = nullptr;
  decltype(&::cairo_stroke) stroke = nullptr;
  decltype(&::cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&::cairo_surface_finish) surface_finish = nullptr;
  decltype(&::cairo_surface_flush) surface_flush = nullptr;
  decltype(&::cairo_surface_status) surface_status = nullptr;
  decltype(&::cairo_svg_surface_create_for_stream) svg_surface_create_for_stream =
      nullptr;
  // From cairo 1.16 on; without it an SVG is sized in points.
  decltype(&::cairo_svg_surface_set_document_unit) svg_surface_set_document_unit =
      nullptr;
  decltype(&::cairo_text_extents) text_extents = nullptr;
  decltype(&::cairo_translate) translate = nullptr;

  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> handle;
};

// Loads cairo into `cairo`; fails with why it cannot be loaded.
Status load_cairo(CairoLibrary& cairo);

// The source colour 0xRRGGBB.
inline void set_colour(const CairoLibrary& cairo, cairo_t* cr, unsigned rgb) {
  cairo.set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                       (rgb & 0xff) / 255.0);
}

}  // namespace zrk_tm_temp
