// Finding sensor names: every name is "T<1..4>MBH", so the search finds,
// 16 or 32 bytes a step, the places where a 'T' has an 'H' four bytes on,
// and only those are compared with the names; a line that names no sensor
// costs a few instructions per block. The ASCII scan tests 64 or 128 bytes
// at once for bytes from 0x80 up and counts the line feeds among them. The
// processor's widest form of both is chosen once per process.
#include "sensor_scan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "text_window.hpp"
#include "vocabulary.hpp"

namespace zrk_tm_temp {

namespace {

// The search below is written for these names; a change to tm_idx must
// change it too.
constexpr std::size_t kNameLength = 5;
constexpr bool names_are_t_digit_mbh() {
  for (std::size_t i = 0; i < tm_idx.size(); ++i) {
    const std::string_view name = tm_idx[i];
    if (name.size() != kNameLength || name[0] != 'T' ||
        name[1] != static_cast<char>('1' + i) || name.substr(2) != "MBH") {
      return false;
    }
  }
  return true;
}
static_assert(tm_idx.size() == 4 && names_are_t_digit_mbh(),
              "the sensor scan expects the names T1MBH, T2MBH, T3MBH, T4MBH");

bool is_name_at(const char* p) {
  return p[0] == 'T' && p[1] >= '1' && p[1] <= '4' && p[2] == 'M' && p[3] == 'B' &&
         p[4] == 'H';
}

// The rest of a name whose 'T' and 'H' the vector search matched: a digit
// 1 to 4, then "MB".
inline bool is_name_middle_at(const char* p) {
  return static_cast<unsigned char>(p[1] - '1') < 4 && p[2] == 'M' && p[3] == 'B';
}

// Byte by byte, for the tail of the bytes and for processors without SIMD.
const char* find_sensor_name_scalar(const char* p, const char* end) {
  for (; end - p >= static_cast<std::ptrdiff_t>(kNameLength); ++p) {
    if (is_name_at(p)) return p;
  }
  return end;
}

// Eight bytes a step: the bytes before the first word with a byte from 0x80
// up, and their line feeds.
const char* ascii_line_feeds_scalar(const char* p, const char* end,
                                    std::size_t& line_feeds) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & (0x80 * kOnes)) != 0) break;
    // ASCII bytes: a byte is 0 after the xor exactly where it was '\n'.
    const std::uint64_t x = word ^ ('\n' * kOnes);
    line_feeds += static_cast<std::size_t>(
        std::popcount(~(((x & (0x7F * kOnes)) + 0x7F * kOnes) | x) & (0x80 * kOnes)));
  }
  for (; p < end && static_cast<unsigned char>(*p) < 0x80; ++p) line_feeds += *p == '\n';
  return p;
}

// The line at the window's start ends at its first line feed or after
// `size` bytes; the window is usable when the line's bytes in it are ASCII.
// Bytes past the line then count as white space in `space`.
bool ascii_line_window(std::uint64_t& space, std::uint64_t high, std::uint64_t feed,
                       std::size_t size, UsualFields& fields) {
  const auto to_feed = static_cast<std::size_t>(std::countr_zero(feed));  // 64: none
  std::size_t line = to_feed;
  fields.line_end_known = true;
  // Mostly the line feed is in the window and before the end.
  if (feed == 0 || to_feed >= size) [[unlikely]] {
    line = std::min(to_feed, size);
    fields.line_end_known = to_feed < 64 || size <= 64;
    if (line >= 64) {
      fields.line_end = 64;
      return high == 0;
    }
  }
  fields.line_end = static_cast<unsigned>(line);
  const std::uint64_t past_end = ~std::uint64_t{0} << line;
  space |= past_end;
  high &= ~past_end;
  return high == 0;
}

// Fields start where a clear bit of `space` follows a set one and end where
// a set bit follows a clear one. The bounds of fields 2, 5 and 6 are taken
// in turn, the others dropped.
bool fields_of_window(const WindowBits& bits, std::size_t size, UsualFields& fields) {
  std::uint64_t space = bits.space;
  if (!ascii_line_window(space, bits.high, bits.feed, size, fields)) return false;
  const std::uint64_t before = (space << 1) | 1;  // bit i: byte i - 1 is space
  std::uint64_t starts = ~space & before;
  std::uint64_t ends = space & ~before;
  const auto next = [](std::uint64_t& bounds) {
    const auto at = static_cast<unsigned>(std::countr_zero(bounds));
    bounds &= bounds - 1;
    return at;
  };
  const auto skip = [](std::uint64_t& bounds) { bounds &= bounds - 1; };
  skip(starts), skip(ends);
  fields.temperature = next(starts), fields.temperature_end = next(ends);
  skip(starts), skip(ends), skip(starts), skip(ends);
  fields.date = next(starts), fields.date_end = next(ends);
  fields.time = next(starts), fields.time_end = next(ends);
  return fields.time_end < 64;
}

