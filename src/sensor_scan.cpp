// Finding sensor names: every name is "T<1..4>MBH", so the search finds,
// 16 or 32 bytes a step, the places where a 'T' has an 'H' four bytes on,
// and only those are compared with the names; a line that names no sensor
// costs a few instructions per block. The line feeds passed on the way are counted in
// the same pass. The processor's widest form is chosen once per process.
#include "sensor_scan.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Byte by byte, for the tail of the bytes and for processors without SIMD.
const char* find_sensor_name_scalar(const char* p, const char* end,
                                    std::size_t& line_feeds) {
  for (; end - p >= static_cast<std::ptrdiff_t>(kNameLength); ++p) {
    if (is_name_at(p)) return p;
    line_feeds += *p == '\n';
  }
  for (; p < end; ++p) line_feeds += *p == '\n';
  return end;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) std::size_t sum_byte_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

__attribute__((target("avx2"))) __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 32 bytes a step where the processor has AVX2.
__attribute__((target("avx2"))) const char* find_sensor_name_avx2(
    const char* p, const char* end, std::size_t& line_feeds) {
  const __m256i t = _mm256_set1_epi8('T');
  const __m256i h = _mm256_set1_epi8('H');
  const __m256i feed = _mm256_set1_epi8('\n');
  // Line feeds are tallied per byte lane and summed before a lane can
  // overflow.
  __m256i lanes = _mm256_setzero_si256();
  int blocks_in_lanes = 0;
  while (end - p >= 32 + static_cast<std::ptrdiff_t>(kNameLength) - 1) {
    const __m256i here = load32(p);
    // A 'T' with an 'H' four bytes on is rare outside a name: those places
    // alone are looked at byte by byte.
    auto found = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(here, t), _mm256_cmpeq_epi8(load32(p + 4), h))));
    const __m256i is_feed = _mm256_cmpeq_epi8(here, feed);
    for (; found != 0; found &= found - 1) {
      const int at = std::countr_zero(found);
      if (!is_name_at(p + at)) continue;
      const auto feeds_here = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_feed));
      line_feeds += sum_byte_lanes(lanes) +
                    static_cast<std::size_t>(
                        std::popcount(feeds_here & ((std::uint32_t{1} << at) - 1)));
      return p + at;
    }
    lanes = _mm256_sub_epi8(lanes, is_feed);
    if (++blocks_in_lanes == 255) {
      line_feeds += sum_byte_lanes(lanes);
      lanes = _mm256_setzero_si256();
      blocks_in_lanes = 0;
    }
    p += 32;
  }
  line_feeds += sum_byte_lanes(lanes);
  return find_sensor_name_scalar(p, end, line_feeds);
}
#endif

#ifdef __SSE2__
__m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 bytes a step: every x86-64 has SSE2.
const char* find_sensor_name_sse2(const char* p, const char* end,
                                  std::size_t& line_feeds) {
  const __m128i t = _mm_set1_epi8('T');
  const __m128i h = _mm_set1_epi8('H');
  const __m128i feed = _mm_set1_epi8('\n');
  // Line feeds are tallied per byte lane (each match subtracts -1) and
  // summed before a lane can overflow.
  __m128i lanes = _mm_setzero_si128();
  int blocks_in_lanes = 0;
  const auto flush = [&] {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    line_feeds +=
        static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
        static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    lanes = _mm_setzero_si128();
    blocks_in_lanes = 0;
  };
  while (end - p >= 16 + static_cast<std::ptrdiff_t>(kNameLength) - 1) {
    const __m128i here = load16(p);
    auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, t), _mm_cmpeq_epi8(load16(p + 4), h))));
    const __m128i is_feed = _mm_cmpeq_epi8(here, feed);
    for (; found != 0; found &= found - 1) {
      const int at = std::countr_zero(found);
      if (!is_name_at(p + at)) continue;
      const auto feeds_here = static_cast<unsigned>(_mm_movemask_epi8(is_feed));
      flush();
      line_feeds +=
          static_cast<std::size_t>(std::popcount(feeds_here & ((1u << at) - 1)));
      return p + at;
    }
    lanes = _mm_sub_epi8(lanes, is_feed);
    if (++blocks_in_lanes == 255) flush();
    p += 16;
  }
  flush();
  return find_sensor_name_scalar(p, end, line_feeds);
}
#endif

// Widest first.
constexpr std::array kVariants = {
#if defined(__x86_64__) && defined(__GNUC__)
    SensorNameSearchVariant{"avx2", find_sensor_name_avx2, false},
#endif
#ifdef __SSE2__
    SensorNameSearchVariant{"sse2", find_sensor_name_sse2, true},
#endif
    SensorNameSearchVariant{"scalar", find_sensor_name_scalar, true},
};

std::array<SensorNameSearchVariant, kVariants.size()> detect_variants() {
  auto variants = kVariants;
#if defined(__x86_64__) && defined(__GNUC__)
  for (SensorNameSearchVariant& variant : variants) {
    if (std::string_view(variant.name) == "avx2")
      variant.supported = __builtin_cpu_supports("avx2");
  }
#endif
  return variants;
}

SensorNameSearch widest_search() {
  for (const SensorNameSearchVariant& variant : sensor_name_search_variants()) {
    if (variant.supported) return variant.search;
  }
  return find_sensor_name_scalar;
}

}  // namespace

std::span<const SensorNameSearchVariant> sensor_name_search_variants() {
  static const auto variants = detect_variants();
  return variants;
}

const char* find_sensor_name(const char* p, const char* end, std::size_t& line_feeds) {
  static const SensorNameSearch search = widest_search();
  return search(p, end, line_feeds);
}

unsigned sensors_in_line(std::string_view line) {
  unsigned found = 0;
  std::size_t feeds = 0;
  const char* const end = line.data() + line.size();
  for (const char* p = find_sensor_name(line.data(), end, feeds); p != end;
       p = find_sensor_name(p + 1, end, feeds)) {
    found |= sensor_bit_of_name(p);
  }
  return found;
}

}  // namespace zrk_tm_temp
