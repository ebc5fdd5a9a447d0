// Data from an instrument comes nearly in time order: most runs are kept in
// order as they are appended (run_tails), and a run left out of order mostly
// needs a few short moves, which an insertion pass makes. A run
// of several files holds pieces like that, one a file, which the pass
// finds and a merge then joins. One that would need more moves than it has
// readings, or has too many pieces, is sorted by a least significant digit
// radix sort of its timestamps instead, a few linear passes over a narrow
// range of seconds. All keep readings of equal timestamps in their order,
// so the sort is stable. In instant order the readings of one second are
// ordered by their fraction on the way, which mostly costs nothing: a
// second mostly has one reading of a series, or a few in order.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <type_traits>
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

// Timestamps alone, or within each second the place of the instant: a
// reading's key is its timestamp and `within`, compared in that order.
struct BySecond {
  static std::uint32_t within(const StoredReading& /*reading*/) { return 0; }
  static bool before(const StoredReading& a, const StoredReading& b) {
    return a.timestamp < b.timestamp;
  }
};
struct ByInstant {
  const char* texts;
  std::uint32_t within(const StoredReading& reading) const {
    return within_second(reading, texts);
  }
  bool before(const StoredReading& a, const StoredReading& b) const {
    return a.timestamp < b.timestamp ||
           (a.timestamp == b.timestamp && within(a) < within(b));
  }
};

// Sorts by insertion within pieces: a reading that would move far back
// starts the next piece, as the first reading of a file of earlier
// readings does. True with the pieces, each in order, as long as
// the moves stay below one per reading and the pieces are few; false, with
// the readings still in an order whose ties keep their first order, when
// it gives up.
// Kept apart from its callers, whose registers it would otherwise share in
// its loop over every reading.
template <typename Order>
[[gnu::noinline]] bool insertion_pass(std::span<StoredReading> readings,
                                      const Order& order, std::vector<Piece>& pieces) {
  pieces.clear();
  std::size_t moves_left = readings.size();
  std::size_t start = 0;  // of the piece; its first reading is its earliest
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (!order.before(readings[i], readings[i - 1])) continue;
    const StoredReading held = readings[i];
    // A reading that would pass more than kLongestMove readings, or the
    // piece's first, starts the next piece instead.
    const std::size_t reach = i - start > kLongestMove ? i - kLongestMove : start;
    if (order.before(held, readings[reach])) {
      if (pieces.size() + 1 == kMostPieces) return false;
      pieces.push_back({start, i});
      start = i;
      continue;
    }
    std::size_t j = i;
    // Only later readings that come after it are passed, never a tie, nor
    // the piece's first.
    while (order.before(held, readings[j - 1])) {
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

// Merges the pieces, each in order, into `scratch` and back: of readings
// that tie the earlier piece's comes first, so the merge is as stable as
// the pieces. Mostly one piece goes on for long: it is taken straight while
// it comes before every other one's next reading.
template <typename Order>
void merge_pieces(std::span<StoredReading> readings, const Order& order,
                  std::span<Piece> pieces, std::vector<StoredReading>& scratch) {
  struct Head {
    std::int64_t timestamp;
    std::uint32_t within;
    std::size_t piece;
    bool operator>(const Head& other) const {
      if (timestamp != other.timestamp) return timestamp > other.timestamp;
      if (within != other.within) return within > other.within;
      return piece > other.piece;
    }
  };
  const auto head_of = [&](std::size_t p) {
    const StoredReading& first = readings[pieces[p].begin];
    return Head{first.timestamp, order.within(first), p};
  };
  std::vector<Head> heap;  // earliest on top
  heap.reserve(pieces.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) heap.push_back(head_of(p));
  std::make_heap(heap.begin(), heap.end(), std::greater<>());
  scratch.resize(readings.size());
  StoredReading* out = scratch.data();
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const std::size_t p = heap.back().piece;
    heap.pop_back();
    // Taken while before the next head: strictly earlier, or tied and of
    // an earlier piece. In locals, which the stores cannot change.
    const Head next = heap.empty() ? Head{INT64_MAX, UINT32_MAX, SIZE_MAX} : heap.front();
    const StoredReading* from = readings.data() + pieces[p].begin;
    const StoredReading* const end = readings.data() + pieces[p].end;
    do {
      *out++ = *from++;
    } while (from != end && (from->timestamp < next.timestamp ||
                             (from->timestamp == next.timestamp &&
                              next > Head{from->timestamp, order.within(*from), p})));
    pieces[p].begin = static_cast<std::size_t>(from - readings.data());
    if (from != end) {
      heap.push_back(head_of(p));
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

// After the radix sort, which orders by timestamp alone, the readings of
// each second by their place within it, stably; mostly a second holds one
// reading, or a few in order already.
void order_within_seconds(std::span<StoredReading> readings, const ByInstant& order) {
  const auto before = [&order](const StoredReading& a, const StoredReading& b) {
    return order.within(a) < order.within(b);
  };
  for (std::size_t begin = 0; begin < readings.size();) {
    std::size_t end = begin + 1;
    while (end < readings.size() && readings[end].timestamp == readings[begin].timestamp)
      ++end;
    if (end - begin > 1)
      std::stable_sort(readings.begin() + static_cast<std::ptrdiff_t>(begin),
                       readings.begin() + static_cast<std::ptrdiff_t>(end), before);
    begin = end;
  }
}

// Sorts the run whole, or into pieces each in order, whose ends go to
// `piece_ends` when it is given.
template <typename Order>
void sort_in_order(std::span<StoredReading> readings, const Order& order,
                   std::vector<StoredReading>& scratch,
                   std::vector<std::size_t>* piece_ends) {
  if (readings.size() < 2) return;
  std::vector<Piece> pieces;
  if (insertion_pass(readings, order, pieces)) {
    if (pieces.size() < 2) return;
    if (piece_ends == nullptr) {
      merge_pieces(readings, order, pieces, scratch);
    } else {
      for (const Piece& piece : pieces) piece_ends->push_back(piece.end);
    }
    return;
  }
  radix_sort(readings, scratch);
  if constexpr (std::is_same_v<Order, ByInstant>) order_within_seconds(readings, order);
}

template <typename Sort>
void in_order(ReadingOrder order, const char* texts, Sort sort) {
  if (order == ReadingOrder::by_instant) {
    sort(ByInstant{texts});
  } else {
    sort(BySecond{});
  }
}

}  // namespace

void sort_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
              std::vector<StoredReading>& scratch) {
  in_order(order, texts,
           [&](const auto& by) { sort_in_order(readings, by, scratch, nullptr); });
}

void order_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
               std::vector<StoredReading>& scratch,
               std::vector<std::size_t>& piece_ends) {
  piece_ends.clear();
  in_order(order, texts,
           [&](const auto& by) { sort_in_order(readings, by, scratch, &piece_ends); });
}

void sort_data(TMseries& series) {
  for (std::vector<TMtemp>& readings : series) {
    std::stable_sort(
        readings.begin(), readings.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
  }
}

}  // namespace zrk_tm_temp
