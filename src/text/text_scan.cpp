// Byte-level text work on data lines: UTF-8 well-formedness and splitting
// on Unicode White_Space.
#include "text/text_scan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zrk_tm_temp {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// What a lead byte >= 0x80 promises: the sequence length (0 for a byte that
// cannot start one) and the range of the second byte. The ranges follow the
// Unicode table of well-formed byte sequences, which excludes overlong
// forms, surrogates and code points above U+10FFFF.
struct LeadByte {
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
};

LeadByte lead_byte(unsigned b0) {
  LeadByte lead;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    lead.length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    lead.length = 3;
    if (b0 == 0xE0) lead.low = 0xA0;
    if (b0 == 0xED) lead.high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    lead.length = 4;
    if (b0 == 0xF0) lead.low = 0x90;
    if (b0 == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

// How many bytes from p belong to the sequence p starts: all of a
// well-formed one, or its maximal valid prefix (at least 1) otherwise.
std::size_t sequence_prefix(const unsigned char* p, const unsigned char* end,
                            const LeadByte& lead) {
  std::size_t n = 1;
  if (lead.length == 0) return n;
  if (p + n < end && p[n] >= lead.low && p[n] <= lead.high) {
    ++n;
    while (n < lead.length && p + n < end && p[n] >= 0x80 && p[n] <= 0xBF) ++n;
  }
  return n;
}

// Length of the well-formed sequence at p (lead byte >= 0x80), or 0.
std::size_t multibyte_length(const unsigned char* p, const unsigned char* end) {
  const LeadByte lead = lead_byte(p[0]);
  if (lead.length == 0) return 0;
  return sequence_prefix(p, end, lead) == lead.length ? lead.length : 0;
}

// Bytes of the ill-formed sequence at p that become one U+FFFD: its maximal
// subpart.
std::size_t ill_formed_length(const unsigned char* p, const unsigned char* end) {
  return sequence_prefix(p, end, lead_byte(p[0]));
}

// Width of the multi-byte White_Space character at p, or 0.
std::size_t unicode_space_width(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (p[0] == 0xC2) {
    return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  }
  if (left < 3) return 0;
  if (p[0] == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
  if (p[0] == 0xE2) {
    if (p[1] == 0x80) {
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

}  // namespace

std::size_t utf8_complete_prefix(std::string_view bytes) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = begin;
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Telemetry is nearly all ASCII: skip it 32 bytes at a time.
    while (end - p >= 32 &&
           ((load_word(p) | load_word(p + 8) | load_word(p + 16) | load_word(p + 24)) &
            kHighBits) == 0) {
      p += 32;
    }
    const auto* const stop = end - p >= 32 ? p + 32 : end;
    while (p < stop) {
      if (*p < 0x80) {
        ++p;
        continue;
      }
      const std::size_t length = multibyte_length(p, end);
      if (length == 0) {
        // A sequence cut by the end of the bytes may be completed by the
        // bytes that follow them.
        const LeadByte lead = lead_byte(*p);
        const auto left = static_cast<std::size_t>(end - p);
        if (lead.length > left && sequence_prefix(p, end, lead) == left) {
          return static_cast<std::size_t>(p - begin);
        }
        return kIllFormed;
      }
      p += length;
    }
  }
  return bytes.size();
}

bool is_valid_utf8(std::string_view bytes) {
  return utf8_complete_prefix(bytes) == bytes.size();
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Mostly all of it: ASCII goes over as a whole run.
    const auto* const ascii_end =
        std::find_if(p, end, [](unsigned char byte) { return byte >= 0x80; });
    text.append(reinterpret_cast<const char*>(p),
                static_cast<std::size_t>(ascii_end - p));
    p = ascii_end;
    if (p == end) break;
    const std::size_t length = multibyte_length(p, end);
    if (length != 0) {
      text.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      text += "\xEF\xBF\xBD";
      p += ill_formed_length(p, end);
    }
  }
  return text;
}

namespace {

// Byte classes for splitting: plain, ASCII white space, or the first byte of
// a character that may be multi-byte white space.
enum : unsigned char { kPlain = 0, kSpace = 1, kMaybeSpace = 2 };

constexpr std::array<unsigned char, 256> make_byte_classes() {
  std::array<unsigned char, 256> classes{};
  for (unsigned c : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u}) classes[c] = kSpace;
  for (unsigned c : {0xC2u, 0xE1u, 0xE2u, 0xE3u}) classes[c] = kMaybeSpace;
  return classes;
}
constexpr std::array<unsigned char, 256> kByteClass = make_byte_classes();

// Width of the white space at p, or 0 when p starts a field character.
inline std::size_t space_at(const unsigned char* p, const unsigned char* end) {
  const unsigned char cls = kByteClass[*p];
  if (cls == kPlain) return 0;
  if (cls == kSpace) return 1;
  return unicode_space_width(p, end);
}

}  // namespace

std::size_t split_fields(std::string_view line, LineFields& fields) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* const end = p + line.size();
  std::size_t count = 0;
  while (count < fields.size()) {
    std::size_t width;
    while (p < end && (width = space_at(p, end)) != 0) p += width;
    if (p == end) break;
    const auto* const start = p;
    // Continuation bytes are never white space, so stepping byte by byte
    // through a field is safe.
    while (p < end && (kByteClass[*p] == kPlain || space_at(p, end) == 0)) ++p;
    fields[count++] = std::string_view(reinterpret_cast<const char*>(start),
                                       static_cast<std::size_t>(p - start));
  }
  return count;
}

std::size_t white_space_width(std::string_view text, std::size_t pos) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  return pos < text.size() ? space_at(begin + pos, begin + text.size()) : 0;
}

}  // namespace zrk_tm_temp