// Each form of the scans is a set of three: the name search, the field
// finder and the compare of a line's instant with the memo's. The line
// readers below are written once over them, and every part is inlined into
// each form's readers: a usual line costs no call.
struct ScalarForm {
  static const char* find_name(const char* p, const char* end) {
    return find_sensor_name_scalar(p, end);
  }
  static bool fields(const char* line, std::size_t size, UsualFields& fields) {
    return fields_of_window(classify_window_scalar(line), size, fields);
  }
  static unsigned same_prefix(const char* instant, const UsualLineMemo& memo) {
    return same_instant_prefix(instant, memo);
  }
};

template <typename Form>
bool read_usual_line_with(const char* line, std::size_t size, UsualLineMemo& memo,
                          UsualFields& fields, UsualReading& reading) {
  if (!Form::fields(line, size, fields)) return false;
  const unsigned same = fields.time_end - fields.date >= kShortestUsualInstant
                            ? Form::same_prefix(line + fields.date, memo)
                            : 0;
  return read_usual_reading(line, fields, same, memo, reading);
}

template <typename Form>
UsualLines read_usual_lines_with(const char* line_begin, const char* hit, const char* end,
                                 UsualLineMemo& memo, std::span<UsualLine> lines) {
  std::size_t count = 0;
  while (hit != end && count != lines.size()) {
    const char* const start = line_start(line_begin, hit);
    UsualFields fields;
    UsualLine& line = lines[count];
    if (!read_usual_line_with<Form>(start, static_cast<std::size_t>(end - start), memo,
                                    fields, line.reading))
      break;
    // The window mostly holds the line's end too.
    const char* const stop =
        fields.line_end_known ? start + fields.line_end : line_end(start + kWindow, end);
    unsigned sensors = sensor_bit_of_name(hit);
    for (hit = Form::find_name(hit + 1, end); hit < stop;
         hit = Form::find_name(hit + 1, end)) {
      sensors |= sensor_bit_of_name(hit);
    }
    line.sensors = sensors;
    ++count;
    line_begin = stop == end ? end : stop + 1;
  }
  return {line_begin, hit, count};
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The places of [p, p + 32) where a 'T' has an 'H' four bytes on, which is
// rare outside a name.
__attribute__((target("avx2"))) std::uint32_t name_candidates(const char* p) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpeq_epi8(load32(p), _mm256_set1_epi8('T')),
                       _mm256_cmpeq_epi8(load32(p + 4), _mm256_set1_epi8('H')))));
}

// 64 bytes a step where the processor has AVX2; only the candidates are
// looked at byte by byte.
__attribute__((target("avx2"))) inline const char* find_name_avx2(const char* p,
                                                                  const char* end) {
  // Steps while a whole name past the block is readable: up to `last`, as
  // an address, which no buffer ends too early in memory to have.
  constexpr std::uintptr_t kStep = 64 + kNameLength - 1;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - kStep;
  for (; reinterpret_cast<std::uintptr_t>(p) <= last; p += 64) {
    const std::uint64_t found =
        name_candidates(p) | std::uint64_t{name_candidates(p + 32)} << 32;
    for (std::uint64_t left = found; left != 0; left &= left - 1) {
      const int at = std::countr_zero(left);
      if (is_name_middle_at(p + at)) return p + at;
    }
  }
  return find_sensor_name_scalar(p, end);
}

// White space of 32 bytes: ' ', or '\t' to '\r', the bytes 9 to 13. A byte
// is white space when the table, looked up by its low four bits, gives the
// byte itself; the table's other entries have their high bit set, which no
// byte it is compared with has, since a byte from 0x80 up looks up 0.
__attribute__((target("avx2"))) std::uint32_t space_of(__m256i v) {
  const __m256i spaces =
      _mm256_setr_epi8(' ', -127, -126, -125, -124, -123, -122, -121, -120, '\t', '\n',
                       '\v', '\f', '\r', -114, -113, ' ', -127, -126, -125, -124, -123,
                       -122, -121, -120, '\t', '\n', '\v', '\f', '\r', -114, -113);
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(spaces, v), v)));
}

