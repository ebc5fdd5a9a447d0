// read_data on arbitrary file content: it never fails without one of its
// messages, a file it cannot read appends nothing, and the size of the read
// buffer changes nothing. The first byte picks a small buffer, so that lines,
// sensor names and multi-byte characters fall across its edge. A store with
// a tiny budget, whose runs go to disk, gives the same readings in the
// order of a stable sort.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reader.hpp"
#include "reading_source.hpp"

namespace {

struct Outcome {
  zrk_tm_temp::TMseries series;
  zrk_tm_temp::Status status;
};

Outcome read_through(const std::string& path, std::size_t chunk) {
  Outcome outcome;
  outcome.series[2].push_back({"keep", "keep", 1, 1.0f});
  zrk_tm_temp::JobReading input(chunk);
  outcome.status = zrk_tm_temp::read_data(path, path, outcome.series, input);
  return outcome;
}

bool same_readings(const zrk_tm_temp::TMseries& a, const zrk_tm_temp::TMseries& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      const auto& x = a[i][j];
      const auto& y = b[i][j];
      if (x.date.view() != y.date.view() || x.time.view() != y.time.view() ||
          x.timestamp != y.timestamp ||
          std::memcmp(&x.temp, &y.temp, sizeof x.temp) != 0) {
        return false;
      }
    }
  }
  return true;
}

// The readings of `series` after a stable sort against those of a store
// with a budget of a few kilobytes that read the same file.
bool same_through_small_store(const std::string& path,
                              const zrk_tm_temp::TMseries& series,
                              const zrk_tm_temp::Status& status) {
  zrk_tm_temp::ReadingStore store(zrk_tm_temp::StoreLimits{.memory_budget = 4096});
  zrk_tm_temp::JobReading input(7);
  const zrk_tm_temp::Status got = zrk_tm_temp::read_data(path, path, store, input);
  if (got.message() != status.message() || !store.finish().ok()) return false;
  for (std::size_t i = 0; i < series.size(); ++i) {
    std::vector<zrk_tm_temp::TMtemp> sorted(series[i].begin() + (i == 2 ? 1 : 0),
                                            series[i].end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.timestamp < b.timestamp;
    });
    zrk_tm_temp::StoreReadings readings(store, i);
    zrk_tm_temp::ReadingText reading;
    std::size_t n = 0;
    while (readings.next(reading)) {
      if (n >= sorted.size() || reading.date != sorted[n].date.view() ||
          reading.time != sorted[n].time.view() ||
          std::memcmp(&reading.temp, &sorted[n].temp, sizeof reading.temp) != 0) {
        return false;
      }
      ++n;
    }
    if (n != sorted.size() || !readings.status().ok()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 32;
  const int fd = memfd_create("zrk", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const Outcome small = read_through(path, chunk);
  const Outcome large = read_through(path, zrk_tm_temp::kReadChunk);
  if (!same_through_small_store(path, large.series, large.status)) std::abort();
  close(fd);
  if (small.status.ok() != large.status.ok() ||
      small.status.message() != large.status.message() ||
      !same_readings(small.series, large.series)) {
    std::abort();
  }
  const auto& series = small.series;
  if (series[2].empty() || series[2][0].date.view() != "keep") std::abort();
  if (small.status.ok()) return 0;
  const std::string& m = small.status.message();
  const bool unreadable = m.starts_with("Error reading file " + path + ": ");
  const bool bad_line = m.starts_with("Error parsing file " + path + " (string: ");
  if (!unreadable && !bad_line) std::abort();
  std::size_t total = 0;
  for (const auto& readings : series) total += readings.size();
  if (unreadable && total != 1) std::abort();
  for (const auto& readings : series) {
    for (const auto& r : readings) {
      if (r.date.empty() || r.time.empty()) std::abort();
    }
  }
  return 0;
}
