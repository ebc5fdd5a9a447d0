// The four series on their way out: time order and the console listing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

// Readings arrive nearly in time order. The ones that do not continue the
// ascending run are set aside, sorted, and merged back; on equal times the
// run's reading goes first, since it was stored first. Stable, and
// O(n log n) even when nothing is in order.
void sort_readings(std::vector<TMtemp>& readings) {
  const std::size_t n = readings.size();
  if (n < 2) return;
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    std::stable_sort(
        readings.begin(), readings.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
    return;
  }
  using Index = std::uint32_t;
  std::vector<std::pair<std::int64_t, Index>> late;
  std::vector<bool> is_late(n);
  std::int64_t last = readings[0].timestamp;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t t = readings[i].timestamp;
    if (t >= last) {
      last = t;
    } else {
      late.emplace_back(t, static_cast<Index>(i));
      is_late[i] = true;
    }
  }
  if (late.empty()) return;
  // Indices make every key unique, so the unstable sort keeps stored order.
  std::sort(late.begin(), late.end());

  // order[k]: the index of the reading that belongs at position k.
  std::vector<Index> order;
  order.reserve(n);
  std::size_t r = 0;  // the next reading of the ascending run
  std::size_t l = 0;
  const auto skip_late = [&] {
    while (r < n && is_late[r]) ++r;
  };
  skip_late();
  while (r < n || l < late.size()) {
    if (l == late.size() || (r < n && readings[r].timestamp <= late[l].first)) {
      order.push_back(static_cast<Index>(r++));
      skip_late();
    } else {
      order.push_back(late[l++].second);
    }
  }
  const bool mostly_out_of_order = late.size() > n / 8;
  late = {};
  is_late = {};
  if (mostly_out_of_order) {
    // Series merged from many files: whole stretches move, and gathering
    // them in order reads each stretch front to back.
    std::vector<TMtemp> ordered;
    ordered.reserve(n);
    for (Index from : order) ordered.push_back(std::move(readings[from]));
    readings.swap(ordered);
    return;
  }
  // A few late readings: apply the permutation in place, one cycle at a
  // time, without a second copy of the series.
  for (std::size_t i = 0; i < n; ++i) {
    if (order[i] == i) continue;
    TMtemp held = std::move(readings[i]);
    std::size_t j = i;
    for (;;) {
      const std::size_t from = order[j];
      order[j] = static_cast<Index>(j);
      if (from == i) {
        readings[j] = std::move(held);
        break;
      }
      readings[j] = std::move(readings[from]);
      j = from;
    }
  }
}

}  // namespace

void sort_data(TMseries& series) {
  for (std::vector<TMtemp>& readings : series) sort_readings(readings);
}

namespace {

// "<date> <time>\t<temperature text>"
void append_reading(const TMtemp& reading, std::string& out) {
  out.append(reading.date);
  out.push_back(' ');
  out.append(reading.time);
  out.push_back('\t');
  char text[kMaxTemperatureText];
  out.append(text,
             static_cast<std::size_t>(format_temperature(reading.temp, text) - text));
}

}  // namespace

Status disp_data(const TMseries& series) {
  std::string line;
  for (std::size_t i = 0; i < series.size(); ++i) {
    line = "timestamp\t";
    line += tm_idx_write[i];
    line += '\n';
    write_stdout_line(line);
    for (const TMtemp& reading : series[i]) {
      line.clear();
      append_reading(reading, line);
      line += '\n';
      write_stdout_line(line);
    }
  }
  return Status();
}

}  // namespace zrk_tm_temp
