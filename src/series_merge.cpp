// The stable merge of a series' runs, and the texts of what it gives.
#include "series_merge.hpp"

#include <algorithm>
#include <cstring>

namespace zrk_tm_temp {

namespace {

// Two 32-bit lengths stand before the date and time bytes of a stored text, so its header takes 8
// bytes.
constexpr std::size_t kEntryHeader = 2 * sizeof(std::uint32_t);

}  // namespace

// Lays out the sources, then loads the first reading of each. No reading has been handed out yet,
// so current_ is kNone and every loaded source has its key in the heap.
SeriesMerge::SeriesMerge(std::span<const Run> runs, SpillFile& spill,
                         std::size_t buffer_size)
    : current_(kNone), spill_(spill) {
  // A run in pieces is a source a piece, in their order, so that of equal
  // timestamps the earlier piece's reading comes first.
  std::size_t count = 0;
  // A run without piece ends still needs one source: runs with 0 and 3 piece ends give 1 + 3 = 4.
  for (const Run& run : runs) count += std::max<std::size_t>(run.piece_ends.size(), 1);
  sources_.resize(count);
  std::size_t i = 0;
  for (const Run& run : runs) {
    if (run.on_disk) {
      Source& source = sources_[i++];
      source.run = &run;
      source.buffer.resize(buffer_size);
      source.file_offset = run.offset;
      source.left_on_disk = run.bytes;
      continue;
    }
    const StoredReading* begin = run.readings.begin();
    if (run.piece_ends.empty()) {
      sources_[i].run = &run;
      sources_[i].next = begin;
      sources_[i++].end = run.readings.end();
      continue;
    }
    // Piece ends are exclusive, counted from the run's first reading: ends 3 and 7 give the pieces
    // [0, 3) and [3, 7).
    std::size_t piece_begin = 0;
    for (const std::size_t piece_end : run.piece_ends) {
      Source& source = sources_[i++];
      source.run = &run;
      source.next = begin + piece_begin;
      source.end = begin + piece_end;
      piece_begin = piece_end;
    }
  }
  // An empty source never enters the heap. A failed read stops the loading, and status_ then makes
  // next_of_any_run return null.
  for (std::size_t source = 0; source < sources_.size(); ++source) {
    if (advance(sources_[source])) push(source);
    if (!status_.ok()) return;
  }
}

// Returns the smallest reading left, or null at the end and on failure, which status_ tells apart.
// The source of the last reading stays out of the heap and is advanced only on the next call,
// because the returned pointer refers to its head, which advancing overwrites.
const MergedReading* SeriesMerge::next_of_any_run() {
  if (!status_.ok()) return nullptr;
  if (current_ != kNone) {
    const std::size_t source = current_;
    Source& from = sources_[source];
    if (advance(from)) {
      const Key key{sources_[source].head.reading.timestamp, source};
      // Runs nearly in order: mostly the same one goes on.
      if (heap_.empty() || key < heap_.front()) return &sources_[source].head;
      // The winner must be taken before replace_top overwrites the front. With source 0 going on
      // at 12 and source 1 waiting at 11, source 1 becomes current and the key of 12 sinks in its
      // place; one sink replaces a pop and a push.
      current_ = heap_.front().source;
      replace_top(key);
      return &sources_[current_].head;
    }
    // advance also returns false on a failed read, which must not pass for the end of this source.
    if (!status_.ok()) return nullptr;
    current_ = kNone;
  }
  if (heap_.empty()) return nullptr;
  // Removes the top: the last key takes its place and sinks. With a single key the heap is simply
  // left empty.
  current_ = heap_.front().source;
  heap_.front() = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) replace_top(heap_.front());
  return &sources_[current_].head;
}

void SeriesMerge::push(std::size_t source) {
  heap_.push_back(Key{sources_[source].head.reading.timestamp, source});
  // The standard heap keeps its largest element in front, so the comparison is reversed to keep
  // the smallest there, as replace_top expects.
  std::push_heap(heap_.begin(), heap_.end(),
                 [](const Key& a, const Key& b) { return b < a; });
}

