// The CSV file of one series: "timestamp;<column>", then one
// "<date> <time>;<temperature text>" per reading, lines separated by "\n".
// The lines are built in a buffer of fixed size that is written whenever it
// fills, so a series of any length needs no memory of its own size.
#include "csv_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "console.hpp"
#include "number_text.hpp"
#include "reading_source.hpp"

namespace zrk_tm_temp {

namespace {

// Collects bytes for `fd` and writes them when the buffer is full. After
// the first failed write nothing more is written, and `error` keeps it.
class CsvOutput {
 public:
  CsvOutput(int fd, CsvBuffer& buffer)
      : fd_(fd), data_(buffer.bytes.get()), capacity_(buffer.capacity) {}

  void put(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
      flush();
      if (bytes.size() > capacity_) {  // a text longer than the whole buffer
        write(bytes);
        return;
      }
    }
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Room for `bytes` (at most the capacity) more bytes, which the caller
  // writes and then commits.
  char* reserve(std::size_t bytes) {
    if (bytes > capacity_ - size_) flush();
    return data_ + size_;
  }
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }
  // The last place from which `bytes` (at most the capacity) fit.
  char* limit(std::size_t bytes) const { return data_ + (capacity_ - bytes); }

  void flush() {
    write(std::string_view(data_, size_));
    size_ = 0;
  }

  int error() const { return error_; }

 private:
  void write(std::string_view bytes) {
    if (error_ == 0 && !bytes.empty()) error_ = write_fully(fd_, bytes);
  }

  int fd_;
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  int error_ = 0;  // 0, an error number, or -1 when a write stored nothing
};

// Writes the temperature text of `value` at `out` (room for
// kMaxTemperatureText bytes) and returns its end.
char* put_temperature(float value, char* out, TemperatureTextCache& cache) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  TemperatureTextCache::Entry& entry =
      cache.entries[(bits * 0x9E3779B1u) >> (32 - TemperatureTextCache::kIndexBits)];
  if (entry.length != 0 && entry.bits == bits) {
    std::memcpy(out, entry.text, sizeof entry.text);
    return out + entry.length;
  }
  char* const end = format_temperature(value, out);
  const auto length = static_cast<std::size_t>(end - out);
  if (length <= sizeof entry.text) {
    entry.bits = bits;
    entry.length = static_cast<std::uint8_t>(length);
    std::memcpy(entry.text, out, length);
  }
  return end;
}

// The lines of readings, written straight into the output's buffer: `at`
// is where the next one goes, kept in a register and committed only when
// the buffer must be flushed.
inline constexpr std::size_t kShortLine = 1 + kTextMove + 1 + kMaxTemperatureText;
struct CsvLines {
  CsvOutput* out;
  char* at;
  char* limit;  // the last place a short line fits
  TemperatureTextCache* texts;

  void operator()(const TimestampText& timestamp, float temp) {
    const std::string_view text = timestamp.text;
    if (at > limit) {
      out->commit(at);
      at = out->reserve(kShortLine);
    }
    if (text.size() < kTextMove) {
      // A short text is copied in one fixed-size move; the bytes past it
      // are overwritten by what follows it.
      *at++ = '\n';
      std::memcpy(at, text.data(), kTextMove);
      at += text.size();
    } else {
      out->commit(at);
      out->put("\n");
      out->put(text);
      at = out->reserve(1 + kMaxTemperatureText);
    }
    *at++ = kCsvSeparator;
    at = put_temperature(temp, at, *texts);
  }
};

