// Data from an instrument comes nearly in time order: runs are kept in
// order as they are appended (run_tails), a file at a time, and a run that
// is not in order lies in pieces that each are: one a file, or more where a
// reading came too late to move back. A run kept in the order read has its
// pieces found and put in order by an insertion pass, which mostly makes a
// few short moves. A merge then joins the pieces. The files of a tree come
// in the order the directories list them, each mostly of a stretch of time
// of its own: the merge takes up a piece only when it reaches the piece's
// first reading, so that it merges the few that overlap at a time, however
// many there are. A run that would need more moves than it has readings, or
// more pieces at once than a merge pays for, is sorted by a least
// significant digit radix sort of its timestamps instead, a few linear
// passes over a narrow range of seconds. All keep readings of equal
// timestamps in their order, so the sort is stable. In instant order the
// readings of one second are ordered by their fraction on the way, which
// mostly costs nothing: a second mostly has one reading of a series, or a
// few in order.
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

// More pieces than this under way at once, and the radix sort is cheaper
// than their merge.
constexpr std::size_t kMostPieces = 4096;
// The reader's merge takes a run's pieces as they are while they are at
// most one for this many readings, or kMostPieces: each is a source of its
// own, of some hundred bytes; more are merged here.
constexpr std::size_t kReadingsPerSource = 40;
// Pieces are looked for up to one for this many readings: shorter ones
// cost the merge more than the radix sort.
constexpr std::size_t kReadingsPerPiece = 4;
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
// starts the next piece, as each of `piece_starts` does. True with
// the pieces, each in order, as long as the moves stay below one per
// reading; false, with the readings still in an order whose ties keep their
// first order, when it gives up or finds `most_pieces`.
// Kept apart from its callers, whose registers it would otherwise share in
// its loop over every reading.
template <typename Order>
[[gnu::noinline]] bool insertion_pass(std::span<StoredReading> readings,
                                      const Order& order,
                                      std::span<const std::size_t> piece_starts,
                                      std::size_t most_pieces,
                                      std::vector<Piece>& pieces) {
  pieces.clear();
  const std::size_t n = readings.size();
  std::size_t moves_left = n;
  std::size_t start = 0;  // of the piece; its first reading is its earliest
  std::size_t i = 1;
  for (std::size_t k = 0;; ++k) {
    const std::size_t given_end =
        k < piece_starts.size() ? std::min(piece_starts[k], n) : n;
    for (; i < given_end; ++i) {
      if (!order.before(readings[i], readings[i - 1])) continue;
      const StoredReading held = readings[i];
      // A reading that would pass more than kLongestMove readings, or the
      // piece's first, starts the next piece instead.
      const std::size_t reach = i - start > kLongestMove ? i - kLongestMove : start;
      if (order.before(held, readings[reach])) {
        if (pieces.size() + 1 == most_pieces) return false;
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
    if (given_end == n) break;
    if (given_end > start) {
      if (pieces.size() + 1 == most_pieces) return false;
      pieces.push_back({start, given_end});
      start = given_end;
      i = given_end + 1;
    }
  }
  pieces.push_back({start, readings.size()});
  return true;
}

// The pieces that begin at `piece_starts`, of a run that holds `size`
// readings; false when there are `most_pieces`.
bool pieces_from_starts(std::size_t size, std::span<const std::size_t> piece_starts,
                        std::size_t most_pieces, std::vector<Piece>& pieces) {
  pieces.clear();
  std::size_t start = 0;
  for (const std::size_t piece_start : piece_starts) {
    if (piece_start <= start || piece_start >= size) continue;
    if (pieces.size() + 1 == most_pieces) return false;
    pieces.push_back({start, piece_start});
    start = piece_start;
  }
  pieces.push_back({start, size});
  return true;
}

// Sorts by timestamp, stably: readings, or the first readings of pieces.
template <typename Item>
void radix_sort(std::span<Item> items, std::vector<Item>& scratch) {
  std::int64_t low = items[0].timestamp;
  std::int64_t high = low;
  for (const Item& item : items) {
    low = std::min(low, item.timestamp);
    high = std::max(high, item.timestamp);
  }
  const auto range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  scratch.resize(items.size());
  Item* from = items.data();
  Item* to = scratch.data();
  const std::size_t n = items.size();
  std::array<std::size_t, kBuckets> offsets;
  const auto bits = static_cast<int>(std::bit_width(range));
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    const auto digit = [low, shift](const Item& item) {
      return static_cast<std::size_t>((static_cast<std::uint64_t>(item.timestamp) -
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
  if (from != items.data()) std::copy(from, from + n, items.data());
}

// After the radix sort, which orders by timestamp alone, the items of each
// second by `within` them, stably; mostly a second holds one, or a few in
// order already.
template <typename Item, typename Within>
void order_within_seconds(std::span<Item> items, Within within) {
  const auto before = [&within](const Item& a, const Item& b) {
    return within(a) < within(b);
  };
  for (std::size_t begin = 0; begin < items.size();) {
    std::size_t end = begin + 1;
    while (end < items.size() && items[end].timestamp == items[begin].timestamp) ++end;
    if (end - begin > 1)
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(begin),
                       items.begin() + static_cast<std::ptrdiff_t>(end), before);
    begin = end;
  }
}

// Merges the pieces, each in order, into `scratch` and back: of readings
// that tie the earlier piece's comes first, so the merge is as stable as
// the pieces. Mostly one piece goes on for long: it is taken straight while
// it comes before every other one's next reading. A piece waits, in the
// order of the first readings, until it is the earliest; false, with the
// readings as they were, when more than kMostPieces are under way at once.
template <typename Order>
bool merge_pieces(std::span<StoredReading> readings, const Order& order,
                  std::span<Piece> pieces, std::vector<StoredReading>& scratch) {
  using Head = PieceHead;
  const auto head_of = [&](std::size_t p) {
    const StoredReading& first = readings[pieces[p].begin];
    return Head{first.timestamp, order.within(first), p};
  };
  std::vector<Head> waiting;  // earliest first
  waiting.reserve(pieces.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) waiting.push_back(head_of(p));
  sort_piece_heads(waiting);
  std::size_t next_waiting = 0;
  std::vector<Head> heap;  // of the pieces under way, earliest on top
  const auto later = [](const Head& a, const Head& b) { return b < a; };
  scratch.resize(readings.size());
  StoredReading* out = scratch.data();
  constexpr Head kNoHead{INT64_MAX, UINT32_MAX, SIZE_MAX};
  while (!heap.empty() || next_waiting < waiting.size()) {
    const bool waits = next_waiting < waiting.size();
    std::size_t p = 0;
    if (heap.empty() || (waits && waiting[next_waiting] < heap.front())) {
      p = waiting[next_waiting++].piece;
    } else {
      std::pop_heap(heap.begin(), heap.end(), later);
      p = heap.back().piece;
      heap.pop_back();
    }
    // Taken while before the next head: strictly earlier, or tied and of
    // an earlier piece. In locals, which the stores cannot change.
    Head next = heap.empty() ? kNoHead : heap.front();
    if (next_waiting < waiting.size() && waiting[next_waiting] < next)
      next = waiting[next_waiting];
    const StoredReading* from = readings.data() + pieces[p].begin;
    const StoredReading* const end = readings.data() + pieces[p].end;
    if (end[-1].timestamp < next.timestamp) {
      // Mostly the whole piece, as its files lie apart: its last reading is
      // its latest.
      out = std::copy(from, end, out);
      from = end;
    } else {
      do {
        *out++ = *from++;
      } while (from != end && (from->timestamp < next.timestamp ||
                               (from->timestamp == next.timestamp &&
                                Head{from->timestamp, order.within(*from), p} < next)));
    }
    pieces[p].begin = static_cast<std::size_t>(from - readings.data());
    if (from != end) {
      if (heap.size() + 1 == kMostPieces) return false;
      heap.push_back(head_of(p));
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  std::copy(scratch.begin(), scratch.end(), readings.begin());
  return true;
}

// Sorts the run whole, or into pieces each in order, whose ends go to
// `piece_ends` when it is given and they are few enough for the reader.
template <typename Order>
void sort_in_order(std::span<StoredReading> readings, const Order& order, RunPieces given,
                   std::vector<StoredReading>& scratch,
                   std::vector<std::size_t>* piece_ends) {
  if (readings.size() < 2) return;
  std::vector<Piece> pieces;
  const std::size_t most_pieces =
      std::max(kMostPieces, readings.size() / kReadingsPerPiece);
  if (given.each_in_order
          ? pieces_from_starts(readings.size(), given.starts, most_pieces, pieces)
          : insertion_pass(readings, order, given.starts, most_pieces, pieces)) {
    if (pieces.size() < 2) return;
    if (piece_ends != nullptr &&
        pieces.size() < std::max(kMostPieces, readings.size() / kReadingsPerSource)) {
      for (const Piece& piece : pieces) piece_ends->push_back(piece.end);
      return;
    }
    if (merge_pieces(readings, order, pieces, scratch)) return;
  }
  radix_sort(readings, scratch);
  if constexpr (std::is_same_v<Order, ByInstant>) {
    order_within_seconds(readings,
                         [&order](const StoredReading& r) { return order.within(r); });
  }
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

void sort_piece_heads(std::span<PieceHead> heads) {
  if (heads.size() < 2) return;
  std::vector<PieceHead> scratch;
  radix_sort(heads, scratch);
  // In the order of seconds every head is 0 within its second.
  if (std::any_of(heads.begin(), heads.end(),
                  [](const PieceHead& h) { return h.within != 0; }))
    order_within_seconds(heads, [](const PieceHead& head) { return head.within; });
}

void sort_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
              std::vector<StoredReading>& scratch, RunPieces pieces) {
  in_order(order, texts, [&](const auto& by) {
    sort_in_order(readings, by, pieces, scratch, nullptr);
  });
}

void order_run(std::span<StoredReading> readings, ReadingOrder order, const char* texts,
               std::vector<StoredReading>& scratch, std::vector<std::size_t>& piece_ends,
               RunPieces pieces) {
  piece_ends.clear();
  in_order(order, texts, [&](const auto& by) {
    sort_in_order(readings, by, pieces, scratch, &piece_ends);
  });
}

void sort_data(TMseries& series) {
  for (std::vector<TMtemp>& readings : series) {
    std::stable_sort(
        readings.begin(), readings.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
  }
}

}  // namespace zrk_tm_temp