// Puts `key` at the top and lets it sink to its place.
void SeriesMerge::replace_top(Key key) {
  const std::size_t n = heap_.size();
  std::size_t at = 0;
  for (;;) {
    std::size_t child = 2 * at + 1;
    if (child >= n) break;
    // The smaller child has to move up, or it would end below its larger sibling.
    if (child + 1 < n && heap_[child + 1] < heap_[child]) ++child;
    if (!(heap_[child] < key)) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = key;
}

// Loads the source's next reading into its head. False means the end of the source or, for a run
// on disk, possibly a failure recorded in status_.
bool SeriesMerge::advance(Source& source) {
  if (source.run->on_disk) return advance_on_disk(source);
  if (source.next == source.end) return false;
  source.head.reading = *source.next++;
  // With the flag set, the remaining bits of text are an offset into the run's texts, where the
  // lengths and characters lie.
  if ((source.head.reading.text & kStoredTexts) != 0) {
    ReadingStore::stored_texts(
        source.run->texts.data() + (source.head.reading.text & ~kStoredTexts),
        source.head.date, source.head.time);
  }
  return true;
}

// Makes `bytes` bytes from the source's position readable in its buffer.
bool SeriesMerge::have(Source& source, std::size_t bytes) {
  if (source.filled - source.position >= bytes) return true;
  const std::size_t kept = source.filled - source.position;
  // The unread bytes move to the front, so addresses into the buffer taken before this call no
  // longer hold; callers compute them again from position.
  std::memmove(source.buffer.data(), source.buffer.data() + source.position, kept);
  source.position = 0;
  source.filled = kept;
  if (source.buffer.size() < bytes) source.buffer.resize(bytes);  // a long text
  // Bounded by what is left of this run, so that bytes after it in the spill file are not taken
  // for its readings. With a buffer of 64, 10 bytes kept and 100 left, 54 are wanted.
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(source.buffer.size() - source.filled, source.left_on_disk));
  std::size_t got = 0;
  if (Status s = spill_.read_at(source.file_offset, source.buffer.data() + source.filled,
                                wanted, got);
      !s.ok()) {
    status_ = std::move(s);
    return false;
  }
  source.file_offset += got;
  source.left_on_disk -= got;
  source.filled += got;
  if (source.filled - source.position >= bytes) return true;
  status_ = spill_.error("the file ended before its readings");
  return false;
}

bool SeriesMerge::advance_on_disk(Source& source) {
  // Only a run used up exactly at a reading's border ends quietly; leftover bytes too few for a
  // reading become an error in have.
  if (source.position == source.filled && source.left_on_disk == 0) return false;
  if (!have(source, sizeof(StoredReading))) return false;
  // Copied out, since a reading after a text of odd length need not be aligned in the buffer.
  std::memcpy(&source.head.reading, source.buffer.data() + source.position,
              sizeof(StoredReading));
  if ((source.head.reading.text & kStoredTexts) == 0) {
    source.position += sizeof(StoredReading);
    return true;
  }
  if (!have(source, sizeof(StoredReading) + kEntryHeader)) return false;
  std::uint32_t lengths[2];
  std::memcpy(lengths, source.buffer.data() + source.position + sizeof(StoredReading),
              sizeof lengths);
  const std::size_t entry = kEntryHeader + std::size_t{lengths[0]} + lengths[1];
  // The entry's size is known only once its lengths are read, hence the growing requests. position
  // stays at the reading until the whole entry is in, so each request counts from the reading's
  // start.
  if (!have(source, sizeof(StoredReading) + entry)) return false;
  ReadingStore::stored_texts(
      source.buffer.data() + source.position + sizeof(StoredReading), source.head.date,
      source.head.time);
  source.position += sizeof(StoredReading) + entry;
  return true;
}

void ReadingTexts::stored_of(std::string_view date, std::string_view time,
                             TimestampText& out) {
  const std::size_t size = date.size() + 1 + time.size();
  if (size <= sizeof text_) {
    std::memcpy(text_, date.data(), date.size());
    text_[date.size()] = ' ';
    std::memcpy(text_ + date.size() + 1, time.data(), time.size());
    out = {{text_, size}, date.size()};
  } else {
    long_text_.assign(date).append(1, ' ').append(time);
    out = {long_text_, date.size()};
  }
  // The buffer may now hold this reading's text: the next reading rebuilds
  // it whole instead of reusing what is in it.
  date_code_ = kStoredTexts;
  // Coded readings have this flag clear, so their masked codes cannot equal it.
  time_code_ = kStoredTexts;
}

