// The console listing of the four series.
#include "output/listing.hpp"

#include <string>
#include <vector>

#include "base/console.hpp"
#include "output/intervals.hpp"
#include "output/reading_source.hpp"
#include "text/temperature_format.hpp"

namespace zrk_tm_temp {

namespace {

// "<date> <time>\t<temperature text>"
void append_reading(const PrintedReading& reading, std::string& out) {
  out.append(reading.timestamp.text);
  out.push_back('\t');
  char text[kMaxTemperatureText];
  out.append(text,
             static_cast<std::size_t>(format_temperature(reading.temp, text) - text));
}

// The header line of series `sensor`, then one line per reading.
template <typename Readings>
Status list_series(std::size_t sensor, Readings& readings, std::string& line) {
  line = "timestamp\t";
  line += tm_idx_write[sensor];
  line += '\n';
  write_stdout_line(line);
  PrintedReading reading;
  while (readings.next(reading)) {
    line.clear();
    append_reading(reading, line);
    line += '\n';
    write_stdout_line(line);
  }
  return readings.status();
}

// An interval's line: its start and figures separated by tabs, with the
// decimal points of the console whatever the CSV text has.
void list_interval(const IntervalFigures& figures, TimestampForm form) {
  char text[kMaxIntervalLine + 1];
  const OutputStyle listed{.timestamps = form, .delimiter = '\t', .decimal_point = '.'};
  char* const end = write_interval(figures, listed, text);
  *end = '\n';
  write_stdout_line(std::string_view(text, static_cast<std::size_t>(end + 1 - text)));
}

// The same for intervals of `style.every` seconds: "timestamp" and the
// interval columns, then one line per interval.
Status list_intervals(std::size_t sensor, StoreReadings& readings, OutputStyle style,
                      std::string& line) {
  line = "timestamp" + interval_columns(tm_idx_write[sensor], '\t') + "\n";
  write_stdout_line(line);
  IntervalGatherer gatherer(style.every);
  const auto list = [&style](const IntervalFigures& f) {
    list_interval(f, style.timestamps);
  };
  readings.each(GatheredLines{&gatherer, list});
  gatherer.finish(list);
  return readings.status();
}

}  // namespace

Status disp_data(const TMseries& series) {
  std::string line;
  for (std::size_t i = 0; i < series.size(); ++i) {
    TMtempReadings readings(series[i]);
    if (Status s = list_series(i, readings, line); !s.ok()) return s;
  }
  return Status();
}

Status disp_data(ReadingStore& store, OutputStyle style, unsigned sensors) {
  std::string line;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    StoreReadings readings(store, i, style.timestamps);
    if (Status s = style.every != 0 ? list_intervals(i, readings, style, line)
                                    : list_series(i, readings, line);
        !s.ok())
      return s;
  }
  return Status();
}

}  // namespace zrk_tm_temp
