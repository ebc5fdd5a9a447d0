// Data from an instrument comes nearly in time order: most runs are sorted
// already or need a few short moves, which an insertion pass makes. A run
// of several files holds pieces like that, one a file, which the pass
// finds and a merge then joins. One that would need more moves than it has
// readings, or has too many pieces, is sorted by a least significant digit
// radix sort of its timestamps instead, a few linear passes over a narrow
// range of seconds. All keep readings of equal timestamps in their order,
// so the sort is stable.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/vocabulary.hpp"
#include "store/series_order.hpp"

namespace zrk_tm_temp {

namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// A stretch of a run that is in order once its few late readings moved.
struct Piece {
  std::size_t begin;
  std::size_t end;
};

// More pieces than this, and the radix sort is cheaper than their merge.
constexpr std::size_t kMostPieces = 4096;
// A late reading moves back at most this far within its piece.
constexpr std::size_t kLongestMove = 256;

// Sorts by insertion within pieces: a reading that would move far back
// starts the next piece, as the first reading of a file of earlier
// readings does. True with the pieces, each in order, as long as
// the moves stay below one per reading and the pieces are few; false, with
// the readings still in an order whose equal timestamps keep their first
// order, when it gives up.
bool insertion_pass(std::span<StoredReading> readings, std::vector<Piece>& pieces) {
  pieces.clear();
  std::size_t moves_left = readings.size();
  std::size_t start = 0;  // of the piece; its first reading is its earliest
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (readings[i].timestamp >= readings[i - 1].timestamp) continue;
    const StoredReading held = readings[i];
    // A reading that would pass more than kLongestMove readings, or the
    // piece's first, starts the next piece instead.
    const std::size_t reach = i - start > kLongestMove ? i - kLongestMove : start;
    if (held.timestamp < readings[reach].timestamp) {
      if (pieces.size() + 1 == kMostPieces) return false;
      pieces.push_back({start, i});
      start = i;
      continue;
    }
    std::size_t j = i;
    // Only later readings with a larger timestamp are passed, never an equal
    // one, nor the piece's first.
    while (readings[j - 1].timestamp > held.timestamp) {
      if (moves_left == 0) {
        readings[j] = held;
        return false;
      }
      --moves_left;
      readings[j] = readings[j - 1];
      --j;
    }
    readings[j] = held;
  }
  pieces.push_back({start, readings.size()});
  return true;
}

// Merges the pieces, each in order, into `scratch` and back: of equal
// timestamps the earlier piece's reading comes first, so the merge is as
// stable as the pieces. Mostly one piece goes on for long: it is taken
// straight while it comes before every other one's next reading.
void merge_pieces(std::span<StoredReading> readings, std::span<Piece> pieces,
                  std::vector<StoredReading>& scratch) {
  struct Head {
    std::int64_t timestamp;
    std::size_t piece;
    bool operator>(const Head& other) const {
      return timestamp > other.timestamp ||
             (timestamp == other.timestamp && piece > other.piece);
    }
  };
  std::vector<Head> heap;  // earliest on top
  heap.reserve(pieces.size());
  for (std::size_t p = 0; p < pieces.size(); ++p)
    heap.push_back({readings[pieces[p].begin].timestamp, p});
  std::make_heap(heap.begin(), heap.end(), std::greater<>());
  scratch.resize(readings.size());
  StoredReading* out = scratch.data();
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const std::size_t p = heap.back().piece;
    heap.pop_back();
    // Taken while before the next head: strictly earlier, or as early and
    // of an earlier piece. In locals, which the stores cannot change.
    const Head next = heap.empty() ? Head{INT64_MAX, SIZE_MAX} : heap.front();
    const StoredReading* from = readings.data() + pieces[p].begin;
    const StoredReading* const end = readings.data() + pieces[p].end;
    do {
      *out++ = *from++;
    } while (from != end && (from->timestamp < next.timestamp ||
                             (from->timestamp == next.timestamp && p < next.piece)));
    pieces[p].begin = static_cast<std::size_t>(from - readings.data());
    if (from != end) {
      heap.push_back({from->timestamp, p});
      std::push_heap(heap.begin(), heap.end(), std::greater<>());
    }
  }
  std::copy(scratch.begin(), scratch.end(), readings.begin());
}

void radix_sort(std::span<StoredReading> readings, std::vector<StoredReading>& scratch) {
  std::int64_t low = readings[0].timestamp;
  std::int64_t high = low;
  for (const StoredReading& r : readings) {
    low = std::min(low, r.timestamp);
    high = std::max(high, r.timestamp);
  }
  const auto range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  scratch.resize(readings.size());
  StoredReading* from = readings.data();
  StoredReading* to = scratch.data();
  const std::size_t n = readings.size();
  std::array<std::size_t, kBuckets> offsets;
  const auto bits = static_cast<int>(std::bit_width(range));
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    const auto digit = [low, shift](const StoredReading& r) {
      return static_cast<std::size_t>((static_cast<std::uint64_t>(r.timestamp) -
                                       static_cast<std::uint64_t>(low)) >>
                                      shift) &
             (kBuckets - 1);
    };
    offsets.fill(0);
    for (std::size_t i = 0; i < n; ++i) ++offsets[digit(from[i])];
    if (offsets[digit(from[0])] == n) continue;  // one digit: nothing moves
    std::size_t sum = 0;
    for (std::size_t& offset : offsets) sum += std::exchange(offset, sum);
    for (std::size_t i = 0; i < n; ++i) to[offsets[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != readings.data()) std::copy(from, from + n, readings.data());
}

}  // namespace

void sort_run(std::span<StoredReading> readings, std::vector<StoredReading>& scratch) {
  if (readings.size() < 2) return;
  std::vector<Piece> pieces;
  if (insertion_pass(readings, pieces)) {
    if (pieces.size() > 1) merge_pieces(readings, pieces, scratch);
    return;
  }
  radix_sort(readings, scratch);
}

void order_run(std::span<StoredReading> readings, std::vector<StoredReading>& scratch,
               std::vector<std::size_t>& piece_ends) {
  piece_ends.clear();
  if (readings.size() < 2) return;
  std::vector<Piece> pieces;
  if (insertion_pass(readings, pieces)) {
    if (pieces.size() > 1) {
      for (const Piece& piece : pieces) piece_ends.push_back(piece.end);
    }
    return;
  }
  radix_sort(readings, scratch);
}

void sort_data(TMseries& series) {
  for (std::vector<TMtemp>& readings : series) {
    std::stable_sort(
        readings.begin(), readings.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
  }
}

}  // namespace zrk_tm_temp
