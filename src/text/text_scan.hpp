// Byte-level text of data lines: UTF-8 well-formedness, Unicode White_Space
// and splitting a line into its fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zrk_tm_temp {

// '0' to '9'.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF, no truncated sequence).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` made of whole well-formed
// sequences, when what follows it is the start of a well-formed sequence cut
// by the end of `bytes` (or nothing); kIllFormed when `bytes` holds an
// ill-formed sequence.
inline constexpr std::size_t kIllFormed = static_cast<std::size_t>(-1);
std::size_t utf8_complete_prefix(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Width in bytes of the White_Space character at text[pos], 0 when there is
// none.
std::size_t white_space_width(std::string_view text, std::size_t pos);

// The first fields of a valid UTF-8 line, split on runs of Unicode
// White_Space. Fills `fields` from the front and returns how many it filled:
// fewer than fields.size() only when the line has no more fields.
inline constexpr std::size_t kSensorLineFields = 6;
using LineFields = std::array<std::string_view, kSensorLineFields>;
std::size_t split_fields(std::string_view line, LineFields& fields);

}  // namespace zrk_tm_temp