void ReadingTexts::read_of(const MergedReading& merged, TimestampText& out) {
  const StoredReading& reading = merged.reading;
  if ((reading.text & kStoredTexts) != 0) {
    stored_of(merged.date, merged.time, out);
    return;
  }
  // A reading that `of` could not take within the minute before: another
  // minute or shape, the leap second, or a second that outgrew one digit.
  // The date is made again when its day or shape changed, the clock always.
  const std::int64_t day = day_number(reading.timestamp);
  const std::uint32_t date_code = reading.text & kDateCodeBits;
  if (day != date_day_ || date_code != date_code_) {
    // The writers return the end of what they wrote, so lengths come from subtracting the buffer's
    // start.
    date_length_ = static_cast<std::size_t>(
        write_coded_date(reading.timestamp, date_code, text_) - text_);
    text_[date_length_] = ' ';
    date_day_ = day;
    date_code_ = date_code;
  }
  clock_end_ = static_cast<std::size_t>(
      write_coded_clock(reading.timestamp, reading.text, text_ + date_length_ + 1) -
      text_);
  // The second of the day modulo 60 is taken off: 93784 is 7384 seconds into day 1, 4 past the
  // minute, so the minute starts at 93780.
  minute_start_ = reading.timestamp - (reading.timestamp - day * kSecondsPerDay) % 60;
  time_second_ = reading.timestamp;
  time_code_ = reading.text & (kDateCodeBits | kClockCodeBits);
  // Written after clock_end_ is kept, so that clock_end_ marks the clock's end without the
  // fraction.
  const char* const end = write_coded_fraction(reading.text, text_ + clock_end_);
  out = {{text_, static_cast<std::size_t>(end - text_)}, date_length_};
}

namespace {

// The parts of a time text "h:m:s[.f]" kept beside its reading that its
// timestamp does not give: whether the second is 60, and the fraction with
// its ".".
bool is_leap_second(std::string_view time) {
  // In "23:59:60.5" the last colon is at 5 and the point at 8, which gives "60". Without a point
  // the count is huge and substr stops at the text's end.
  const std::size_t colon = time.rfind(':');
  const std::string_view second = time.substr(colon + 1, time.find('.') - colon - 1);
  return second == "60";
}
std::string_view fraction_of(std::string_view time) {
  const std::size_t point = time.find('.');
  return point == std::string_view::npos ? std::string_view() : time.substr(point);
}

}  // namespace

void ReadingTexts::iso_of(const MergedReading& merged, TimestampText& out) {
  const StoredReading& reading = merged.reading;
  const std::int64_t day = day_number(reading.timestamp);
  // Readings of the same day reuse the date and its 'T' already in the buffer; the clock is
  // written anew each time.
  if (day != date_day_) {
    date_length_ =
        static_cast<std::size_t>(write_iso_date(reading.timestamp, text_) - text_);
    text_[date_length_] = 'T';
    date_day_ = day;
  }
  char* const time = text_ + date_length_ + 1;
  if ((reading.text & kStoredTexts) == 0) {
    const bool leap = (reading.text & kLeapCodeBit) != 0;
    const char* const end = write_coded_fraction(
        reading.text, write_iso_clock(reading.timestamp, leap, time));
    out = {{text_, static_cast<std::size_t>(end - text_)}, date_length_};
    return;
  }
  char* const clock_end =
      write_iso_clock(reading.timestamp, is_leap_second(merged.time), time);
  const std::string_view fraction = fraction_of(merged.time);
  // A stored fraction can have any length, so it is measured against the buffer before it is
  // copied.
  if (clock_end + fraction.size() <= text_ + sizeof text_) {
    // An empty fraction may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!fraction.empty()) std::memcpy(clock_end, fraction.data(), fraction.size());
    out = {{text_, static_cast<std::size_t>(clock_end - text_) + fraction.size()},
           date_length_};
    return;
  }
  // Date and clock are copied out of text_, which keeps its date for the next reading of that day.
  long_text_.assign(text_, clock_end).append(fraction);
  out = {long_text_, date_length_};
}

}  // namespace zrk_tm_temp
