// The stable merge of a series' runs.
#include "store/series_merge.hpp"

#include <algorithm>
#include <cstring>

namespace zrk_tm_temp {

// The sources keep pointers into `runs`, which must stay in place, unchanged, while the merge is
// used.
SeriesMerge::SeriesMerge(std::span<const Run> runs, SpillFile& spill,
                         std::size_t buffer_size, ReadingOrder order)
    : current_(kNone), order_(order), spill_(spill) {
  // A run in pieces is a source a piece, in their order, so that of equal
  // timestamps the earlier piece's reading comes first.
  std::size_t count = 0;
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
    std::size_t piece_begin = 0;
    for (const std::size_t piece_end : run.piece_ends) {
      Source& source = sources_[i++];
      source.run = &run;
      source.next = begin + piece_begin;
      source.end = begin + piece_end;
      piece_begin = piece_end;
    }
  }
  waiting_.reserve(sources_.size());
  for (std::size_t source = 0; source < sources_.size(); ++source) {
    if (!advance(sources_[source])) {
      // advance() returns false for an empty run as well as for a failed read; only status_ tells
      // them apart.
      if (!status_.ok()) return;
      continue;
    }
    if (sources_[source].run->on_disk) {
      push(key_of(source));
    } else {
      waiting_.push_back(key_of(source));
    }
  }
  // Heads were added by source number and the sort is stable, so ties stay in the order of the
  // runs.
  sort_piece_heads(waiting_);
  note_others();
}

// The current source is in neither the heap nor waiting_. It is advanced first and stays current
// if its new head still comes first; otherwise its key goes into the heap and the winner, whose
// head is already loaded, takes over.
const MergedReading* SeriesMerge::next_of_any_run() {
  if (!status_.ok()) return nullptr;
  if (current_ != kNone) {
    const std::size_t source = current_;
    Source& from = sources_[source];
    if (advance(from)) {
      const Key key = key_of(source);
      // Runs nearly in order: mostly the same one goes on.
      if (key.timestamp < others_from_) return &from.head;
      // Equal timestamps need the whole key: at 100 against 100, source 2 goes before source 5
      // when their places within the second are equal.
      if (waiting_first()) {
        if (!(waiting_[next_waiting_] < key)) return &from.head;
        current_ = waiting_[next_waiting_++].piece;
        push(key);
      } else {
        if (heap_.empty() || key < heap_.front()) return &from.head;
        // Read before replace_top(), which overwrites the top.
        current_ = heap_.front().piece;
        replace_top(key);
      }
      note_others();
      return &sources_[current_].head;
    }
    if (!status_.ok()) return nullptr;
  }
  current_ = take_first();
  note_others();
  return current_ == kNone ? nullptr : &sources_[current_].head;
}

std::size_t SeriesMerge::take_first() {
  if (waiting_first()) return waiting_[next_waiting_++].piece;
  if (heap_.empty()) return kNone;
  const std::size_t first = heap_.front().piece;
  const Key last = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) replace_top(last);
  return first;
}

void SeriesMerge::note_others() {
  // With no others the bound is INT64_MAX, so next() can go on straight through the last source in
  // memory.
  others_from_ = heap_.empty() ? INT64_MAX : heap_.front().timestamp;
  if (next_waiting_ < waiting_.size())
    others_from_ = std::min(others_from_, waiting_[next_waiting_].timestamp);
}

SeriesMerge::Key SeriesMerge::key_of(std::size_t source) const {
  const MergedReading& head = sources_[source].head;
  // A zero place within the second leaves ties to the source number alone.
  if (order_ == ReadingOrder::by_second) return Key{head.reading.timestamp, 0, source};
  return Key{head.reading.timestamp, within_second(head), source};
}

void SeriesMerge::push(Key key) {
  heap_.push_back(key);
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
    if (child + 1 < n && heap_[child + 1] < heap_[child]) ++child;
    if (!(heap_[child] < key)) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = key;
}

bool SeriesMerge::advance(Source& source) {
  if (source.run->on_disk) return advance_on_disk(source);
  if (source.next == source.end) return false;
  source.head.reading = *source.next++;
  if ((source.head.reading.code & kStoredTexts) != 0) {
    stored_texts(source.run->texts.data() + (source.head.reading.code & ~kStoredTexts),
                 source.head.date, source.head.time);
  }
  return true;
}

// Makes `bytes` bytes from the source's position readable in its buffer.
bool SeriesMerge::have(Source& source, std::size_t bytes) {
  if (source.filled - source.position >= bytes) return true;
  const std::size_t kept = source.filled - source.position;
  // Moving the unread bytes to the front leaves views into the buffer stale, which is why a head's
  // texts last only until the next call.
  std::memmove(source.buffer.data(), source.buffer.data() + source.position, kept);
  source.position = 0;
  source.filled = kept;
  if (source.buffer.size() < bytes) source.buffer.resize(bytes);  // a long text
  // Bounded by what is left of the run, so that bytes beyond its end are never read: with 4080
  // bytes free and 1000 left, it asks for 1000.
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
  // The run ends only at a record's boundary; leftover bytes too few for a record make have() set
  // an error.
  if (source.position == source.filled && source.left_on_disk == 0) return false;
  if (!have(source, sizeof(StoredReading))) return false;
  // Copied bytewise, since a record after a text entry may lie at any alignment.
  std::memcpy(&source.head.reading, source.buffer.data() + source.position,
              sizeof(StoredReading));
  if ((source.head.reading.code & kStoredTexts) == 0) {
    source.position += sizeof(StoredReading);
    return true;
  }
  // The entry's size is known only once its header is read, so it is fetched in steps. `position`
  // stays at the record until the end, so each have() counts from there. A date of 10 bytes and a
  // time of 8 make an entry of 8 + 10 + 8 = 26.
  if (!have(source, sizeof(StoredReading) + kTextEntryHeader)) return false;
  const std::size_t entry =
      text_entry_size(source.buffer.data() + source.position + sizeof(StoredReading));
  if (!have(source, sizeof(StoredReading) + entry)) return false;
  // The views are taken only after the last have(), which may move or reallocate the buffer.
  stored_texts(source.buffer.data() + source.position + sizeof(StoredReading),
               source.head.date, source.head.time);
  source.position += sizeof(StoredReading) + entry;
  return true;
}

}  // namespace zrk_tm_temp
