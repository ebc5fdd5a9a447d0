// A line longer than the read buffer, held in what its reading can need
// while it grows: fields 2, 5 and 6 whole, each other field of the first
// six as one byte, nothing after the sixth. A line of any length that names
// no sensor, or whose long part lies past its sixth field, so costs no more
// than the buffer.
#pragma once

#include <cstddef>

namespace zrk_tm_temp {

// How far a line is folded: its first `folded` bytes are in folded form,
// and they end in the `fields`-th field (at most 7, for "past the sixth"),
// within it when `in_field`.
struct LineFolding {
  std::size_t folded = 0;
  std::size_t fields = 0;
  bool in_field = false;
};

// Folds the bytes [folding.folded, keep_from) of the line in `line`, which
// are whole UTF-8 characters, in place, and moves the bytes [keep_from,
// length) behind them unchanged; returns the line's new length. The folded
// line splits into the same fields 2, 5 and 6, and into as many fields up
// to six, as the line did; a field kept as one byte holds "x". What the
// line names is not kept: the caller has searched the folded bytes before.
std::size_t fold_line(char* line, std::size_t keep_from, std::size_t length,
                      LineFolding& folding);

}  // namespace zrk_tm_temp
