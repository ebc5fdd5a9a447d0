// The texts of resampled series.
#include "output/intervals.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "store/reading_code.hpp"
#include "text/datetime.hpp"
#include "text/temperature_format.hpp"

namespace zrk_tm_temp {

// Turns the text of an interval length into seconds, and finished interval figures into the
// columns and lines of an output. The writers put bytes at `out` and return the new end, so each
// call continues where the last stopped; none checks the room or adds a NUL, so the caller
// provides kMaxIntervalLine bytes.
std::int64_t duration_seconds(std::string_view text) {
  std::int64_t count = 0;
  const char* const end = text.data() + text.size();
  const auto [unit, error] = std::from_chars(text.data(), end, count);
  // The error test comes first, so an empty text is turned away before text[0] is read.
  if (error != std::errc() || unit == text.data() || count < 1 || text[0] == '+')
    return 0;
  const std::string_view name(unit, static_cast<std::size_t>(end - unit));
  std::int64_t scale = 0;
  if (name == "s") scale = 1;
  if (name == "min") scale = 60;
  if (name == "h") scale = 3600;
  if (name == "d") scale = 86400;
  // Dividing the limit keeps the product below from overflowing: "36525000d" is just accepted,
  // "36525001d" gives 0.
  if (scale == 0 || count > kLongestDuration / scale) return 0;
  return count * scale;
}

// The leading separator lets a caller put "timestamp" straight in front.
std::string interval_columns(std::string_view name, char separator) {
  std::string columns;
  for (const std::string_view figure : {"_mean", "_min", "_max", "_count"}) {
    columns += separator;
    columns.append(name).append(figure);
  }
  return columns;
}

namespace {

// "dd.mm.yyyy", the year signed, in four digits or more, outside 0 to 9999.
char* write_usual_date(std::int64_t timestamp, char* out) {
  const CivilDate date = civil_from_days(day_number(timestamp));
  out = put_digits(date.day, 2, out);
  *out++ = '.';
  out = put_digits(date.month, 2, out);
  *out++ = '.';
  // Year 812 gives "0812", -44 gives "-0044" and 12345 gives "+12345".
  if (date.year >= 0 && date.year <= 9999)
    return put_digits(static_cast<unsigned>(date.year), 4, out);
  *out++ = date.year < 0 ? '-' : '+';
  const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
  // std::to_chars does not pad, so short years take the fixed width here.
  if (magnitude < 10000) return put_digits(static_cast<unsigned>(magnitude), 4, out);
  return std::to_chars(out, out + 20, magnitude).ptr;
}

char* write_figure(float value, const OutputStyle& style, char* out) {
  *out++ = style.delimiter;
  return format_temperature(value, style.decimal_point, out);
}

}  // namespace

char* write_interval(const IntervalFigures& figures, const OutputStyle& style,
                     char* out) {
  // The inner call runs first; the end it returns is where the figures begin.
  return write_interval_figures(
      figures, style, write_interval_start(figures.start, style.timestamps, out));
}

char* write_interval_start(std::int64_t start, TimestampForm form, char* out) {
  if (form == TimestampForm::epoch) return std::to_chars(out, out + 20, start).ptr;
  if (form == TimestampForm::as_read) {
    out = write_usual_date(start, out);
    *out++ = ' ';
    return write_iso_clock(start, false, out);
  }
  out = write_iso_date(start, out);
  *out++ = 'T';
  out = write_iso_clock(start, false, out);
  if (form == TimestampForm::iso_utc) *out++ = 'Z';
  return out;
}

char* write_interval_figures(const IntervalFigures& figures, const OutputStyle& style,
                             char* out) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  // Without a number, lowest and highest still hold their initial 0, which would read as a real
  // temperature; mean() gives NaN by itself.
  const bool any = figures.count != 0;
  out = write_figure(figures.mean(), style, out);
  out = write_figure(any ? figures.lowest : none, style, out);
  out = write_figure(any ? figures.highest : none, style, out);
  *out++ = style.delimiter;
  return std::to_chars(out, out + 20, figures.count).ptr;
}

}  // namespace zrk_tm_temp
