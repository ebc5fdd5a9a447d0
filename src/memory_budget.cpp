// What bounds this process's memory, read from the system when a job starts.
#include "memory_budget.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

namespace zrk_tm_temp {

namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// The start of a small system file; empty when it cannot be read.
std::string file_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
  return text;
}

// The limits of this process's control group and of every group above it:
// a child group is bounded by its parents too.
std::uint64_t cgroup_limit() {
  std::uint64_t lowest = kUnbounded;
  const std::string groups = file_text("/proc/self/cgroup");
  std::size_t start = 0;
  while (start < groups.size()) {
    std::size_t end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string line = groups.substr(start, end - start);
    start = end + 1;
    // "0::/path" (v2) or "<id>:memory:/path" (v1)
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::string root;
    std::string file;
    if (controllers.empty()) {
      root = "/sys/fs/cgroup";
      file = "/memory.max";
    } else if (controllers.find("memory") != std::string::npos) {
      root = "/sys/fs/cgroup/memory";
      file = "/memory.limit_in_bytes";
    } else {
      continue;
    }
    for (;;) {
      if (const auto limit = parse_cgroup_limit(file_text(root + path + file)))
        lowest = std::min(lowest, *limit);
      if (path.empty() || path == "/") break;
      path.erase(path.rfind('/'));
    }
  }
  return lowest;
}

std::uint64_t resource_limit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kUnbounded;
  return limit.rlim_cur;
}

// The address space this process has mapped already: libraries, stack,
// what the allocator holds.
std::uint64_t mapped_bytes() {
  const std::string statm = file_text("/proc/self/statm");
  const long page = ::sysconf(_SC_PAGESIZE);
  std::uint64_t pages = 0;
  for (char c : statm) {
    if (c < '0' || c > '9') break;
    pages = pages * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return pages * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

}  // namespace

std::optional<std::uint64_t> parse_cgroup_limit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kUnbounded - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t memory_available() {
  std::uint64_t lowest = kUnbounded;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0)
    lowest = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  lowest = std::min(lowest, cgroup_limit());
  const std::uint64_t address_space = resource_limit(RLIMIT_AS);
  if (address_space != kUnbounded) {
    const std::uint64_t used = mapped_bytes();
    lowest = std::min(lowest, address_space > used ? address_space - used : 0);
  }
  return std::min(lowest, resource_limit(RLIMIT_DATA));
}

std::uint64_t default_memory_budget() {
  // Two fifths: the merge's buffers take up to another fifth of the budget,
  // and the allocator, the read and write buffers and the program itself
  // need the rest.
  return memory_available() / 5 * 2;
}

}  // namespace zrk_tm_temp
