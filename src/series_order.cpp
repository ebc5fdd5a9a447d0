// Data from an instrument comes nearly in time order: most runs are sorted
// already or need a few short moves, which an insertion pass makes. One that
// would need more moves than it has readings is sorted by a least
// significant digit radix sort of its timestamps instead, a few linear
// passes over a narrow range of seconds. Both keep readings of equal
// timestamps in their order, so the sort is stable.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "series_order.hpp"
#include "vocabulary.hpp"

namespace zrk_tm_temp {

namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// Sorts by insertion as long as the moves stay below one per reading; false,
// with the readings still in an order whose equal timestamps keep their
// first order, when it gives up.
bool insertion_pass(std::span<StoredReading> readings) {
  std::size_t moves_left = readings.size();
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (readings[i].timestamp >= readings[i - 1].timestamp) continue;
    const StoredReading held = readings[i];
    std::size_t j = i;
    // Only later readings with a larger timestamp are passed, never an equal one.
    while (j > 0 && readings[j - 1].timestamp > held.timestamp) {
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
  return true;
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
  if (readings.size() < 2 || insertion_pass(readings)) return;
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
