// How much memory a job may fill with readings before it keeps them on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zrk_tm_temp {

// The lowest of what this process may still take: the physical memory the
// kernel counts available (MemAvailable: free, and the page cache it can
// reclaim), each control group's limit (v2 memory.max, v1
// memory.limit_in_bytes) less what the group uses beyond its reclaimable
// page cache, and the address space left under RLIMIT_AS and RLIMIT_DATA.
std::uint64_t memory_available();

// The share of memory_available() that a job's readings may take; the rest
// is left for its buffers, the merge and the program itself.
std::uint64_t default_memory_budget();

// A control group limit as its file writes it: a number of bytes, or "max"
// (nothing for that, and for anything unreadable).
std::optional<std::uint64_t> parse_cgroup_limit(std::string_view text);

// The number after `key` on its line of a text of "key value" lines, as
// memory.stat ("active_file 8192") and /proc/meminfo ("MemAvailable:
// 12 kB", in bytes) write them; nothing when there is no such line.
std::optional<std::uint64_t> parse_stat_value(std::string_view text,
                                              std::string_view key);

}  // namespace zrk_tm_temp
