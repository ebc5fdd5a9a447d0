// A series in the order of its whole instants: each second's readings put
// in order by their fraction as they come out of the merge.
#include "output/reading_source.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "text/datetime.hpp"

namespace zrk_tm_temp {

void InstantOrderedReadings::hold(const PrintedReading& reading, Held& into) const {
  const Instant instant = instant_of(reading.seconds, reading.timestamp.time());
  into.seconds = reading.seconds;
  into.key = (std::uint64_t{instant.leap_second} << 32) | instant.nanoseconds;
  // The writers move kTextMove bytes of a short text at once: the room
  // past the text is kept from one reading to the next, not cleared.
  const std::string_view text = reading.timestamp.text;
  if (into.text.size() < text.size() + kTextMove)
    into.text.resize(text.size() + kTextMove);
  std::memcpy(into.text.data(), text.data(), text.size());
  into.size = text.size();
  into.date_size = reading.timestamp.date_size;
  into.temp = reading.temp;
}

namespace {

// What a held reading costs beside the group's own vectors.
std::size_t held_cost(const std::string& text) {
  return text.capacity() + 2 * sizeof(std::size_t) + 48;
}

}  // namespace

TimestampText InstantOrderedReadings::timestamp_of(const Held& held) {
  return TimestampText{std::string_view(held.text).substr(0, held.size), held.date_size};
}

Status InstantOrderedReadings::hand_over(const Held& held) {
  const TimestampText timestamp = timestamp_of(held);
  return large_->store.append(0, std::nullopt, timestamp.date(), timestamp.time(),
                              static_cast<std::int64_t>(held.key), held.temp);
}

Status InstantOrderedReadings::hand_over_group() {
  // The second's own store may take a quarter of the budget, with room left
  // for the merge that feeds it.
  StoreLimits limits = limits_;
  limits.memory_budget = limits_.memory_budget / 4;
  large_.emplace(limits);
  large_->seconds = group_[0].seconds;
  large_->separator = group_[0].text[group_[0].date_size];
  for (std::size_t i = 0; i < held_; ++i) {
    if (Status s = hand_over(group_[i]); !s.ok()) return s;
  }
  held_ = 0;
  held_bytes_ = 0;
  return Status();
}

bool InstantOrderedReadings::fill() {
  held_ = 0;
  held_bytes_ = 0;
  next_ = 0;
  large_.reset();
  if (has_pending_) {
    // The first reading of this second, held when the last one ended.
    if (held_ == group_.size()) group_.emplace_back();
    std::swap(group_[held_++], pending_);
    held_bytes_ += held_cost(group_[0].text);
    has_pending_ = false;
  }
  PrintedReading reading;
  while (readings_.next(reading)) {
    const bool begun = held_ > 0 || large_;
    if (begun && reading.seconds != (large_ ? large_->seconds : group_[0].seconds)) {
      hold(reading, pending_);
      has_pending_ = true;
      break;
    }
    if (held_ == group_.size()) group_.emplace_back();
    hold(reading, group_[held_]);
    if (large_) {
      status_ = hand_over(group_[held_]);
    } else {
      held_bytes_ += held_cost(group_[held_++].text);
      if (held_bytes_ > limits_.memory_budget / 8) status_ = hand_over_group();
    }
    if (!status_.ok()) return false;
  }
  if (large_) {
    ReadingStore& store = large_->store;
    if (status_ = store.finish(); !status_.ok()) return false;
    large_->merge.emplace(store.runs(0), store.spill_file(),
                          store.merge_buffer_size(store.runs(0).size()));
    return true;
  }
  order_.resize(held_);
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  const auto before = [this](std::size_t a, std::size_t b) {
    return group_[a].key < group_[b].key;
  };
  // Mostly a second's readings come in order, and few of them: then an
  // insertion sort, stable and without memory of its own, is the cheapest.
  constexpr std::size_t kFewReadings = 32;
  if (held_ <= kFewReadings) {
    for (std::size_t i = 1; i < held_; ++i) {
      const std::size_t taken = order_[i];
      std::size_t j = i;
      for (; j > 0 && before(taken, order_[j - 1]); --j) order_[j] = order_[j - 1];
      order_[j] = taken;
    }
  } else if (!std::is_sorted(order_.begin(), order_.end(), before)) {
    std::stable_sort(order_.begin(), order_.end(), before);
  }
  return held_ > 0;
}

bool InstantOrderedReadings::next_of_large_second(PrintedReading& out) {
  const MergedReading* merged = large_->merge->next();
  if (merged == nullptr) {
    status_ = large_->merge->status();
    large_.reset();
    return false;
  }
  large_->text.assign(merged->date).append(1, large_->separator).append(merged->time);
  const std::size_t size = large_->text.size();
  // The writers move kTextMove bytes of a short text at once.
  large_->text.resize(size + kTextMove);
  out.timestamp =
      TimestampText{std::string_view(large_->text).substr(0, size), merged->date.size()};
  out.temp = merged->reading.temp;
  out.seconds = large_->seconds;
  return true;
}

bool InstantOrderedReadings::next(PrintedReading& out) {
  // A second is given from its own store or from the group, whichever
  // fill() made of it.
  for (;;) {
    if (large_) {
      if (next_of_large_second(out)) return true;
      if (!status_.ok()) return false;
    } else if (next_ < held_) {
      break;
    }
    if (!fill()) return false;
  }
  const Held& held = group_[order_[next_++]];
  out.timestamp = timestamp_of(held);
  out.temp = held.temp;
  out.seconds = held.seconds;
  return true;
}

}  // namespace zrk_tm_temp
