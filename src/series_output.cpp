// The console listing of the four series.
#include <string>
#include <vector>

#include "console.hpp"
#include "number_text.hpp"
#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

// "<date> <time>\t<temperature text>"
void append_reading(const TMtemp& reading, std::string& out) {
  out.append(reading.date);
  out.push_back(' ');
  out.append(reading.time);
  out.push_back('\t');
  char text[kMaxTemperatureText];
  // format_temperature writes no terminator and returns the end of the text, so the length is the
  // distance from `text`.
  out.append(text,
             static_cast<std::size_t>(format_temperature(reading.temp, text) - text));
}

}  // namespace

// A series without readings still gets its heading. The index i picks both the series and its
// name, so tm_idx_write must keep the order of the series.
Status disp_data(const TMseries& series) {
  std::string line;
  for (std::size_t i = 0; i < series.size(); ++i) {
    line = "timestamp\t";
    line += tm_idx_write[i];
    line += '\n';
    write_stdout_line(line);
    for (const TMtemp& reading : series[i]) {
      // Clearing keeps the string's room for the next line.
      line.clear();
      append_reading(reading, line);
      line += '\n';
      write_stdout_line(line);
    }
  }
  return Status();
}

}  // namespace zrk_tm_temp
