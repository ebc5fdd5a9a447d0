// The AVX2 form of the scans, 32 bytes a load, with BMI and BMI2 for the
// field bounds. It is compiled for those instructions function by function
// and used only where the dispatch finds all three.
#include "read/scan/form_parts.hpp"
#include "read/scan/scan.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(VARNOK_NO_SIMD)

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

// Every function of this file may use the three instruction sets.
#define VARNOK_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace zrk_tm_temp::scan_parts {

namespace {

VARNOK_AVX2 __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The places of [p, p + 32) where a 'T' has an 'H' four bytes on, which is
// rare outside a name, as the bytes of a vector.
VARNOK_AVX2 __m256i name_candidates(const char* p) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(load32(p), _mm256_set1_epi8('T')),
                          _mm256_cmpeq_epi8(load32(p + 4), _mm256_set1_epi8('H')));
}

// 64 bytes a step, tested together; only the candidates are looked at byte
// by byte.
template <typename Names>
VARNOK_AVX2 inline const char* find_name_avx2(const char* p, const char* end,
                                              Names names) {
  // Steps while a whole name past the block is readable: up to `last`, as
  // an address, which no buffer ends too early in memory to have.
  constexpr std::uintptr_t kStep = 64 + kNameLength - 1;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - kStep;
  for (; reinterpret_cast<std::uintptr_t>(p) <= last; p += 64) {
    const __m256i low = name_candidates(p), high = name_candidates(p + 32);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    const std::uint64_t found =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    for (std::uint64_t left = found; left != 0; left &= left - 1) {
      const int at = std::countr_zero(left);
      if (is_name_middle_at(p + at) && names.takes(p + at)) return p + at;
    }
  }
  return find_sensor_name_scalar(p, end, names);
}

// White space of 32 bytes: ' ', or '\t' to '\r', the bytes 9 to 13. A byte
// is white space when the table, looked up by its low four bits, gives the
// byte itself; the table's other entries have their high bit set, which no
// byte it is compared with has, since a byte from 0x80 up looks up 0.
VARNOK_AVX2 std::uint32_t space_of(__m256i v) {
  const __m256i spaces =
      _mm256_setr_epi8(' ', -127, -126, -125, -124, -123, -122, -121, -120, '\t', '\n',
                       '\v', '\f', '\r', -114, -113, ' ', -127, -126, -125, -124, -123,
                       -122, -121, -120, '\t', '\n', '\v', '\f', '\r', -114, -113);
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(spaces, v), v)));
}

VARNOK_AVX2 inline std::uint64_t bits_of(__m256i low_half, __m256i high_half) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low_half)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high_half))} << 32;
}

VARNOK_AVX2 inline WindowBits classify_window_avx2(const char* p) {
  const __m256i a = load32(p), b = load32(p + 32);
  const __m256i feed = _mm256_set1_epi8('\n');
  return WindowBits{space_of(a) | std::uint64_t{space_of(b)} << 32, bits_of(a, b),
                    bits_of(_mm256_cmpeq_epi8(a, feed), _mm256_cmpeq_epi8(b, feed))};
}

// The n-th bound (from 0) is one deposit of a single bit into the bounds;
// 64 when there are fewer.
VARNOK_AVX2 unsigned nth_bound(std::uint64_t bounds, unsigned n) {
  return static_cast<unsigned>(
      std::countr_zero(_pdep_u64(std::uint64_t{1} << n, bounds)));
}

// usual_fields_of_window with a deposit for each bound it needs.
VARNOK_AVX2 inline bool fields_avx2(const char* line, std::size_t size,
                                    UsualFields& fields) {
  const WindowBits bits = classify_window_avx2(line);
  std::uint64_t space = bits.space;
  if (!ascii_line_window(space, bits.high, bits.feed, size, fields)) return false;
  const std::uint64_t before = (space << 1) | 1;
  const std::uint64_t starts = ~space & before;
  const std::uint64_t ends = space & ~before;
  fields.time_end = nth_bound(ends, 5);
  if (fields.time_end >= kWindow) return false;
  fields.temperature = nth_bound(starts, 1), fields.temperature_end = nth_bound(ends, 1);
  fields.date = nth_bound(starts, 4), fields.date_end = nth_bound(ends, 4);
  fields.time = nth_bound(starts, 5);
  return true;
}

