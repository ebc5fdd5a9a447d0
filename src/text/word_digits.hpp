// ASCII digits eight at a time: tests and values of the bytes of a 64-bit
// word, its first byte in the lowest bits, as a little-endian load gives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zrk_tm_temp::word_digits {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kZeros = 0x30 * kOnes;
inline constexpr std::uint64_t kHighBits = 0x80 * kOnes;
inline constexpr std::uint64_t kLowBits = 0x7F * kOnes;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The high bit of every byte of `word` that is zero, and no other bit.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

constexpr bool all_digits(std::uint64_t word) {
  constexpr std::uint64_t kHighNibbles = 0xF0 * kOnes;
  return (word & kHighNibbles) == kZeros && ((word + 6 * kOnes) & kHighNibbles) == kZeros;
}

// The value of eight digits, the first in the lowest byte.
constexpr std::uint32_t eight_digits_value(std::uint64_t word) {
  std::uint64_t v = word - kZeros;
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The `count` (1 to 8) bytes at `p` as the last bytes of a word whose first
// bytes are '0': leading zeros change no value.
inline std::uint64_t right_aligned(const char* p, std::size_t count) {
  const unsigned lead = 8 * static_cast<unsigned>(8 - count);
  return (load_word(p) << lead) | (kZeros & ~(~std::uint64_t{0} << lead));
}

}  // namespace zrk_tm_temp::word_digits
