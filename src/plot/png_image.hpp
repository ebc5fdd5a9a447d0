// A picture drawn in memory written as a PNG file: 8-bit RGB, each row
// filtered by its difference from the row above, deflated fast. cairo's own
// writer chooses filters row by row and compresses harder, which costs
// several times the whole drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.hpp"

namespace zrk_tm_temp {

// Appends to `png` the PNG of `width` x `height` pixels, row after row
// `stride` bytes apart, each pixel a 32-bit word 0x??RRGGBB in the
// machine's order (cairo's RGB24).
Status encode_png(const unsigned char* pixels, int width, int height, int stride,
                  std::string& png);

}  // namespace zrk_tm_temp
