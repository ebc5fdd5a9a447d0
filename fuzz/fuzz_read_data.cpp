// read_data on arbitrary file content: it never fails without one of its
// messages, and a file it cannot read appends nothing.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zrk_tm_temp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("zrk", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  zrk_tm_temp::TMseries series;
  series[2].push_back({"keep", "keep", 1, 1.0f});
  const auto status = zrk_tm_temp::read_data(path, series);
  close(fd);
  if (series[2].empty() || series[2][0].date != "keep") std::abort();
  if (status.ok()) return 0;
  const std::string& m = status.message();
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
