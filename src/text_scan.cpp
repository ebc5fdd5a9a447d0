// Byte-level text work on data lines: UTF-8 well-formedness, splitting on
// Unicode White_Space, finding sensor names.
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

// One bit per byte: a word ANDed with this is zero exactly when its eight bytes are all ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// memcpy because p may have any alignment. Byte order does not matter here, since the words are
// only ORed together and tested against a mask that is the same for each byte.
std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Length of the well-formed sequence at p (lead byte >= 0x80), or 0 when it
// is ill-formed or truncated. Second-byte ranges follow the Unicode table of
// well-formed byte sequences, which excludes overlong forms, surrogates and
// code points above U+10FFFF.
std::size_t multibyte_length(const unsigned char* p, const unsigned char* end) {
  const unsigned b0 = p[0];
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // E0 80 80 would spell a value below U+0800 in three bytes, and ED A0 80 would be the
    // surrogate U+D800; narrowing the second byte rejects both.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: it keeps p[1] to p[length - 1] inside the buffer.
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  // Starts at 2 because the second byte has already passed its own, sometimes narrower, range.
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// How many bytes of the ill-formed sequence at p make one maximal subpart,
// each of which becomes one U+FFFD.
std::size_t ill_formed_length(const unsigned char* p, const unsigned char* end) {
  // Meant for a p where multibyte_length gave 0. E2 82 41 gives 2, so the 'A' survives as text; E0
  // 80 gives 1, as 80 is below A0, and the 80 then counts as a sequence of its own.
  const unsigned b0 = p[0];
  std::size_t expected;
  unsigned low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    expected = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    expected = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    expected = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or C0, C1 and F5 to FF, which start no sequence.
    return 1;
  }
  std::size_t n = 1;
  if (p + n < end && p[n] >= low && p[n] <= high) {
    ++n;
    while (n < expected && p + n < end && p[n] >= 0x80 && p[n] <= 0xBF) ++n;
  }
  return n;
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Width of the multi-byte White_Space character at p, or 0.
std::size_t unicode_space_width(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (p[0] == 0xC2) {
    return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  }
  // The remaining candidates are all three bytes long, so p[1] and p[2] can be read from here on.
  if (left < 3) return 0;
  if (p[0] == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
  if (p[0] == 0xE2) {
    if (p[1] == 0x80) {
      // U+2000 to U+200A, U+2028, U+2029 and U+202F.
      return (p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 ||
                     p[2] == 0xAF
                 ? 3
                 : 0;
    }
    return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
  }
  if (p[0] == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
  return 0;
}

// Needs p < end, as it reads p[0] at once.
std::size_t space_width(const unsigned char* p, const unsigned char* end) {
  if (p[0] < 0x80) return is_ascii_space(p[0]) ? 1 : 0;
  return unicode_space_width(p, end);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Telemetry is nearly all ASCII: skip it 32 bytes at a time.
    while (end - p >= 32 && ((load_word(p) | load_word(p + 8) |
                              load_word(p + 16) | load_word(p + 24)) &
                             kHighBits) == 0) {
      p += 32;
    }
    // Bytes are checked singly for one 32-byte stretch, then the outer loop tries the fast skip
    // again. A character may straddle `stop`, so its length is checked against `end` and p can
    // land a little past `stop`.
    const auto* const stop = end - p >= 32 ? p + 32 : end;
    while (p < stop) {
      if (*p < 0x80) {
        ++p;
        continue;
      }
      const std::size_t length = multibyte_length(p, end);
      if (length == 0) return false;
      p += length;
    }
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  // Only a starting size: one bad byte becomes three, so the text can outgrow it.
  text.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      text.push_back(static_cast<char>(*p++));
      continue;
    }
    const std::size_t length = multibyte_length(p, end);
    if (length != 0) {
      text.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      text += "\xEF\xBF\xBD";
      // At least 1, so the loop always advances.
      p += ill_formed_length(p, end);
    }
  }
  return text;
}

// The fields are views into `line` and live no longer than its bytes. Entries from the returned
// count on keep what they held before.
std::size_t split_fields(std::string_view line, LineFields& fields) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(line.data());
  const auto* const end = begin + line.size();
  const auto* p = begin;
  std::size_t count = 0;
  while (count < fields.size()) {
    std::size_t width;
    while (p < end && (width = space_width(p, end)) != 0) p += width;
    // White space at the end of the line makes no empty field.
    if (p == end) break;
    const auto* const start = p;
    // Stepping by single bytes is enough: continuation bytes are 80 to BF, and none of them is
    // tested as the start of a space.
    while (p < end && space_width(p, end) == 0) {
      ++p;
    }
    fields[count++] = std::string_view(reinterpret_cast<const char*>(start),
                                       static_cast<std::size_t>(p - start));
  }
  return count;
}

// Returns the first "MBH" in [p, end), or `end` when there is none.
const char* find_sensor_suffix(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i m = _mm_set1_epi8('M');
  const __m128i b = _mm_set1_epi8('B');
  const __m128i h = _mm_set1_epi8('H');
  // Sixteen start positions are tested at once, and the load at p + 2 reads up to p[17], hence 18
  // bytes.
  while (end - p >= 18) {
    const auto* at = reinterpret_cast<const __m128i*>(p);
    const __m128i is_m = _mm_cmpeq_epi8(_mm_loadu_si128(at), m);
    const __m128i is_b = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), b);
    const __m128i is_h = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), h);
    // Bit i is set when "MBH" starts at p + i. A mask of 0x48 has bits 3 and 6, and the lowest
    // gives p + 3.
    const int mask =
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(is_m, is_b), is_h));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    // By 16, not 18: the starts at p + 16 and p + 17 have not been tested yet.
    p += 16;
  }
#endif
  // Takes the tail the wide loop leaves, or the whole range without SSE2.
  for (; end - p >= 3; ++p) {
    if (p[0] == 'M' && p[1] == 'B' && p[2] == 'H') return p;
  }
  return end;
}

// Bit n - 1 stands for "T<n>MBH": a line with T1MBH and T3MBH gives 1 | 4 = 5. Repeats set the
// same bit again, and no name gives 0.
unsigned sensors_in_line(std::string_view line) {
  // Every sensor name is "T<1..4>MBH": find each "MBH" and look two bytes
  // back, which gives the same answer as four substring searches.
  unsigned found = 0;
  // From 2, so that at - 2 stays inside the line; an earlier "MBH" has no room for both bytes
  // before it. On a shorter line find returns npos.
  std::size_t at = line.find("MBH", 2);
  while (at != std::string_view::npos) {
    if (line[at - 2] == 'T' && line[at - 1] >= '1' && line[at - 1] <= '4') {
      found |= 1u << (line[at - 1] - '1');
    }
    at = line.find("MBH", at + 1);
  }
  return found;
}

}  // namespace zrk_tm_temp
