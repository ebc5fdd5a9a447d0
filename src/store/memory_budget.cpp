// What this process may still take of memory, read from the system when a
// job starts: not what the machine has, but what is left of it.
#include "store/memory_budget.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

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

// What a group may still take: its limit less what it uses beyond the page
// cache the kernel can take back. Nothing when it has no limit.
std::optional<std::uint64_t> group_room(const std::string& directory, bool v2) {
  const auto limit = parse_cgroup_limit(
      file_text(directory + (v2 ? "/memory.max" : "/memory.limit_in_bytes")));
  if (!limit) return std::nullopt;
  const auto usage = parse_cgroup_limit(
      file_text(directory + (v2 ? "/memory.current" : "/memory.usage_in_bytes")));
  if (!usage) return limit;
  // A v1 group counts its own pages under "total_"; v2 has one set.
  const std::string stat = file_text(directory + "/memory.stat");
  const std::string prefix = v2 ? "" : "total_";
  const std::uint64_t reclaimable =
      parse_stat_value(stat, prefix + "inactive_file").value_or(0) +
      parse_stat_value(stat, prefix + "active_file").value_or(0);
  const std::uint64_t used = *usage > reclaimable ? *usage - reclaimable : 0;
  return *limit > used ? *limit - used : 0;
}

// The room left in this process's control group and in every group above
// it: a child group is bounded by its parents too.
std::uint64_t cgroup_room() {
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
    const bool v2 = controllers.empty();
    if (!v2 && controllers.find("memory") == std::string::npos) continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    for (;;) {
      if (const auto room = group_room(root + path, v2)) lowest = std::min(lowest, *room);
      if (path.empty() || path == "/") break;
      path.erase(path.rfind('/'));
    }
  }
  return lowest;
}

// MemAvailable, or all of physical memory where the kernel does not say.
std::uint64_t physical_room() {
  if (const auto available = parse_stat_value(file_text("/proc/meminfo"), "MemAvailable"))
    return *available;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0)
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  return kUnbounded;
}

std::uint64_t resource_limit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kUnbounded;
  return limit.rlim_cur;
}

// What this process has mapped already, as each limit counts it: all its
// address space (libraries, stack, what the allocator holds) for
// RLIMIT_AS, its private writable memory (the heap, anonymous maps, the
// stack) for RLIMIT_DATA, which leaves the libraries' code and read-only
// data out.
struct Mapped {
  std::uint64_t address_space = 0;
  std::uint64_t data = 0;
};
Mapped mapped_bytes() {
  // statm: size resident shared text lib data dirty, in pages.
  const std::string statm = file_text("/proc/self/statm");
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto page_size = static_cast<std::uint64_t>(page > 0 ? page : 4096);
  std::uint64_t fields[6] = {};
  std::size_t field = 0;
  for (char c : statm) {
    if (c == ' ') {
      if (++field == 6) break;
    } else if (c >= '0' && c <= '9') {
      fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      break;
    }
  }
  return Mapped{.address_space = fields[0] * page_size, .data = fields[5] * page_size};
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

std::optional<std::uint64_t> parse_stat_value(std::string_view text,
                                              std::string_view key) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    if (line.starts_with(':')) line.remove_prefix(1);
    if (line.empty() || line.front() != ' ') continue;  // a longer key
    while (line.starts_with(' ')) line.remove_prefix(1);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
      const auto digit = static_cast<std::uint64_t>(line[digits] - '0');
      if (value > (kUnbounded - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    if (digits == 0) return std::nullopt;
    if (line.substr(digits) == " kB") {
      if (value > kUnbounded / 1024) return std::nullopt;
      value *= 1024;
    }
    return value;
  }
  return std::nullopt;
}

std::uint64_t memory_available() {
  std::uint64_t lowest = std::min(physical_room(), cgroup_room());
  const Mapped mapped = mapped_bytes();
  for (const auto& [resource, used] : {std::pair{RLIMIT_AS, mapped.address_space},
                                       std::pair{RLIMIT_DATA, mapped.data}}) {
    const std::uint64_t limit = resource_limit(resource);
    if (limit != kUnbounded) lowest = std::min(lowest, limit > used ? limit - used : 0);
  }
  return lowest;
}

std::uint64_t default_memory_budget() {
  // Two fifths: the merge's buffers take up to another fifth of the budget,
  // and the allocator, the read and write buffers and the program itself
  // need the rest.
  return memory_available() / 5 * 2;
}

}  // namespace zrk_tm_temp