// same_instant_prefix in one compare of 32 bytes.
VARNOK_AVX2 inline unsigned same_instant_prefix_avx2(const char* instant,
                                                     const UsualLineMemo& memo) {
  static_assert(UsualLineMemo::kInstantCapacity == 32);
  const auto same = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
      load32(instant),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(memo.instant)))));
  return static_cast<unsigned>(std::countr_one(same));
}

struct Avx2Form {
  template <typename Names>
  VARNOK_AVX2 static const char* find_name(const char* p, const char* end, Names names) {
    return find_name_avx2(p, end, names);
  }
  VARNOK_AVX2 static bool fields(const char* line, std::size_t size,
                                 UsualFields& fields) {
    return fields_avx2(line, size, fields);
  }
  VARNOK_AVX2 static unsigned same_prefix(const char* instant,
                                          const UsualLineMemo& memo) {
    return same_instant_prefix_avx2(instant, memo);
  }
};

VARNOK_AVX2 std::size_t sum_byte_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

// `lanes` less a step's line feeds: one more in each lane for each of its
// eight vectors that has one there.
VARNOK_AVX2 inline __m256i add_line_feeds(__m256i lanes, const __m256i (&v)[8],
                                          __m256i feed) {
  for (int i = 0; i < 8; ++i)
    lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v[i], feed));
  return lanes;
}

// The line feeds of the steps of 256 bytes from `p` to `until`, at most 30,
// each tested for high bytes first: true, with `p` at the step, when one
// holds any.
[[gnu::always_inline]] VARNOK_AVX2 inline bool tested_line_feeds(
    const char*& p, const char* until, __m256i feed, std::size_t& line_feeds) {
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i lanes = _mm256_setzero_si256();
  bool found = false;
  for (; p != until; p += 256) {
    __m256i v[8];
    for (std::ptrdiff_t i = 0; i < 8; ++i) v[i] = load32(p + 32 * i);
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3])),
        _mm256_or_si256(_mm256_or_si256(v[4], v[5]), _mm256_or_si256(v[6], v[7])));
    if (!_mm256_testz_si256(any, high)) {
      found = true;
      break;
    }
    lanes = add_line_feeds(lanes, v, feed);
  }
  line_feeds += sum_byte_lanes(lanes);
  return found;
}

// 256 bytes a step. The first eight steps are tested one by one: where high
// bytes come often, the scan mostly ends among them. Then rounds of at most
// 30 steps (each adds at most 8 to a byte lane, and the lanes are summed at
// a round's end, before one can pass 255) are tested once, at their end; a
// round that holds a high byte is counted again 32 bytes a step.
VARNOK_AVX2 const char* ascii_line_feeds_avx2(const char* p, const char* end,
                                              std::size_t& line_feeds) {
  const __m256i feed = _mm256_set1_epi8('\n');
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  constexpr std::ptrdiff_t kFirstSteps = 8;
  constexpr std::ptrdiff_t kRoundSteps = 30;
  const bool high_found = tested_line_feeds(
      p, p + 256 * std::min(kFirstSteps, (end - p) / 256), feed, line_feeds);
  while (!high_found && end - p >= 256) {
    const char* const round_end = p + 256 * std::min(kRoundSteps, (end - p) / 256);
    __m256i lanes = _mm256_setzero_si256();
    __m256i any = _mm256_setzero_si256();
    for (const char* q = p; q != round_end; q += 256) {
      __m256i v[8];
      for (std::ptrdiff_t i = 0; i < 8; ++i) {
        v[i] = load32(q + 32 * i);
        any = _mm256_or_si256(any, v[i]);
      }
      lanes = add_line_feeds(lanes, v, feed);
    }
    if (!_mm256_testz_si256(any, high)) break;
    line_feeds += sum_byte_lanes(lanes);
    p = round_end;
  }
  // Then 32 bytes a step, at most one to a lane each, up to the first high
  // byte or the last whole block: at most a round's 240 steps.
  __m256i lanes = _mm256_setzero_si256();
  for (; end - p >= 32; p += 32) {
    const __m256i v = load32(p);
    if (_mm256_movemask_epi8(v) != 0) break;
    lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, feed));
  }
  line_feeds += sum_byte_lanes(lanes);
  return ascii_line_feeds_scalar(p, end, line_feeds);
}

