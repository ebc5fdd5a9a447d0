// Reading one raw data file into the four series. The file is read whole and
// checked before any line is looked at, so a file that cannot be read leaves
// the series untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "page_buffer.hpp"
#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Large reads keep the system-call count small; the read size is also the
// unit in which UTF-8 is checked while the bytes are still in cache.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads the whole file and checks that it is UTF-8. Checking up to the last
// line feed of what has arrived is exact, since no multi-byte sequence
// contains a line feed.
Status read_whole_file(std::string_view path, std::string_view system_path,
                       PageBuffer& bytes) {
  const std::string path_text(path);
  const std::string open_path(system_path);
  FileDescriptor file(::open(open_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return Status::error("Error opening data file " + path_text + ": " +
                         os_error_text(errno));
  }
  const auto read_error = [&](std::string_view why) {
    return Status::error("Error reading file " + path_text + ": " + std::string(why));
  };
  struct stat info {};
  std::size_t expected = kReadChunk;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One spare byte lets the final read see the end of file without a
    // reallocation.
    expected = static_cast<std::size_t>(info.st_size) + 1;
  }
  if (!bytes.reserve(expected, /*fill_soon=*/true))
    return read_error(os_error_text(errno));
  std::size_t checked = 0;
  for (;;) {
    if (bytes.size() == bytes.capacity() && !bytes.reserve(bytes.capacity() * 2)) {
      return read_error(os_error_text(errno));
    }
    const std::size_t want = std::min(kReadChunk, bytes.capacity() - bytes.size());
    const ssize_t got = ::read(file.get(), bytes.data() + bytes.size(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(os_error_text(errno));
    }
    if (got == 0) break;
    const std::size_t arrived_at = bytes.size();
    bytes.resize(bytes.size() + static_cast<std::size_t>(got));
    // Only the new bytes are searched, so a line longer than one read costs
    // no rescans.
    const std::size_t feed_in_new = bytes.view().substr(arrived_at).rfind('\n');
    if (feed_in_new != std::string_view::npos) {
      const std::size_t last_feed = arrived_at + feed_in_new;
      if (!is_valid_utf8(bytes.view().substr(checked, last_feed + 1 - checked))) {
        return read_error(kInvalidUtf8);
      }
      checked = last_feed + 1;
    }
  }
  file.close();
  if (!is_valid_utf8(bytes.view().substr(checked))) {
    return read_error(kInvalidUtf8);
  }
  return Status();
}

Status line_error(std::string_view path, std::size_t line_index, std::string_view what,
                  std::string_view detail) {
  std::string message(err_patterns[0]);
  message += ' ';
  message += path;
  message += " (string: ";
  message += std::to_string(line_index);
  message += "). ";
  message += what;
  message += ": ";
  message += detail;
  return Status::error(std::move(message));
}

Status read_sensor_line(std::string_view path, std::size_t line_index,
                        std::string_view line, unsigned sensors, LineFields& fields,
                        TMseries& series) {
  const std::size_t count = split_fields(line, fields);
  if (count < fields.size()) {
    return line_error(path, line_index, "Can not read sensor line",
                      "expected at least 6 fields, found " + std::to_string(count));
  }
  const std::string_view temperature = fields[1];
  const std::string_view date = fields[4];
  const std::string_view time = fields[5];

  std::int64_t timestamp = 0;
  if (Status s = parse_date_and_time(date, time, timestamp); !s.ok()) {
    return line_error(path, line_index, "Can not decode datetime", s.message());
  }
  float temp = 0;
  if (Status s = parse_temperature(temperature, temp); !s.ok()) {
    return line_error(path, line_index, "Temperature string can not convert to float",
                      s.message());
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if ((sensors & (1u << i)) != 0) {
      series[i].push_back(TMtemp{std::string(date), std::string(time), timestamp, temp});
    }
  }
  return Status();
}

// Sizes the series from a sample of the file, so that they are not regrown
// (and their memory faulted in again) while the file is examined. Capacity
// that goes unused is never touched and costs no memory.
void reserve_for_file(std::string_view file, TMseries& series) {
  // A sixteenth of the file, between 64 KiB and 4 MiB: enough for a good
  // estimate, little next to examining the file itself.
  constexpr std::size_t kMinSample = std::size_t{64} << 10;
  constexpr std::size_t kMaxSample = std::size_t{4} << 20;
  const std::size_t sample =
      std::min(file.size(), std::clamp(file.size() / 16, kMinSample, kMaxSample));
  if (sample == 0) return;
  std::array<std::size_t, 4> counts{};
  std::size_t feeds = 0;
  const char* const begin = file.data();
  const char* const end = begin + sample;
  for (const char* p = begin; (p = find_sensor_suffix(p, end, feeds)) != end; ++p) {
    if (const int sensor = sensor_named_at(p, begin); sensor >= 0) ++counts[sensor];
  }
  const double scale = static_cast<double>(file.size()) / static_cast<double>(sample);
  for (std::size_t i = 0; i < series.size(); ++i) {
    std::vector<TMtemp>& readings = series[i];
    const auto expected =
        static_cast<std::size_t>(static_cast<double>(counts[i]) * scale * 1.1);
    const std::size_t needed = readings.size() + expected;
    if (expected == 0 || needed <= readings.capacity()) continue;
    reserve_hint(readings, std::max(needed, 2 * readings.capacity()));
  }
}

}  // namespace

Status read_data(std::string_view path, TMseries& series) {
  return read_data(path, path, series);
}

Status read_data(std::string_view path, std::string_view system_path, TMseries& series) {
  PageBuffer bytes;
  if (Status s = read_whole_file(path, system_path, bytes); !s.ok()) return s;
  const std::string_view file = bytes.view();
  reserve_for_file(file, series);
  const char* const begin = file.data();
  const char* const end = begin + file.size();

  // Jump from one "MBH" to the next instead of walking every line: lines
  // without a sensor name are never examined. The search counts the line
  // feeds it passes, which gives each line its index.
  const char* line_begin = begin;  // start of the first line not yet done
  const char* search = begin;
  std::size_t line_index = 0;  // index of the line that holds `search`
  LineFields fields;           // reused: constructing it per line shows in profiles
  while ((search = find_sensor_suffix(search, end, line_index)) != end) {
    const char* const hit = search;
    if (sensor_named_at(hit, line_begin) < 0) {
      ++search;
      continue;
    }
    const auto* const feed_before = static_cast<const char*>(
        memrchr(line_begin, '\n', static_cast<std::size_t>(hit - line_begin)));
    const char* const start = feed_before != nullptr ? feed_before + 1 : line_begin;
    const auto* const feed_after = static_cast<const char*>(
        std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
    const char* const stop = feed_after != nullptr ? feed_after : end;
    // The CR of a CR LF ending is white space, so it never reaches a field.
    const std::string_view line(start, static_cast<std::size_t>(stop - start));
    if (Status s = read_sensor_line(path, line_index, line, sensors_in_line(line), fields,
                                    series);
        !s.ok()) {
      return s;
    }
    if (stop == end) break;
    line_begin = search = stop + 1;
    ++line_index;
    bytes.release_before(static_cast<std::size_t>(line_begin - begin));
  }
  return Status();
}

}  // namespace zrk_tm_temp
