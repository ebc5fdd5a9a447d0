// Loading cairo by its soname and finding its functions.
#include "plot/cairo_library.hpp"

#include <dlfcn.h>

#include <string>

namespace zrk_tm_temp {

namespace {

// Binds the chart's cairo functions at run time: load_cairo opens the shared library, hands its
// handle to the CairoLibrary, then looks up one function pointer after another through find. A
// failed open and a missing required function both come back as an error status, and the pointers
// may be called only after a good one. The struct owns the handle, so the library is closed with
// it.
constexpr char kSoname[] = "libcairo.so.2";

// Function is deduced from the field passed in, so the pointer gets the type cairo's own header
// declares. A name the library does not export leaves the field null and gives false.
template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

void CairoLibrary::Closer::operator()(void* handle) const { ::dlclose(handle); }

Status load_cairo(CairoLibrary& cairo) {
  // Kept mapped once closed: fontconfig, which cairo loads, leaves exit
  // handlers behind.
  void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    // dlerror may return null, which must not be added to a std::string.
    const char* why = ::dlerror();
    return Status::error(std::string("cannot load ") + kSoname + ": " +
                         (why != nullptr ? why : "unknown error"));
  }
  // Owned from here on, so the error return below needs no dlclose of its own.
  cairo.handle.reset(handle);
  CairoLibrary& c = cairo;
  // The chain stops at the first name not found, and the fields after it keep their null.
  const bool found =
      find(handle, "cairo_arc", c.arc) && find(handle, "cairo_clip", c.clip) &&
      find(handle, "cairo_close_path", c.close_path) &&
      find(handle, "cairo_create", c.create) &&
      find(handle, "cairo_destroy", c.destroy) && find(handle, "cairo_fill", c.fill) &&
      find(handle, "cairo_image_surface_create", c.image_surface_create) &&
      find(handle, "cairo_image_surface_get_data", c.image_surface_get_data) &&
      find(handle, "cairo_image_surface_get_stride", c.image_surface_get_stride) &&
      find(handle, "cairo_line_to", c.line_to) &&
      find(handle, "cairo_move_to", c.move_to) &&
      find(handle, "cairo_new_sub_path", c.new_sub_path) &&
      find(handle, "cairo_paint", c.paint) &&
      find(handle, "cairo_rectangle", c.rectangle) &&
      find(handle, "cairo_restore", c.restore) &&
      find(handle, "cairo_rotate", c.rotate) && find(handle, "cairo_save", c.save) &&
      find(handle, "cairo_select_font_face", c.select_font_face) &&
      find(handle, "cairo_set_antialias", c.set_antialias) &&
      find(handle, "cairo_set_font_size", c.set_font_size) &&
      find(handle, "cairo_set_line_join", c.set_line_join) &&
      find(handle, "cairo_set_line_width", c.set_line_width) &&
      find(handle, "cairo_set_source_rgb", c.set_source_rgb) &&
      find(handle, "cairo_show_text", c.show_text) &&
      find(handle, "cairo_status", c.status) &&
      find(handle, "cairo_status_to_string", c.status_to_string) &&
      find(handle, "cairo_stroke", c.stroke) &&
      find(handle, "cairo_surface_destroy", c.surface_destroy) &&
      find(handle, "cairo_surface_finish", c.surface_finish) &&
      find(handle, "cairo_surface_flush", c.surface_flush) &&
      find(handle, "cairo_surface_status", c.surface_status) &&
      find(handle, "cairo_svg_surface_create_for_stream",
           c.svg_surface_create_for_stream) &&
      find(handle, "cairo_text_extents", c.text_extents) &&
      find(handle, "cairo_translate", c.translate);
  if (!found)
    return Status::error(std::string(kSoname) + " lacks a function the chart uses");
  // The result is dropped on purpose: an older cairo still loads, so callers must test this one
  // pointer for null before using it.
  find(handle, "cairo_svg_surface_set_document_unit", c.svg_surface_set_document_unit);
  return Status();
}

}  // namespace zrk_tm_temp
