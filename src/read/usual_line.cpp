// The part of the usual sensor line that is rare enough to be called: a
// new minute.
#include "read/usual_line.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/reading_code.hpp"

namespace zrk_tm_temp {

bool read_new_minute(const char* date, std::size_t date_size, const char* time,
                     int second, UsualLineMemo& memo, std::int64_t& minute) {
  if (date_size != sizeof memo.date.text) return false;
  const std::int64_t seconds = usual_clock_seconds(time);
  if (seconds < 0) return false;
  if (!remember_usual_date_if_new(std::string_view(date, sizeof memo.date.text),
                                  memo.date))
    return false;
  minute = memo.date.days * kSecondsPerDay + seconds - (second == 60 ? 59 : second);
  return true;
}

}  // namespace zrk_tm_temp
