// The first 64 bytes of a line as bit masks, one bit per byte: sensor lines
// are short, so their fields are found from these two words.
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text_scan.hpp"

namespace zrk_tm_temp {

inline constexpr std::size_t kWindow = 64;
// Lines are split in place in the read buffer, whose padding past the last
// line must hold a whole window.
static_assert(kSplitPadding >= kWindow, "the read buffer's padding holds a window");

struct WindowBits {
  std::uint64_t space = 0;  // ASCII white space: '\t' to '\r' and ' '
  std::uint64_t high = 0;   // bytes from 0x80 up
  std::uint64_t feed = 0;   // line feeds
};

// The 64 bytes at `p`, which must be readable, a byte at a time.
inline WindowBits classify_window_scalar(const char* p) {
  WindowBits bits;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    bits.space |= std::uint64_t{c == ' ' || (c >= '\t' && c <= '\r')} << i;
    bits.high |= std::uint64_t{c >= 0x80} << i;
    bits.feed |= std::uint64_t{c == '\n'} << i;
  }
  return bits;
}

// The same 16 bytes a step where the processor has SSE2.
inline WindowBits classify_window(const char* p) {
#ifndef __SSE2__
  return classify_window_scalar(p);
#else
  WindowBits bits;
  for (std::size_t block = 0; block < kWindow / 16; ++block) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * block));
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    // '\t' to '\r' are the bytes 9 to 13: below 14 after adding 128 - 9,
    // as signed bytes.
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - 9)));
    const __m128i control =
        _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 5)));
    const auto shift = 16 * block;
    bits.space |= static_cast<std::uint64_t>(static_cast<unsigned>(
                      _mm_movemask_epi8(_mm_or_si128(blank, control))))
                  << shift;
    bits.high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)))
                 << shift;
    bits.feed |= static_cast<std::uint64_t>(static_cast<unsigned>(
                     _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))))
                 << shift;
  }
  return bits;
#endif
}

}  // namespace zrk_tm_temp
