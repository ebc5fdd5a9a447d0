// Reading one raw data file into the four series. The file streams through
// the job's buffer once: each stretch of whole lines is checked to be UTF-8,
// searched for sensor names and its sensor lines parsed, while the bytes are
// still in cache. Errors keep the order they would have if the file were
// read whole first: an unreadable file or invalid UTF-8 anywhere appends
// nothing and wins over a bad sensor line before it.
#include "read/reader.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.hpp"
#include "read/file_source.hpp"
#include "read/line_examiner.hpp"
#include "read/scan/scan.hpp"
#include "store/timestamp_text.hpp"
#include "text/line_folding.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// A sensor name is 5 bytes; a name cut by the end of what was searched
// begins in its last 4 bytes.
constexpr std::size_t kNameOverlap = 4;

// Gives the buffer room for `capacity` bytes, keeping its first `keep`.
// Past the capacity lies the padding that splitting a line in place needs;
// all of it is initialised, since splitting reads past a line's end.
void resize_buffer(JobReading& input, std::size_t capacity, std::size_t keep) {
  auto resized = std::make_unique<char[]>(capacity + kSplitPadding);
  if (keep > 0) std::memcpy(resized.get(), input.buffer.bytes.get(), keep);
  input.buffer.bytes = std::move(resized);
  input.buffer.capacity = capacity;
}

// The unfinished line at the front of the buffer: its length, how much of
// it is checked to be UTF-8 and searched for names, the names found, and
// how much of it is folded.
struct UnfinishedLine {
  std::size_t length = 0;
  std::size_t checked = 0;
  std::size_t searched = 0;
  unsigned sensors = 0;
  LineFolding folding;
  std::uint64_t dropped = 0;  // bytes of the file that folding left out
};

// Folds what the line holds of its checked and searched bytes, but for the
// last few, in which a name or a character may go on in the next read.
void fold(UnfinishedLine& line, char* buffer) {
  if (line.checked == 0 || line.searched != line.length) return;
  std::size_t keep_from =
      std::min(line.checked, line.length > kNameOverlap ? line.length - kNameOverlap : 0);
  while (keep_from > line.folding.folded &&
         (static_cast<unsigned char>(buffer[keep_from]) & 0xC0) == 0x80) {
    --keep_from;  // the start of a character
  }
  if (keep_from <= line.folding.folded) return;
  const std::size_t length = fold_line(buffer, keep_from, line.length, line.folding);
  const std::size_t dropped = line.length - length;
  line.dropped += dropped;
  line.checked -= dropped;
  line.length = line.searched = length;
}

// The line has grown to `end` bytes without reaching its line feed: the new
// bytes are checked and searched, so that a long line costs no rescans.
// False when they are not UTF-8.
bool extend(UnfinishedLine& line, const char* buffer, std::size_t end) {
  const std::size_t whole =
      utf8_complete_prefix(std::string_view(buffer + line.checked, end - line.checked));
  if (whole == kIllFormed) return false;
  line.checked += whole;
  const std::size_t from =
      line.searched > kNameOverlap ? line.searched - kNameOverlap : 0;
  line.sensors |= sensors_in_line(std::string_view(buffer + from, end - from));
  line.searched = line.length = end;
  return true;
}

// True when [from, to) is UTF-8, counting its line feeds into `line_feeds`
// unless it is null. Telemetry is nearly all ASCII: a line with other bytes
// is checked on its own, and the scan goes on after it.
bool check_lines(const char* from, const char* to, std::size_t* line_feeds) {
  for (;;) {
    from = line_feeds != nullptr ? ascii_line_feeds(from, to, *line_feeds)
                                 : ascii_end(from, to);
    if (from == to) return true;
    const void* const feed = std::memchr(from, '\n', static_cast<std::size_t>(to - from));
    const char* const line_end = feed != nullptr ? static_cast<const char*>(feed) : to;
    if (!is_valid_utf8(std::string_view(from, static_cast<std::size_t>(line_end - from))))
      return false;
    from = line_end;
  }
}

// Hands `examiner` the file's bytes in stretches of whole lines, each
// checked to be UTF-8 first, through the job's buffer. Fails on a read error
// or invalid UTF-8 anywhere in the file, which win over a bad sensor line
// found before them: the caller appends nothing then.
// The progress line, when the job keeps one, after each piece read.
void show_progress(const FileSource& source, const ReadingStore& store,
                   JobReading& input) {
  if (input.settings.progress == nullptr || !input.settings.progress->enabled()) return;
  ProgressCount count = input.counts.progress_count;
  count.bytes += source.file_bytes();
  for (std::size_t i = 0; i < kSensorCount; ++i) count.readings += store.size(i);
  input.settings.progress->update(count);
}

// Room in the buffer for the next read after the unfinished line: a line
// longer than the buffer keeps only what its reading needs; when even that
// does not fit, the buffer grows, within the line's allowance.
Status make_room(UnfinishedLine& line, JobReading& input) {
  const std::size_t least_room = std::max<std::size_t>(1, input.settings.chunk / 2);
  if (input.buffer.capacity - line.length >= least_room) return Status();
  fold(line, input.buffer.bytes.get());
  if (input.buffer.capacity - line.length >= least_room) return Status();
  const std::size_t capacity =
      std::max(2 * input.buffer.capacity, line.length + input.settings.chunk);
  // Both buffers are held while the line moves.
  if (input.buffer.capacity + capacity > input.settings.line_allowance)
    return out_of_memory();
  resize_buffer(input, capacity, line.length);
  return Status();
}

