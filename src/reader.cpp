// Reading one raw data file into the four series. The file streams through
// the job's buffer once: each stretch of whole lines is checked to be UTF-8,
// searched for sensor names and its sensor lines parsed, while the bytes are
// still in cache. Errors keep the order they would have if the file were
// read whole first: an unreadable file or invalid UTF-8 anywhere appends
// nothing and wins over a bad sensor line before it.
#include "reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "datetime.hpp"
#include "number_text.hpp"
#include "sensor_scan.hpp"
#include "series_merge.hpp"
#include "text_scan.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// A sensor name is 5 bytes; a name cut by the end of what was searched
// begins in its last 4 bytes.
constexpr std::size_t kNameOverlap = 4;

// The line feeds around a sensor name are rarely more than a few dozen bytes
// away, too near for a library call to pay.
const char* next_line_feed(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), feed)));
    if (found != 0) return p + std::countr_zero(found);
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}

const char* previous_line_feed(const char* begin, const char* p) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  for (; p - begin >= 16; p -= 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16)), feed)));
    if (found != 0) return p - 16 + (std::bit_width(found) - 1);
  }
#endif

  while (p > begin) {
    if (*--p == '\n') return p;
  }
  return nullptr;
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

// The state of one call of read_data.
class FileReader {
 public:
  FileReader(std::string_view path, ReadingStore& store) : path_(path), store_(store) {}

  // Examines the whole lines in [begin, end): `end` is just past a line
  // feed, or the end of the file. The first line starts at `begin`; its
  // bytes before `scan_from` were searched before and named `known`.
  void examine(const char* begin, const char* scan_from, const char* end,
               unsigned known) {
    if (failed_) return;
    const char* line_begin = begin;
    const char* search = scan_from;
    if (known != 0) {
      const char* const stop = line_end(search, end);
      parse_line(begin, stop, known | sensors_in_line(view(search, stop)), line_index_);
      if (failed_ || stop == end) return;
      line_begin = search = stop + 1;
      ++line_index_;
    }
    // Jump from one sensor name to the next instead of walking every line:
    // lines without a sensor name are never examined. The search counts the
    // line feeds it passes, which gives each line its index; it goes on past
    // further names in a sensor line to the first name of a later line.
    const char* hit = find_sensor_name(search, end, line_index_);
    while (hit != end) {
      const std::size_t line_index = line_index_;
      const char* const feed_before = previous_line_feed(line_begin, hit);
      const char* const start = feed_before != nullptr ? feed_before + 1 : line_begin;
      const char* const stop = line_end(hit, end);
      unsigned sensors = 1u << sensor_of_name(hit);
      for (hit = find_sensor_name(hit + 1, end, line_index_); hit < stop;
           hit = find_sensor_name(hit + 1, end, line_index_)) {
        sensors |= 1u << sensor_of_name(hit);
      }
      parse_line(start, stop, sensors, line_index);
      if (failed_ || stop == end) return;
      line_begin = stop + 1;
    }
  }

  // The first bad sensor line, or the store's failure, if any.
  Status take_result() { return std::move(result_); }
  // The store could not keep a reading: the job cannot go on.
  bool store_failed() const { return store_failed_; }

 private:
  static std::string_view view(const char* from, const char* to) {
    return {from, static_cast<std::size_t>(to - from)};
  }
  static const char* line_end(const char* from, const char* end) {
    const char* const feed = next_line_feed(from, end);
    return feed != nullptr ? feed : end;
  }

  // Reads the line [start, stop), line `line_index` of the file, into the
  // series of `sensors`.
  void parse_line(const char* start, const char* stop, unsigned sensors,
                  std::size_t line_index) {
    // The CR of a CR LF ending is white space, so it never reaches a field.
    if (Status s = read_sensor_line(view(start, stop), sensors, line_index); !s.ok()) {
      result_ = std::move(s);
      failed_ = true;
    }
  }

  Status read_sensor_line(std::string_view line, unsigned sensors,
                          std::size_t line_index) {
    // Lines lie in the read buffer, which has the padding this needs.
    const std::size_t count = split_fields_padded(line, fields_);
    if (count < fields_.size()) {
      return line_error(path_, line_index, "Can not read sensor line",
                        "expected at least 6 fields, found " + std::to_string(count));
    }
    const std::string_view temperature = fields_[1];
    const std::string_view date = fields_[4];
    const std::string_view time = fields_[5];

    // The usual forms first; the full parsers name what is wrong.
    std::int64_t timestamp = 0;
    std::optional<std::uint32_t> code;
    if (parse_usual_date_and_time(date, time, timestamp, date_memo_)) {
      code = usual_form_code(time);
    } else {
      if (const FieldResult r = parse_date_and_time(date, time, timestamp); !r.ok()) {
        return line_error(path_, line_index, "Can not decode datetime", r.text());
      }
      code = text_code(date, time);
    }
    float temp = 0;
    if (!parse_plain_temperature(temperature, temp)) {
      if (const FieldResult r = parse_temperature(temperature, temp); !r.ok()) {
        return line_error(path_, line_index,
                          "Temperature string can not convert to float", r.text());
      }
    }
    for (std::size_t i = 0; i < kSensorCount; ++i) {
      if ((sensors & (1u << i)) == 0) continue;
      if (Status s = store_.append(i, code, date, time, timestamp, temp); !s.ok()) {
        store_failed_ = true;
        return s;
      }
    }
    return Status();
  }

