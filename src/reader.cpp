// Reading one raw data file into the four series. The file is read whole and
// checked before any line is looked at, so a file that cannot be read leaves
// the series untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// Reads the whole file and checks that it is UTF-8. Checking up to the last
// line feed of what has arrived is exact, since no multi-byte sequence
// contains a line feed.
Status read_whole_file(std::string_view path, FileBytes& bytes) {
  const std::string path_text(path);
  FileDescriptor file(::open(path_text.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return Status::error("Error opening data file " + path_text + ": " +
                         os_error_text(errno));
  }
  const auto read_error = [&](std::string_view why) {
    return Status::error("Error reading file " + path_text + ": " +
                         std::string(why));
  };
  struct stat info {};
  std::size_t capacity = kReadChunk;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size > 0) {
    // One spare byte lets the final read see the end of file without a
    // reallocation.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  bytes.data = std::make_unique_for_overwrite<char[]>(capacity);
  bytes.size = 0;
  std::size_t checked = 0;
  for (;;) {
    if (bytes.size == capacity) {
      const std::size_t grown = capacity * 2;
      auto larger = std::make_unique_for_overwrite<char[]>(grown);
      std::memcpy(larger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(larger);
      capacity = grown;
    }
    const std::size_t want = std::min(kReadChunk, capacity - bytes.size);
    const ssize_t got = ::read(file.get(), bytes.data.get() + bytes.size, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(os_error_text(errno));
    }
    if (got == 0) break;
    bytes.size += static_cast<std::size_t>(got);
    const std::string_view arrived = bytes.view().substr(checked);
    const std::size_t last_feed = arrived.rfind('\n');
    if (last_feed != std::string_view::npos) {
      if (!is_valid_utf8(arrived.substr(0, last_feed + 1))) {
        return read_error(kInvalidUtf8);
      }
      checked += last_feed + 1;
    }
  }
  file.close();
  if (!is_valid_utf8(bytes.view().substr(checked))) {
    return read_error(kInvalidUtf8);
  }
  return Status();
}

std::size_t count_line_feeds(std::string_view text) {
  std::size_t count = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr;
       ++p) {
    ++count;
  }
  return count;
}

// Builds the message about the line that starts at `line_start`; its index
// is counted only now, since good files never need it.
Status line_error(std::string_view path, std::string_view file,
                  std::size_t line_start, std::string_view what,
                  std::string_view detail) {
  std::string message(err_patterns[0]);
  message += ' ';
  message += path;
  message += " (string: ";
  message += std::to_string(count_line_feeds(file.substr(0, line_start)));
  message += "). ";
  message += what;
  message += ": ";
  message += detail;
  return Status::error(std::move(message));
}

Status read_sensor_line(std::string_view path, std::string_view file,
                        std::size_t line_start, std::string_view line,
                        unsigned sensors, TMseries& series) {
  LineFields fields;
  const std::size_t count = split_fields(line, fields);
  if (count < fields.size()) {
    return line_error(path, file, line_start, "Can not read sensor line",
                      "expected at least 6 fields, found " +
                          std::to_string(count));
  }
  const std::string_view temperature = fields[1];
  const std::string_view date = fields[4];
  const std::string_view time = fields[5];

  // The date-time text is field 5, one space, field 6.
  char joined_small[64];
  std::string joined_large;
  std::string_view joined;
  const std::size_t joined_size = date.size() + 1 + time.size();
  if (joined_size <= sizeof joined_small) {
    std::memcpy(joined_small, date.data(), date.size());
    joined_small[date.size()] = ' ';
    std::memcpy(joined_small + date.size() + 1, time.data(), time.size());
    joined = std::string_view(joined_small, joined_size);
  } else {
    joined_large.append(date).append(1, ' ').append(time);
    joined = joined_large;
  }
  std::int64_t timestamp = 0;
  if (Status s = parse_datetime(joined, timestamp); !s.ok()) {
    return line_error(path, file, line_start, "Can not decode datetime",
                      s.message());
  }
  float temp = 0;
  if (Status s = parse_temperature(temperature, temp); !s.ok()) {
    return line_error(path, file, line_start,
                      "Temperature string can not convert to float",
                      s.message());
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if ((sensors & (1u << i)) != 0) {
      series[i].push_back(
          TMtemp{std::string(date), std::string(time), timestamp, temp});
    }
  }
  return Status();
}

}  // namespace

Status read_data(std::string_view path, TMseries& series) {
  FileBytes bytes;
  if (Status s = read_whole_file(path, bytes); !s.ok()) return s;
  const std::string_view file = bytes.view();
  const char* const begin = file.data();
  const char* const end = begin + file.size();

  // Jump from one "MBH" to the next instead of walking every line: lines
  // without a sensor name are never examined.
  const char* line_begin = begin;  // start of the first line not yet done
  const char* search = begin;
  while ((search = find_sensor_suffix(search, end)) != end) {
    const char* const hit = search;
    const bool names_sensor = hit - begin >= 2 && hit[-2] == 'T' &&
                              hit[-1] >= '1' && hit[-1] <= '4';
    if (!names_sensor) {
      ++search;
      continue;
    }
    const auto* const feed_before = static_cast<const char*>(
        memrchr(line_begin, '\n', static_cast<std::size_t>(hit - line_begin)));
    const char* const start = feed_before != nullptr ? feed_before + 1 : line_begin;
    const auto* const feed_after = static_cast<const char*>(
        std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
    const char* const stop = feed_after != nullptr ? feed_after : end;
    // The CR of a CR LF ending is whitespace, so it never reaches a field.
    const std::string_view line(start, static_cast<std::size_t>(stop - start));
    const auto line_start = static_cast<std::size_t>(start - begin);
    if (Status s = read_sensor_line(path, file, line_start, line,
                                    sensors_in_line(line), series);
        !s.ok()) {
      return s;
    }
    if (stop == end) break;
    line_begin = search = stop + 1;
  }
  return Status();
}

}  // namespace zrk_tm_temp
