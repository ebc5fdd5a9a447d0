// A series in the order of its whole instants: each second's readings put
// in order by their fraction as they come out of the merge.
#include "reading_source.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "datetime.hpp"

namespace zrk_tm_temp {

void InstantOrderedReadings::hold(const PrintedReading& reading, Held& into) const {
  const std::string_view time = reading.timestamp.time();
  // The second's two digits stand after the last ':' of the clock.
  const std::size_t colon = time.rfind(':');
  const bool leap = colon != std::string_view::npos && time.substr(colon + 1, 2) == "60";
  into.seconds = reading.seconds;
  into.key = (std::uint64_t{leap} << 32) | fraction_nanoseconds(time);
  // The writers move kTextMove bytes of a short text at once.
  into.text.assign(reading.timestamp.text);
  into.size = into.text.size();
  into.text.resize(into.size + kTextMove);
  into.date_size = reading.timestamp.date_size;
  into.temp = reading.temp;
}

bool InstantOrderedReadings::fill() {
  held_ = 0;
  next_ = 0;
  if (has_pending_) {
    // The first reading of this second, held when the last one ended.
    if (held_ == group_.size()) group_.emplace_back();
    std::swap(group_[held_++], pending_);
    has_pending_ = false;
  }
  PrintedReading reading;
  while (readings_.next(reading)) {
    if (held_ > 0 && reading.seconds != group_[0].seconds) {
      hold(reading, pending_);
      has_pending_ = true;
      break;
    }
    if (held_ == group_.size()) group_.emplace_back();
    hold(reading, group_[held_++]);
  }
  order_.resize(held_);
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
    return group_[a].key < group_[b].key;
  });
  return held_ > 0;
}

bool InstantOrderedReadings::next(PrintedReading& out) {
  if (next_ == held_ && !fill()) return false;
  const Held& held = group_[order_[next_++]];
  out.timestamp =
      TimestampText{std::string_view(held.text).substr(0, held.size), held.date_size};
  out.temp = held.temp;
  out.seconds = held.seconds;
  return true;
}

}  // namespace zrk_tm_temp
