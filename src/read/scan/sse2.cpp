// The SSE2 form of the scans, 16 bytes a step: every x86-64 processor has
// it, so it is compiled for the whole build's target, without a check.
#include "read/scan/form_parts.hpp"
#include "read/scan/scan.hpp"

#if defined(__SSE2__) && !defined(VARNOK_NO_SIMD)

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace zrk_tm_temp::scan_parts {

namespace {

__m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The places of [p, p + 16) where a 'T' has an 'H' four bytes on, which is
// rare outside a name; only those are compared with the names.
template <typename Names>
const char* find_sensor_name_sse2(const char* p, const char* end, Names names) {
  const __m128i t = _mm_set1_epi8('T');
  const __m128i h = _mm_set1_epi8('H');
  while (end - p >= 16 + static_cast<std::ptrdiff_t>(kNameLength) - 1) {
    auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(load16(p), t), _mm_cmpeq_epi8(load16(p + 4), h))));
    for (; found != 0; found &= found - 1) {
      const int at = std::countr_zero(found);
      if (is_name_middle_at(p + at) && names.takes(p + at)) return p + at;
    }
    p += 16;
  }
  return find_sensor_name_scalar(p, end, names);
}

// 64 bytes a step: four loads whose high bits are tested together; the line
// feeds are counted in byte lanes, summed before one can pass 255.
const char* ascii_line_feeds_sse2(const char* p, const char* end,
                                  std::size_t& line_feeds) {
  const __m128i feed = _mm_set1_epi8('\n');
  __m128i lanes = _mm_setzero_si128();
  int steps_in_lanes = 0;
  const auto flush = [&] {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    line_feeds +=
        static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
        static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    lanes = _mm_setzero_si128();
    steps_in_lanes = 0;
  };
  while (end - p >= 64) {
    const __m128i a = load16(p), b = load16(p + 16), c = load16(p + 32),
                  d = load16(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0)
      break;
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, feed));
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, feed));
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(c, feed));
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(d, feed));
    if (++steps_in_lanes == 63) flush();
    p += 64;
  }
  flush();
  return ascii_line_feeds_scalar(p, end, line_feeds);
}

// The same without the count.
const char* ascii_end_sse2(const char* p, const char* end) {
  for (; end - p >= 64; p += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load16(p), load16(p + 16)),
                                     _mm_or_si128(load16(p + 32), load16(p + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return ascii_end_scalar(p, end);
}

// The window 16 bytes a step.
WindowBits classify_window_sse2(const char* p) {
  WindowBits bits;
  for (std::size_t block = 0; block < kWindow / 16; ++block) {
    const __m128i v = load16(p + 16 * block);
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
}

const char* find_any_name_sse2(const char* p, const char* end) {
  return find_sensor_name_sse2(p, end, AnyName{});
}

struct Sse2Form {
  template <typename Names>
  static const char* find_name(const char* p, const char* end, Names names) {
    return find_sensor_name_sse2(p, end, names);
  }
  static bool fields(const char* line, std::size_t size, UsualFields& fields) {
    return usual_fields_of_window(classify_window_sse2(line), size, fields);
  }
  static unsigned same_prefix(const char* instant, const UsualLineMemo& memo) {
    return same_instant_prefix(instant, memo);
  }
};

}  // namespace

const ScanForm* sse2_form() {
  static constexpr ScanForm kForm{"sse2",
                                  find_any_name_sse2,
                                  ascii_line_feeds_sse2,
                                  ascii_end_sse2,
                                  classify_window_sse2,
                                  Sse2Form::fields,
                                  read_usual_line_with<Sse2Form>,
                                  read_usual_lines_with<Sse2Form>,
                                  true};
  return &kForm;
}

}  // namespace zrk_tm_temp::scan_parts

#else

namespace zrk_tm_temp::scan_parts {

const ScanForm* sse2_form() { return nullptr; }

}  // namespace zrk_tm_temp::scan_parts

#endif