// With BMI2 the n-th bound (from 0) is one deposit of a single bit into the
// bounds; 64 when there are fewer.
__attribute__((target("bmi,bmi2"))) unsigned nth_bound(std::uint64_t bounds, unsigned n) {
  return static_cast<unsigned>(
      std::countr_zero(_pdep_u64(std::uint64_t{1} << n, bounds)));
}

__attribute__((target("avx2,bmi,bmi2"))) inline bool fields_avx2(const char* line,
                                                                 std::size_t size,
                                                                 UsualFields& fields) {
  const __m256i a = load32(line), b = load32(line + 32);
  std::uint64_t space = space_of(a) | std::uint64_t{space_of(b)} << 32;
  const std::uint64_t high =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
      std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
  const __m256i feed = _mm256_set1_epi8('\n');
  const std::uint64_t feeds =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, feed))) |
      std::uint64_t{
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, feed)))}
          << 32;
  if (!ascii_line_window(space, high, feeds, size, fields)) return false;
  const std::uint64_t before = (space << 1) | 1;
  const std::uint64_t starts = ~space & before;
  const std::uint64_t ends = space & ~before;
  fields.time_end = nth_bound(ends, 5);
  if (fields.time_end >= 64) return false;
  fields.temperature = nth_bound(starts, 1), fields.temperature_end = nth_bound(ends, 1);
  fields.date = nth_bound(starts, 4), fields.date_end = nth_bound(ends, 4);
  fields.time = nth_bound(starts, 5);
  return true;
}

// same_instant_prefix in one compare of 32 bytes.
__attribute__((target("avx2"))) inline unsigned same_instant_prefix_avx2(
    const char* instant, const UsualLineMemo& memo) {
  static_assert(UsualLineMemo::kInstantCapacity == 32);
  const auto same = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
      load32(instant),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(memo.instant)))));
  return static_cast<unsigned>(std::countr_one(same));
}

struct Avx2Form {
  __attribute__((target("avx2"))) static const char* find_name(const char* p,
                                                               const char* end) {
    return find_name_avx2(p, end);
  }
  __attribute__((target("avx2,bmi,bmi2"))) static bool fields(const char* line,
                                                              std::size_t size,
                                                              UsualFields& fields) {
    return fields_avx2(line, size, fields);
  }
  __attribute__((target("avx2"))) static unsigned same_prefix(const char* instant,
                                                              const UsualLineMemo& memo) {
    return same_instant_prefix_avx2(instant, memo);
  }
};

// The forms' entries: flattened, so that the parts, which need AVX2, are
// inlined into them.
__attribute__((target("avx2"), flatten)) const char* find_sensor_name_avx2(
    const char* p, const char* end) {
  return Avx2Form::find_name(p, end);
}
__attribute__((target("avx2,bmi,bmi2"), flatten)) bool usual_fields_avx2(
    const char* line, std::size_t size, UsualFields& fields) {
  return Avx2Form::fields(line, size, fields);
}
__attribute__((target("avx2,bmi,bmi2"), flatten)) bool read_usual_line_avx2(
    const char* line, std::size_t size, UsualLineMemo& memo, UsualFields& fields,
    UsualReading& reading) {
  return read_usual_line_with<Avx2Form>(line, size, memo, fields, reading);
}
__attribute__((target("avx2,bmi,bmi2"), flatten)) UsualLines read_usual_lines_avx2(
    const char* line_begin, const char* hit, const char* end, UsualLineMemo& memo,
    std::span<UsualLine> lines) {
  return read_usual_lines_with<Avx2Form>(line_begin, hit, end, memo, lines);
}

__attribute__((target("avx2"))) std::size_t sum_byte_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

