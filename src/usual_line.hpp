// The usual sensor line read in one go: short, ASCII, a valid temperature
// in field 2 and "dd.mm.yyyy" "hh:mm:ss[.f]" in fields 5 and 6.
// Nine lines in ten of a data file look like this; the examiner reads every
// other line with the general field split and parsers, which also name what
// is wrong.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datetime.hpp"
#include "sensor_scan.hpp"

namespace zrk_tm_temp {

struct UsualReading {
  std::int64_t timestamp = 0;
  float temp = 0;
  std::uint32_t code = 0;  // the text code of its date and time
};

// The last time of the usual form read, as its bytes (the first eight, and
// the rest with zeros past its end) and what it gave.
struct TimeMemo {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::size_t size = 0;  // 0: none yet
  std::int64_t seconds = 0;
  std::uint32_t code = 0;
};

// True with the reading when the line [line, line + size) has the usual
// shape, which the general path would read to the same reading and code;
// false for any other line, valid or not. 64 bytes from `line` and 16 past
// the end of its sixth field must be readable, as they are in the read
// buffer. The memos keep the last date and time, which the next line
// mostly repeats.
// `find_fields` is a form of ScanVariant::usual_fields.
bool read_usual_sensor_line(const char* line, std::size_t size,
                            UsualFieldsFinder find_fields, DateMemo& memo,
                            TimeMemo& time_memo, UsualReading& reading);
// The same for a line whose fields were found already.
bool read_usual_fields(const char* line, const UsualFields& fields, DateMemo& memo,
                       TimeMemo& time_memo, UsualReading& reading);

}  // namespace zrk_tm_temp
