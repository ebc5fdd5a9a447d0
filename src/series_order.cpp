// Putting each series into time order. The sort must be stable and needs no
// comparisons at all: the timestamps of one series span a narrow range, so
// a least-significant-digit radix sort of (timestamp, position) keys takes a
// few linear passes, and the records are then gathered in that order into
// storage the four series share. A series read from many files is as quick
// to order as one nearly in order.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr std::uint64_t kPositionMask = 0xFFFFFFFF;

// Orders `keys` by their bits from 32 up, `bits` of them, least significant
// digit first. Each pass keeps the order of keys with equal digits, so keys
// with equal high bits keep the order they started in.
void radix_sort_high_bits(std::vector<std::uint64_t>& keys,
                          std::vector<std::uint64_t>& spare, int bits) {
  spare.resize(keys.size());
  std::array<std::size_t, kBuckets> offsets;
  for (int shift = 32; shift < 32 + bits; shift += kDigitBits) {
    const auto digit = [shift](std::uint64_t key) {
      return static_cast<std::size_t>(key >> shift) & (kBuckets - 1);
    };
    offsets.fill(0);
    for (std::uint64_t key : keys) ++offsets[digit(key)];
    if (offsets[digit(keys[0])] == keys.size()) continue;  // one digit: nothing moves
    std::size_t sum = 0;
    for (std::size_t& offset : offsets) sum += std::exchange(offset, sum);
    for (std::uint64_t key : keys) spare[offsets[digit(key)]++] = key;
    keys.swap(spare);
  }
}

// Gathers the readings into `ordered` in the order of `keys`: reading
// keys[k] & kPositionMask goes to position k. The readings are read in runs
// (a file's readings stay together), which the processor's prefetching
// follows; moving them in place along the permutation's cycles would jump
// across the whole series at every step. `ordered` then holds the series,
// and `readings` its old storage for the next series to reuse.
void gather_in_order(std::vector<TMtemp>& readings,
                     const std::vector<std::uint64_t>& keys,
                     std::vector<TMtemp>& ordered) {
  ordered.clear();
  ordered.reserve(readings.size());
  for (std::uint64_t key : keys) {
    ordered.push_back(std::move(readings[static_cast<std::size_t>(key & kPositionMask)]));
  }
  readings.swap(ordered);
  ordered.clear();
}

// `keys`, `spare` and `ordered` are scratch space that the four series
// share, so that its memory is taken once.
void sort_readings(std::vector<TMtemp>& readings, std::vector<std::uint64_t>& keys,
                   std::vector<std::uint64_t>& spare, std::vector<TMtemp>& ordered) {
  const std::size_t n = readings.size();
  if (n < 2) return;
  std::int64_t low = readings[0].timestamp;
  std::int64_t high = low;
  bool in_order = true;
  for (std::size_t i = 1; i < n; ++i) {
    const std::int64_t t = readings[i].timestamp;
    in_order = in_order && t >= readings[i - 1].timestamp;
    low = std::min(low, t);
    high = std::max(high, t);
  }
  if (in_order) return;
  const auto range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (range > kPositionMask || n > kPositionMask) {
    // Times more than 136 years apart, or more than 2^32 readings: the keys
    // would not fit in 64 bits.
    std::stable_sort(
        readings.begin(), readings.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
    return;
  }
  keys.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto offset = static_cast<std::uint64_t>(readings[i].timestamp) -
                        static_cast<std::uint64_t>(low);
    keys[i] = offset << 32 | i;
  }
  radix_sort_high_bits(keys, spare, std::bit_width(range));
  gather_in_order(readings, keys, ordered);
}

}  // namespace

void sort_data(TMseries& series) {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> spare;
  std::vector<TMtemp> ordered;
  for (std::vector<TMtemp>& readings : series) {
    sort_readings(readings, keys, spare, ordered);
  }
}

}  // namespace zrk_tm_temp