Status feed_lines(FileSource& source, JobReading& input, LineExaminer& examiner,
                  const ReadingStore& store) {
  if (input.buffer.capacity < input.settings.chunk)
    resize_buffer(input, input.settings.chunk, 0);
  UnfinishedLine line;
  // Lines are counted as they are read only where a count is asked for or
  // the file cannot be read again; elsewhere a bad line's number comes from
  // reading the file again up to the stretch it is in, which starts at this
  // offset of the file.
  std::uint64_t stretch_offset = 0;
  examiner.count_lines_by([&source, &stretch_offset](std::uint64_t& lines) {
    return source.count_line_feeds(stretch_offset, lines);
  });
  for (;;) {
    if (Status s = make_room(line, input); !s.ok()) return s;
    char* const buffer = input.buffer.bytes.get();
    std::size_t arrived = 0;
    if (Status s = source.read(
            buffer + line.length,
            std::min(input.settings.chunk, input.buffer.capacity - line.length), arrived);
        !s.ok()) {
      input.counts.file_unreadable = true;
      return s;
    }
    show_progress(source, store, input);
    const std::size_t end = line.length + arrived;
    const bool at_eof = arrived == 0;
    std::size_t complete = end;
    if (!at_eof) {
      // Only the new bytes are searched for the last line feed.
      const void* const feed = memrchr(buffer + line.length, '\n', arrived);
      if (feed == nullptr) {
        if (!extend(line, buffer, end)) {
          input.counts.file_unreadable = true;
          return source.read_error(kInvalidUtf8);
        }
        continue;
      }
      complete = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer) + 1;
    }
    // Passing bad lines over numbers each of them.
    const bool count_lines = input.settings.count_lines ||
                             input.settings.passed_over != nullptr ||
                             !source.rereadable();
    // No multi-byte sequence holds a line feed, so whole lines are checked
    // exactly.
    std::size_t line_feeds = 0;
    if (!check_lines(buffer + line.checked, buffer + complete,
                     count_lines ? &line_feeds : nullptr)) {
      input.counts.file_unreadable = true;
      return source.read_error(kInvalidUtf8);
    }
    const std::size_t from =
        line.searched > kNameOverlap ? line.searched - kNameOverlap : 0;
    examiner.examine(buffer, buffer + from, buffer + complete, line.sensors,
                     count_lines ? line_feeds : LineExaminer::kLineFeedsNotCounted);
    // A last line without a line feed is a line too.
    if (count_lines)
      input.counts.lines +=
          line_feeds + (at_eof && complete > 0 && buffer[complete - 1] != '\n');
    if (at_eof || examiner.store_failed()) return Status();
    stretch_offset += complete + line.dropped;
    line = UnfinishedLine{.length = end - complete, .folding = {}};
    std::memmove(buffer, buffer + complete, line.length);
    if (input.buffer.capacity > input.settings.chunk &&
        line.length <= input.settings.chunk / 4) {
      resize_buffer(input, input.settings.chunk, line.length);  // the long line is done
    }
  }
}

// The readings of a store that has not sorted or spilled anything, in the
// order they were read.
void append_in_stored_order(const ReadingStore& store, TMseries& series) {
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    TimestampRebuilder texts;
    for (const Run& run : store.runs(i)) {
      for (const StoredReading& reading : run.readings) {
        MergedReading merged{reading, {}, {}};
        if ((reading.code & kStoredTexts) != 0) {
          stored_texts(run.texts.data() + (reading.code & ~kStoredTexts), merged.date,
                       merged.time);
        }
        TimestampText text;
        texts.of(merged, text);
        series[i].push_back(
            TMtemp{text.date(), text.time(), reading.timestamp, reading.temp});
      }
    }
  }
}

}  // namespace

Status read_data(std::string_view path, TMseries& series) {
  JobReading input;
  return read_data(path, path, series, input);
}

Status read_data(std::string_view path, std::string_view system_path, TMseries& series,
                 JobReading& input) {
  ReadingStore store(StoreLimits{.memory_budget = UINT64_MAX, .keep_read_order = true});
  Status result = read_data(path, system_path, store, input);
  append_in_stored_order(store, series);
  return result;
}

Status read_data(std::string_view path, std::string_view system_path, ReadingStore& store,
                 JobReading& input) {
  FileSource source;
  input.counts.file_unreadable = false;
  if (Status s = source.open(path, system_path, input.settings.pass_over_special_files,
                             input.settings.decompress, input.settings.decoder_memory);
      !s.ok()) {
    input.counts.file_unreadable = true;
    return s;
  }
  if (source.passed_over()) return Status();
  if (source.identity())
    input.counts.files_read.push_back(ReadFile{*source.identity(), input.counts.input});
  store.mark();
  // A file that cannot be read whole counts for nothing, its bad lines
  // included, wherever what makes it unreadable lies.
  std::optional<HeldLines> held;
  if (input.settings.passed_over != nullptr) held.emplace(*input.settings.passed_over);
  const std::uint64_t lines_before = input.counts.lines;
  LineExaminer examiner(
      path, store,
      input.settings.scan != nullptr ? *input.settings.scan : widest_scan_form(),
      input.settings.filter, held ? &*held : nullptr);
  if (Status s = feed_lines(source, input, examiner, store); !s.ok()) {
    store.cut_back();  // what cannot be read whole appends nothing
    input.counts.lines = lines_before;
    return s;
  }
  input.counts.decompressed_last = source.decompressed();
  input.counts.progress_count.bytes += source.file_bytes();
  source.close();
  if (held) {
    // The reports would land in the middle of the progress line.
    if (!held->reports.empty() && input.settings.progress != nullptr)
      input.settings.progress->erase();
    pass_over_lines(*input.settings.passed_over, *held);
  }
  Status result = examiner.take_result();
  if (result.ok()) ++input.counts.files_converted;
  return result;
}

}  // namespace zrk_tm_temp
