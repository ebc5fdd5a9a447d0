// How much memory a job may fill with readings before it keeps them on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zrk_tm_temp {

// The lowest of what bounds this process: physical memory, the control
// group's limit (v2 memory.max, v1 memory.limit_in_bytes), the address space
// left under RLIMIT_AS and RLIMIT_DATA.
std::uint64_t memory_available();

// The share of memory_available() that a job's readings may take; the rest
// is left for its buffers, the merge and the program itself.
std::uint64_t default_memory_budget();

// A control group limit as its file writes it: a number of bytes, or "max"
// (nothing for that, and for anything unreadable).
std::optional<std::uint64_t> parse_cgroup_limit(std::string_view text);

}  // namespace zrk_tm_temp