// The directory an output name lies in.
std::string directory_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Whether a symbolic link at an output name may be followed. In a sticky
// directory that everybody may write to (a shared /tmp, a drop folder),
// anybody can plant a link at a name another user will write; as the
// kernel's fs.protected_symlinks does, such a link is followed only when it
// belongs to the user running the program or to the directory's owner.
bool may_follow(const std::string& name, const struct stat& link) {
  struct stat directory {};
  if (::stat(directory_of(name).c_str(), &directory) != 0) return false;
  const bool shared =
      (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

// Opens an output for writing, created when missing, without waiting (a
// FIFO nobody reads fails at once) and without truncating (an input found
// under this name stays whole). -1 with errno set on failure.
int open_output(const std::string& name) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(name.c_str(), kFlags | O_NOFOLLOW, 0666);
  if (fd >= 0 || errno != ELOOP) return fd;
  // A link, or a path with too many links on the way, which the open below
  // reports. An entry owned by someone else in a sticky directory cannot be
  // replaced by a third user, so the link checked is the link followed.
  struct stat link {};
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      !may_follow(name, link)) {
    errno = EACCES;
    return -1;
  }
  return ::open(name.c_str(), kFlags, 0666);
}

// "Error writing data to csv file <name>: <why>"
Status csv_failure(const std::string& name, std::string_view why) {
  return Status::error("Error writing data to csv file " + name + ": " +
                       std::string(why));
}

// Opens the CSV file `name` as `file`, emptied, unless it is a file the
// guard protects.
Status open_csv(const std::string& name, const CsvGuard& guard, FileDescriptor& file) {
  file = FileDescriptor(open_output(name));
  const int fd = file.get();
  if (fd < 0) return csv_failure(name, os_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return csv_failure(name, os_error_text(errno));
  for (const InputFile& input : guard.inputs) {
    if (input.identity == identity_of(info)) {
      return csv_failure(name, "is the same file as the input " + input.path);
    }
  }
  for (const InputFile& output : guard.outputs) {
    if (output.identity == identity_of(info)) {
      return csv_failure(name, "is the same file as the output " + output.path);
    }
  }
  if (guard.written != nullptr) *guard.written = identity_of(info);
  if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    return csv_failure(name, os_error_text(errno));
  }
  if (clear_nonblocking(fd) != 0) return csv_failure(name, os_error_text(errno));
  return Status();
}

// Writes `readings` as the CSV file `file_name`.
template <typename Readings>
Status write_csv(Readings& readings, std::string_view file_name,
                 std::string_view column_name, CsvBuffer& buffer, const CsvGuard& guard) {
  const std::string name(file_name);
  FileDescriptor file;
  if (Status s = open_csv(name, guard, file); !s.ok()) return s;
  const int fd = file.get();
  // The buffer needs room for the longest line of a short timestamp text.
  if (buffer.capacity < kShortLine) buffer.capacity = kShortLine;
  if (!buffer.bytes) buffer.bytes = std::make_unique<char[]>(buffer.capacity);
  if (!buffer.texts) buffer.texts = std::make_unique<TemperatureTextCache>();

  CsvOutput out(fd, buffer);
  out.put("timestamp");
  out.put(std::string_view(&kCsvSeparator, 1));
  out.put(column_name);
  CsvLines lines{&out, out.reserve(kShortLine), out.limit(kShortLine),
                 buffer.texts.get()};
  lines = readings.each(lines);
  out.commit(lines.at);
  out.flush();
  file.close();  // a failing close changes nothing for the caller
  if (!readings.status().ok()) return readings.status();
  if (out.error() == -1) return csv_failure(name, "failed to write whole buffer");
  if (out.error() != 0) return csv_failure(name, os_error_text(out.error()));
  return Status();
}

}  // namespace

Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name) {
  CsvBuffer buffer;
  return save_data_csv(series, file_name, column_name, buffer);
}

Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const CsvGuard& guard) {
  TMtempReadings readings(series);
  return write_csv(readings, file_name, column_name, buffer, guard);
}

Status save_data_csv(ReadingStore& store, std::size_t sensor, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const CsvGuard& guard, bool iso_8601) {
  StoreReadings readings(store, sensor, iso_8601);
  return write_csv(readings, file_name, column_name, buffer, guard);
}

}  // namespace zrk_tm_temp
