// Folding a long line: one pass over the bytes not yet folded, writing the
// folded form over them from the front, which never overtakes the reading.
#include "text/line_folding.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::size_t kPastSixth = kSensorLineFields + 1;

// The fields a reading is made of.
constexpr bool kept_whole(std::size_t field) {
  return field == 2 || field == 5 || field == 6;
}

// The bytes that can begin a White_Space character: the ASCII ones and the
// lead bytes of U+0085, U+00A0, U+1680, U+2000 to U+205F and U+3000.
constexpr std::array<bool, 256> kMayBeginSpace = [] {
  std::array<bool, 256> table{};
  for (unsigned byte :
       {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u, 0xC2u, 0xE1u, 0xE2u, 0xE3u}) {
    table[byte] = true;
  }
  return table;
}();

}  // namespace

std::size_t fold_line(char* line, std::size_t keep_from, std::size_t length,
                      LineFolding& folding) {
  const std::string_view text(line, keep_from);
  std::size_t out = folding.folded;
  std::size_t at = folding.folded;
  while (at < keep_from && folding.fields < kPastSixth) {
    const auto byte = static_cast<unsigned char>(line[at]);
    const std::size_t space = kMayBeginSpace[byte] ? white_space_width(text, at) : 0;
    if (space != 0) {
      if (folding.in_field) line[out++] = ' ';
      folding.in_field = false;
      at += space;
      continue;
    }
    if (!folding.in_field) {
      folding.in_field = true;
      if (++folding.fields == kPastSixth) break;
      if (!kept_whole(folding.fields)) line[out++] = 'x';
    }
    if (kept_whole(folding.fields)) {
      line[out++] = line[at++];
    } else {
      // The rest of a field that is kept as one byte.
      while (at < keep_from && !kMayBeginSpace[static_cast<unsigned char>(line[at])])
        ++at;
      if (at < keep_from && white_space_width(text, at) == 0) ++at;
    }
  }
  // Past the sixth field nothing is kept; the field it is in goes on in the
  // bytes moved behind.
  std::memmove(line + out, line + keep_from, length - keep_from);
  folding.folded = out;
  return out + (length - keep_from);
}

}  // namespace zrk_tm_temp