  std::string_view path_;
  ReadingStore& store_;
  std::size_t line_index_ = 0;  // of the line being searched
  LineFields fields_;           // reused: constructing it per line shows in profiles
  DateMemo date_memo_;
  Status result_;
  bool failed_ = false;
  bool store_failed_ = false;
};

// Gives the buffer room for `capacity` bytes, keeping its first `keep`.
// Past the capacity lies the padding that splitting a line in place needs;
// all of it is initialised, since splitting reads past a line's end.
void resize_buffer(JobInput& input, std::size_t capacity, std::size_t keep) {
  auto resized = std::make_unique<char[]>(capacity + kSplitPadding);
  if (keep > 0) std::memcpy(resized.get(), input.buffer.get(), keep);
  input.buffer = std::move(resized);
  input.capacity = capacity;
}

// The readings of a store that has not sorted or spilled anything, in the
// order they were read.
void append_in_stored_order(const ReadingStore& store, TMseries& series) {
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    ReadingTexts texts;
    for (const Run& run : store.runs(i)) {
      for (const StoredReading& reading : run.readings) {
        MergedReading merged{reading, {}, {}};
        if ((reading.text & kStoredTexts) != 0) {
          ReadingStore::stored_texts(run.texts.data() + (reading.text & ~kStoredTexts),
                                     merged.date, merged.time);
        }
        std::string_view date;
        std::string_view time;
        texts.of(merged, date, time);
        series[i].push_back(TMtemp{date, time, reading.timestamp, reading.temp});
      }
    }
  }
}

}  // namespace

Status read_data(std::string_view path, TMseries& series) {
  JobInput input;
  return read_data(path, path, series, input);
}

Status read_data(std::string_view path, std::string_view system_path, TMseries& series,
                 JobInput& input) {
  ReadingStore store(StoreLimits{.memory_budget = UINT64_MAX});
  Status result = read_data(path, system_path, store, input);
  append_in_stored_order(store, series);
  return result;
}

Status read_data(std::string_view path, std::string_view system_path, ReadingStore& store,
                 JobInput& input) {
  // A FIFO or device that took a found file's place since the search must
  // not block the job: such files are opened without waiting and passed
  // over.
  const int flags =
      O_RDONLY | O_CLOEXEC | (input.pass_over_special_files ? O_NONBLOCK : 0);
  FileDescriptor file(open_path(std::string(system_path), flags));
  if (file.get() < 0) {
    return Status::error("Error opening data file " + std::string(path) + ": " +
                         os_error_text(errno));
  }
  struct stat info {};
  const bool examined = ::fstat(file.get(), &info) == 0;
  if (input.pass_over_special_files) {
    if (examined && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return Status();
    clear_nonblocking(file.get());  // regular files and directories never wait
  }
  if (examined)
    input.files_read.push_back(InputFile{identity_of(info), std::string(path)});
  store.mark();
  const auto read_error = [&](std::string_view why) {
    store.cut_back();
    return Status::error("Error reading file " + std::string(path) + ": " +
                         std::string(why));
  };

  if (input.capacity < input.chunk) resize_buffer(input, input.chunk, 0);

  FileReader reader(path, store);
  // The unfinished line at the front of the buffer: its length, how much of
  // it is checked to be UTF-8 and searched for names, and the names found.
  std::size_t carry = 0;
  std::size_t checked = 0;
  std::size_t searched = 0;
  unsigned carry_sensors = 0;
  for (;;) {
    if (input.capacity - carry < std::max<std::size_t>(1, input.chunk / 2)) {
      // A line longer than the buffer: it grows, keeping what it holds.
      resize_buffer(input, std::max(2 * input.capacity, carry + input.chunk), carry);
    }
    char* const buffer = input.buffer.get();
    const ssize_t got =
        ::read(file.get(), buffer + carry, std::min(input.chunk, input.capacity - carry));
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(os_error_text(errno));
    }
    const auto arrived = static_cast<std::size_t>(got);
    input.bytes_read += arrived;
    const std::size_t end = carry + arrived;
    const bool at_eof = arrived == 0;
    std::size_t complete = end;
    if (!at_eof) {
      // Only the new bytes are searched, so a long line costs no rescans.
      const void* const feed = memrchr(buffer + carry, '\n', arrived);
      if (feed == nullptr) {
        const std::size_t whole =
            utf8_complete_prefix(std::string_view(buffer + checked, end - checked));
        if (whole == kIllFormed) return read_error(kInvalidUtf8);
        checked += whole;
        const std::size_t from = searched > kNameOverlap ? searched - kNameOverlap : 0;
        carry_sensors |= sensors_in_line(std::string_view(buffer + from, end - from));
        searched = carry = end;
        continue;
      }
      complete = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer) + 1;
    }
    // No multi-byte sequence holds a line feed, so whole lines are checked
    // exactly.
    if (!is_valid_utf8(std::string_view(buffer + checked, complete - checked))) {
      return read_error(kInvalidUtf8);
    }
    const std::size_t from = searched > kNameOverlap ? searched - kNameOverlap : 0;
    reader.examine(buffer, buffer + from, buffer + complete, carry_sensors);
    if (at_eof || reader.store_failed()) break;
    carry = end - complete;
    std::memmove(buffer, buffer + complete, carry);
    checked = searched = 0;
    carry_sensors = 0;
    if (input.capacity > input.chunk && carry <= input.chunk / 4) {
      resize_buffer(input, input.chunk, carry);  // the long line is done
    }
  }
  file.close();
  return reader.take_result();
}

}  // namespace zrk_tm_temp
