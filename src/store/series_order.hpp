// Putting readings into time order, stably.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"
#include "store/run.hpp"
#include "text/datetime.hpp"

namespace zrk_tm_temp {

// Orders each series by timestamp; readings with equal timestamps keep their
// order. A plain form over TMseries (see read_data): the jobs order a
// store's runs instead, by sort_run and the merge.
void sort_data(TMseries& series);

// What puts a series in order: the timestamp alone, whole seconds, or the
// whole instant, where within a second the leap second comes after second
// 59 and then the fraction decides. Either way readings that tie keep the
// order they were read in.
enum class ReadingOrder : bool { by_second, by_instant };

// Of a merged reading, whose time text is given when it is stored.
inline std::uint32_t within_second(const MergedReading& merged) {
  const StoredReading& reading = merged.reading;
  if ((reading.code & kStoredTexts) == 0) return within_second(reading.code);
  return within_second(instant_of(reading.timestamp, merged.time));
}
// Of a reading of a run, whose stored texts, if it has them, are in `texts`.
inline std::uint32_t within_second(const StoredReading& reading, const char* texts) {
  if ((reading.code & kStoredTexts) == 0) return within_second(reading.code);
  std::string_view date;
  std::string_view time;
  stored_texts(texts + (reading.code & ~kStoredTexts), date, time);
  return within_second(instant_of(reading.timestamp, time));
}

// Whether reading `a` of a run comes before `b` in `order`; the run's
// stored texts are in `texts`.
inline bool comes_before(const StoredReading& a, const StoredReading& b,
                         ReadingOrder order, const char* texts) {
  if (a.timestamp != b.timestamp || order == ReadingOrder::by_second)
    return a.timestamp < b.timestamp;
  return within_second(a, texts) < within_second(b, texts);
}

// The first reading of a piece of a series, each piece in order, for a
// merge: earliest first, by timestamp, then by the place within its second
// (0 in the order of seconds), then of the pieces that tie the earlier.
struct PieceHead {
  std::int64_t timestamp;
  std::uint32_t within;
  std::size_t piece;
  friend bool operator<(const PieceHead& a, const PieceHead& b) {
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    if (a.within != b.within) return a.within < b.within;
    return a.piece < b.piece;
  }
};
// Sorts heads given in the order of their pieces, earliest first.
void sort_piece_heads(std::span<PieceHead> heads);

// The pieces a run's readings lie in: where each but the first begins,
// ascending (at each file's first reading, say), and whether each piece is
// in order as it is; otherwise each is put in order by an insertion pass.
struct RunPieces {
  std::span<const std::size_t> starts;
  bool each_in_order = false;
};

// Sorts the readings of a run in `order`, stably; `texts` are the run's
// stored texts. `scratch` is memory the caller reuses from run to run.
// The run's `pieces` are each put in order by themselves, and then merged.
void sort_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
              std::vector<StoredReading>& scratch, RunPieces pieces = {});

// The same, or, for a run of several files, each piece put in order and
// left for the reader to merge: `piece_ends` then holds where each piece
// ends, and is empty when the whole run is in order. A reading of a piece
// comes before a reading that ties with it of a later piece.
void order_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
               std::vector<StoredReading>& scratch, std::vector<std::size_t>& piece_ends,
               RunPieces pieces = {});

}  // namespace zrk_tm_temp
