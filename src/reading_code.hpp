// A reading as a job stores it: 16 bytes, of which 32 bits say how its date
// and time texts were written, so that they can be rebuilt from the
// timestamp byte for byte. Texts of another shape are kept beside the
// readings instead (reading_store.hpp), and the code then says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zrk_tm_temp {

struct StoredReading {
  std::int64_t timestamp;  // whole seconds since 1970-01-01 00:00:00 UTC
  float temp;
  std::uint32_t text;  // a text code, or kStoredTexts and where the texts are
};
static_assert(sizeof(StoredReading) == 16);

// Set in `text` when the date and time texts are kept beside the reading;
// the other bits then locate them.
inline constexpr std::uint32_t kStoredTexts = std::uint32_t{1} << 31;

// The code of a date "d{1,2}.d{1,2}.d{1,4}" and a time
// "d{1,2}:d{1,2}:d{1,2}" with a fraction of at most kCodedFractionDigits
// digits, which were parsed into `timestamp`; nothing for texts of any other
// shape. The code never has kStoredTexts set.
inline constexpr std::size_t kCodedFractionDigits = 6;
std::optional<std::uint32_t> text_code(std::string_view date, std::string_view time);

// The texts a code and its timestamp stand for, written at `out`, which has
// room for kMaxCodedText bytes; each returns the end of its text.
inline constexpr std::size_t kMaxCodedText = 16;
char* write_coded_date(std::int64_t timestamp, std::uint32_t code, char* out);
char* write_coded_time(std::int64_t timestamp, std::uint32_t code, char* out);

// The bits of a code that shape each text: two readings of the same day
// whose codes agree in these bits have the same date text.
inline constexpr std::uint32_t kDateCodeBits = 0x0F;
inline constexpr std::uint32_t kTimeCodeBits = ~kDateCodeBits & ~kStoredTexts;

}  // namespace zrk_tm_temp