// The same without the count: 256 bytes a step, then 32.
VARNOK_AVX2 const char* ascii_end_avx2(const char* p, const char* end) {
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  if (end - p >= 256) {
    for (const char* const last = end - 256; p <= last; p += 256) {
      const __m256i any = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(load32(p), load32(p + 32)),
                          _mm256_or_si256(load32(p + 64), load32(p + 96))),
          _mm256_or_si256(_mm256_or_si256(load32(p + 128), load32(p + 160)),
                          _mm256_or_si256(load32(p + 192), load32(p + 224))));
      if (!_mm256_testz_si256(any, high)) break;
    }
  }
  for (; end - p >= 32; p += 32) {
    if (_mm256_movemask_epi8(load32(p)) != 0) break;
  }
  return ascii_end_scalar(p, end);
}

// The form's entries: flattened, so that the parts are inlined into them.
#define VARNOK_AVX2_ENTRY __attribute__((target("avx2,bmi,bmi2"), flatten))

VARNOK_AVX2_ENTRY const char* find_sensor_name_avx2(const char* p, const char* end) {
  return Avx2Form::find_name(p, end, AnyName{});
}
VARNOK_AVX2_ENTRY WindowBits classify_window_entry(const char* p) {
  return classify_window_avx2(p);
}
VARNOK_AVX2_ENTRY bool usual_fields_avx2(const char* line, std::size_t size,
                                         UsualFields& fields) {
  return Avx2Form::fields(line, size, fields);
}
VARNOK_AVX2_ENTRY bool read_usual_line_avx2(const char* line, std::size_t size,
                                            UsualLineMemo& memo, UsualFields& fields,
                                            UsualReading& reading) {
  return read_usual_line_with<Avx2Form>(line, size, memo, fields, reading);
}
// The loops apart, each flattened by itself: together in one function
// they would share its registers.
VARNOK_AVX2_ENTRY UsualLines read_all_usual_lines_avx2(const char* line_begin,
                                                       const char* hit, const char* end,
                                                       UsualLineMemo& memo,
                                                       RunTails& tails) {
  return read_all_usual_lines_of<Avx2Form>(line_begin, hit, end, memo, tails);
}
VARNOK_AVX2_ENTRY UsualLines read_wanted_usual_lines_avx2(
    const char* line_begin, const char* hit, const char* end, UsualLineMemo& memo,
    RunTails& tails, const ReadingFilter& filter) {
  return read_kept_usual_lines_of<Avx2Form>(line_begin, hit, end, memo, tails, filter,
                                            WantedName{filter.sensors});
}
VARNOK_AVX2_ENTRY UsualLines read_timely_usual_lines_avx2(
    const char* line_begin, const char* hit, const char* end, UsualLineMemo& memo,
    RunTails& tails, const ReadingFilter& filter) {
  return read_kept_usual_lines_of<Avx2Form>(line_begin, hit, end, memo, tails, filter,
                                            AnyName{});
}
UsualLines read_usual_lines_avx2(const char* line_begin, const char* hit, const char* end,
                                 UsualLineMemo& memo, RunTails& tails,
                                 const ReadingFilter& filter) {
  if (!filter.keeps_every_sensor())
    return read_wanted_usual_lines_avx2(line_begin, hit, end, memo, tails, filter);
  if (!filter.keeps_every_instant())
    return read_timely_usual_lines_avx2(line_begin, hit, end, memo, tails, filter);
  return read_all_usual_lines_avx2(line_begin, hit, end, memo, tails);
}

}  // namespace

const ScanForm* avx2_form() {
  static constexpr ScanForm kForm{"avx2",
                                  find_sensor_name_avx2,
                                  ascii_line_feeds_avx2,
                                  ascii_end_avx2,
                                  classify_window_entry,
                                  usual_fields_avx2,
                                  read_usual_line_avx2,
                                  read_usual_lines_avx2,
                                  false};
  return &kForm;
}

}  // namespace zrk_tm_temp::scan_parts

#else

namespace zrk_tm_temp::scan_parts {

const ScanForm* avx2_form() { return nullptr; }

}  // namespace zrk_tm_temp::scan_parts

#endif