// 256 bytes a step: eight loads whose high bits are tested together.
__attribute__((target("avx2"))) const char* ascii_line_feeds_avx2(
    const char* p, const char* end, std::size_t& line_feeds) {
  const __m256i feed = _mm256_set1_epi8('\n');
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  // Each step adds at most 8 to a byte lane; the lanes are summed before
  // one can pass 255, with room for the steps of 32 bytes after.
  __m256i lanes = _mm256_setzero_si256();
  int steps_in_lanes = 0;
  if (end - p >= 256) {
    for (const char* const last = end - 256; p <= last; p += 256) {
      __m256i v[8];
      for (std::ptrdiff_t i = 0; i < 8; ++i) v[i] = load32(p + 32 * i);
      const __m256i any = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3])),
          _mm256_or_si256(_mm256_or_si256(v[4], v[5]), _mm256_or_si256(v[6], v[7])));
      if (!_mm256_testz_si256(any, high)) break;
      for (int i = 0; i < 8; ++i)
        lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v[i], feed));
      if (++steps_in_lanes == 30) {
        line_feeds += sum_byte_lanes(lanes);
        lanes = _mm256_setzero_si256();
        steps_in_lanes = 0;
      }
    }
  }
  // Then 32 bytes a step, at most eight more to a lane, up to the first
  // high byte or the last whole block.
  for (; end - p >= 32; p += 32) {
    const __m256i v = load32(p);
    if (_mm256_movemask_epi8(v) != 0) break;
    lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, feed));
  }
  line_feeds += sum_byte_lanes(lanes);
  return ascii_line_feeds_scalar(p, end, line_feeds);
}
#endif

#ifdef __SSE2__
__m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 bytes a step: every x86-64 has SSE2.
inline const char* find_sensor_name_sse2(const char* p, const char* end) {
  const __m128i t = _mm_set1_epi8('T');
  const __m128i h = _mm_set1_epi8('H');
  while (end - p >= 16 + static_cast<std::ptrdiff_t>(kNameLength) - 1) {
    auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(load16(p), t), _mm_cmpeq_epi8(load16(p + 4), h))));
    for (; found != 0; found &= found - 1) {
      const int at = std::countr_zero(found);
      if (is_name_middle_at(p + at)) return p + at;
    }
    p += 16;
  }
  return find_sensor_name_scalar(p, end);
}

// 64 bytes a step.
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
#endif

#ifdef __SSE2__
struct Sse2Form {
  static const char* find_name(const char* p, const char* end) {
    return find_sensor_name_sse2(p, end);
  }
  static bool fields(const char* line, std::size_t size, UsualFields& fields) {
    return fields_of_window(classify_window(line), size, fields);
  }
  static unsigned same_prefix(const char* instant, const UsualLineMemo& memo) {
    return same_instant_prefix(instant, memo);
  }
};
#endif

// Widest first.
constexpr std::array kVariants = {
#if defined(__x86_64__) && defined(__GNUC__)
    ScanVariant{"avx2", find_sensor_name_avx2, ascii_line_feeds_avx2, usual_fields_avx2,
                read_usual_line_avx2, read_usual_lines_avx2, false},
#endif
#ifdef __SSE2__
    ScanVariant{"sse2", find_sensor_name_sse2, ascii_line_feeds_sse2, Sse2Form::fields,
                read_usual_line_with<Sse2Form>, read_usual_lines_with<Sse2Form>, true},
#endif
    ScanVariant{"scalar", find_sensor_name_scalar, ascii_line_feeds_scalar,
                ScalarForm::fields, read_usual_line_with<ScalarForm>,
                read_usual_lines_with<ScalarForm>, true},
};

std::array<ScanVariant, kVariants.size()> detect_variants() {
  auto variants = kVariants;
#if defined(__x86_64__) && defined(__GNUC__)
  for (ScanVariant& variant : variants) {
    if (std::string_view(variant.name) == "avx2")
      variant.supported =
          __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  }
#endif
  return variants;
}

const ScanVariant& widest_variant() {
  for (const ScanVariant& variant : scan_variants()) {
    if (variant.supported) return variant;
  }
  return scan_variants().back();
}

}  // namespace

std::span<const ScanVariant> scan_variants() {
  static const auto variants = detect_variants();
  return variants;
}

const ScanVariant& widest_scan() {
  static const ScanVariant& widest = widest_variant();
  return widest;
}

unsigned sensors_in_line(std::string_view line) {
  unsigned found = 0;
  const char* const end = line.data() + line.size();
  for (const char* p = find_sensor_name(line.data(), end); p != end;
       p = find_sensor_name(p + 1, end)) {
    found |= sensor_bit_of_name(p);
  }
  return found;
}

}  // namespace zrk_tm_temp
