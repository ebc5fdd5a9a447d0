// Finding sensor names: every name is "T<1..4>MBH", so the search looks for
// the shared "MBH" (SIMD, 16 or 32 bytes a step) and checks the two bytes
// before it. The line feeds passed on the way are counted in the same pass.
#include "sensor_scan.hpp"

#include <bit>
#include <cstdint>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

// The search below is written for these names; a change to tm_idx must
// change it too.
constexpr std::string_view kSuffix = "MBH";
constexpr bool names_are_t_digit_suffix() {
  for (std::size_t i = 0; i < tm_idx.size(); ++i) {
    const std::string_view name = tm_idx[i];
    if (name.size() != 5 || name[0] != 'T' || name[1] != static_cast<char>('1' + i) ||
        name.substr(2) != kSuffix) {
      return false;
    }
  }
  return true;
}
static_assert(tm_idx.size() == 4 && names_are_t_digit_suffix(),
              "the sensor scan expects the names T1MBH, T2MBH, T3MBH, T4MBH");

unsigned count_bits(unsigned mask) {
  unsigned count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// The byte-by-byte search, for the tail of the bytes and for processors
// without SIMD.
const char* find_sensor_suffix_tail(const char* p, const char* end,
                                    std::size_t& line_feeds) {
  for (; end - p >= 3; ++p) {
    if (p[0] == kSuffix[0] && p[1] == kSuffix[1] && p[2] == kSuffix[2]) return p;
    line_feeds += *p == '\n';
  }
  for (; p < end; ++p) line_feeds += *p == '\n';
  return end;
}

#if defined(__x86_64__) && defined(__GNUC__)
// 32 bytes a step where the processor has AVX2 (nearly every x86-64 in use);
// the search runs over every byte of every file, so its width shows in the
// whole conversion's time.
__attribute__((target("avx2"))) std::size_t sum_byte_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

__attribute__((target("avx2"))) const char* find_sensor_suffix_avx2(
    const char* p, const char* end, std::size_t& line_feeds) {
  const __m256i m = _mm256_set1_epi8(kSuffix[0]);
  const __m256i b = _mm256_set1_epi8(kSuffix[1]);
  const __m256i h = _mm256_set1_epi8(kSuffix[2]);
  const __m256i feed = _mm256_set1_epi8('\n');
  // Line feeds are tallied per byte lane and summed before a lane can
  // overflow.
  __m256i lanes = _mm256_setzero_si256();
  int blocks_in_lanes = 0;
  while (end - p >= 34) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i is_b =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), b);
    const __m256i is_h =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), h);
    const __m256i is_feed = _mm256_cmpeq_epi8(here, feed);
    const auto found = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(here, m), is_b), is_h)));
    if (found != 0) {
      const int at = std::countr_zero(found);
      const auto feeds_here = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_feed));
      line_feeds +=
          sum_byte_lanes(lanes) + count_bits(feeds_here & ((std::uint32_t{1} << at) - 1));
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
  return find_sensor_suffix_tail(p, end, line_feeds);
}
#endif

const char* find_sensor_suffix_sse2(const char* p, const char* end,
                                    std::size_t& line_feeds) {
#ifdef __SSE2__
  const __m128i m = _mm_set1_epi8(kSuffix[0]);
  const __m128i b = _mm_set1_epi8(kSuffix[1]);
  const __m128i h = _mm_set1_epi8(kSuffix[2]);
  const __m128i feed = _mm_set1_epi8('\n');
  // Line feeds are tallied per byte lane (each match subtracts -1) and
  // summed before a lane can overflow, which needs no popcount instruction.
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
  while (end - p >= 18) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i is_m = _mm_cmpeq_epi8(here, m);
    const __m128i is_b =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), b);
    const __m128i is_h =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), h);
    const __m128i is_feed = _mm_cmpeq_epi8(here, feed);
    const auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(is_m, is_b), is_h)));
    if (found != 0) {
      const int at = std::countr_zero(found);
      const auto feeds_here = static_cast<unsigned>(_mm_movemask_epi8(is_feed));
      flush();
      line_feeds += count_bits(feeds_here & ((1u << at) - 1));
      return p + at;
    }
    lanes = _mm_sub_epi8(lanes, is_feed);
    if (++blocks_in_lanes == 255) flush();
    p += 16;
  }
  flush();
#endif
  return find_sensor_suffix_tail(p, end, line_feeds);
}

}  // namespace

const char* find_sensor_suffix(const char* p, const char* end, std::size_t& line_feeds) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return find_sensor_suffix_avx2(p, end, line_feeds);
#endif
  return find_sensor_suffix_sse2(p, end, line_feeds);
}

int sensor_named_at(const char* suffix, const char* from) {
  if (suffix - from < 2 || suffix[-2] != 'T' || suffix[-1] < '1' || suffix[-1] > '4')
    return -1;
  return suffix[-1] - '1';
}

unsigned sensors_in_line(std::string_view line) {
  // Every sensor name is "T<1..4>MBH": find each "MBH" and look two bytes
  // back, which gives the same answer as four substring searches.
  unsigned found = 0;
  for (std::size_t at = line.find(kSuffix); at != std::string_view::npos;
       at = line.find(kSuffix, at + 1)) {
    const int sensor = sensor_named_at(line.data() + at, line.data());
    if (sensor >= 0) found |= 1u << sensor;
  }
  return found;
}

}  // namespace zrk_tm_temp
