// The four series on their way out: time order, the console listing and the
// CSV files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

void sort_data(TMseries& series) {
  for (std::vector<TMtemp>& readings : series) {
    std::stable_sort(readings.begin(), readings.end(),
                     [](const TMtemp& a, const TMtemp& b) {
                       return a.timestamp < b.timestamp;
                     });
  }
}

namespace {

void append_reading(const TMtemp& reading, char separator, std::string& out) {
  out += reading.date;
  out += ' ';
  out += reading.time;
  out += separator;
  append_temperature_text(reading.temp, out);
}

// Writes all of `data`, resuming after partial writes and repeating
// interrupted ones. Returns 0 or the error number; a write that stores
// nothing is reported as -1.
int write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return -1;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

Status disp_data(const TMseries& series) {
  std::string line;
  for (std::size_t i = 0; i < series.size(); ++i) {
    line = "timestamp\t";
    line += tm_idx_write[i];
    line += '\n';
    write_stdout_line(line);
    for (const TMtemp& reading : series[i]) {
      line.clear();
      append_reading(reading, '\t', line);
      line += '\n';
      write_stdout_line(line);
    }
  }
  return Status();
}

Status save_data_csv(const std::vector<TMtemp>& series,
                     std::string_view file_name, std::string_view column_name) {
  std::string content;
  // Date, time and temperature texts of a typical reading fit in 40 bytes.
  content.reserve(16 + column_name.size() + series.size() * 40);
  content += "timestamp;";
  content += column_name;
  for (const TMtemp& reading : series) {
    content += '\n';
    append_reading(reading, ';', content);
  }

  const std::string name(file_name);
  const auto failure = [&](std::string_view why) {
    return Status::error("Error writing data to csv file " + name + ": " +
                         std::string(why));
  };
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(os_error_text(errno));
  const int error = write_fully(fd, content);
  ::close(fd);  // a failing close changes nothing for the caller
  if (error == -1) return failure("failed to write whole buffer");
  if (error != 0) return failure(os_error_text(error));
  return Status();
}

}  // namespace zrk_tm_temp
