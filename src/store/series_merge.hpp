// One series of a store in time order: a stable merge of its sorted runs.
// Of readings that tie the earlier run's comes first, and a run keeps its
// own order, so the merge gives exactly the order of one stable sort of
// everything the series was given. The runs and pieces in memory wait, in
// the order of their first readings, until the merge reaches them: those
// of a tree's files mostly follow one another, so that few are under way
// at once however many there are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "store/run.hpp"
#include "store/series_order.hpp"
#include "store/spill_file.hpp"

namespace zrk_tm_temp {

class SeriesMerge {
 public:
  // `runs` are sorted in `order`; those on disk are read through buffers of
  // `buffer_size` bytes.
  SeriesMerge(std::span<const Run> runs, SpillFile& spill, std::size_t buffer_size,
              ReadingOrder order);

  // The next reading, valid until the next call; null after the last one
  // or on a read failure.
  const MergedReading* next() {
    if (current_ != kNone && status_.ok()) {
      Source& from = sources_[current_];
      // In memory, with a code for its texts, and no other run due: the
      // usual next reading, taken straight.
      if (from.next != from.end && (from.next->code & kStoredTexts) == 0 &&
          from.next->timestamp < others_from_) {
        from.head.reading = *from.next++;
        return &from.head;
      }
    }
    return next_of_any_run();
  }
  // Success, or why a run on disk could not be read.
  const Status& status() const { return status_; }

  // The readings that may be taken straight after the one next() gave:
  // those of its run from `next`, in memory up to `end`, for as long as
  // they have codes for their texts and come before `before`, the earliest
  // of the other runs. Empty when there are none.
  struct Straight {
    const StoredReading* next = nullptr;
    const StoredReading* end = nullptr;
    std::int64_t before = 0;
  };
  Straight straight() const {
    if (current_ == kNone || !status_.ok()) return {};
    const Source& from = sources_[current_];
    return {from.next, from.end, others_from_};
  }
  // The straight readings before `upto` were taken.
  void took_straight(const StoredReading* upto) { sources_[current_].next = upto; }

 private:
  struct Source {
    const Run* run = nullptr;
    // In memory: the readings not yet taken.
    const StoredReading* next = nullptr;
    const StoredReading* end = nullptr;
    // On disk: the buffer and what of the run is not yet in it.
    std::vector<char> buffer;
    std::size_t position = 0;
    std::size_t filled = 0;
    std::uint64_t file_offset = 0;
    std::uint64_t left_on_disk = 0;
    MergedReading head;
  };

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const MergedReading* next_of_any_run();
  bool advance(Source& source);
  bool advance_on_disk(Source& source);
  bool have(Source& source, std::size_t bytes);
  // Of two heads the one with the smaller timestamp comes first, then, in
  // instant order, the one earlier within the second, and of ties that of
  // the earlier run; `piece` is the source.
  using Key = PieceHead;
  Key key_of(std::size_t source) const;
  void push(Key key);
  void replace_top(Key key);
  // Whether the first of the others is one that waits, not one under way;
  // false when there are none.
  bool waiting_first() const {
    return next_waiting_ < waiting_.size() &&
           (heap_.empty() || waiting_[next_waiting_] < heap_.front());
  }
  // The source that comes first of those under way and those waiting, taken
  // out of them; kNone when there is none.
  std::size_t take_first();
  void note_others();

  std::vector<Source> sources_;
  // The sources under way but the current one, earliest on top; those not
  // yet under way, earliest first, from `next_waiting_` on; and the
  // earliest timestamp of all of them.
  std::vector<Key> heap_;
  std::vector<Key> waiting_;
  std::size_t next_waiting_ = 0;
  std::int64_t others_from_ = INT64_MAX;
  std::size_t current_;  // source of the reading last given out
  ReadingOrder order_;
  SpillFile& spill_;
  Status status_;
};

}  // namespace zrk_tm_temp
