// The date-time scanner: "<date> <time>" by dtime_fmt into seconds since
// the epoch, with a path of its own for the usual form.
#pragma once

#include <cstdint>
#include <string_view>

#include "field_result.hpp"

namespace zrk_tm_temp {

// Parses "<date> <time>" by dtime_fmt into whole seconds since the epoch.
// Errors: out of range, invalid characters, premature end, trailing input.
FieldResult parse_datetime(std::string_view text, std::int64_t& timestamp);

// The same for the date and time fields of a line, as if joined by a space.
FieldResult parse_date_and_time(std::string_view date, std::string_view time,
                                std::int64_t& timestamp);

// The last date of the usual form "dd.mm.yyyy" that was valid, and its day
// number: the readings of a file come in long runs of the same date.
struct DateMemo {
  char text[10] = {};
  std::int64_t days = 0;
  bool valid = false;
};
// The usual-form part of parse_date_and_time, remembering the date in `memo`:
// true with the timestamp for a date "dd.mm.yyyy" and a time "hh:mm:ss"
// with an optional fraction, both valid; false for anything else, valid or
// not, which parse_date_and_time then reads or names the error of.
bool parse_usual_date_and_time(std::string_view date, std::string_view time,
                               std::int64_t& timestamp, DateMemo& memo);

// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace zrk_tm_temp
