// What bounds the process's memory, and the budget a job takes from it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "store/memory_budget.hpp"

namespace {

TEST(ParseCgroupLimit, ReadsBytesAndMax) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> limit;
  } cases[] = {
      {"1073741824\n", 1073741824},
      {"0\n", 0},
      {"max\n", std::nullopt},
      {"", std::nullopt},
      {"12k\n", std::nullopt},
      {"18446744073709551615\n", UINT64_MAX},
      {"18446744073709551616\n", std::nullopt},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zrk_tm_temp::parse_cgroup_limit(c.text), c.limit) << c.text;
  }
}

TEST(ParseStatValue, ReadsTheNumberOfItsKey) {
  constexpr std::string_view kMeminfo =
      "MemTotal:       24576000 kB\nMemFree:         1000 kB\n"
      "MemAvailable:   12288000 kB\n";
  constexpr std::string_view kMemoryStat =
      "anon 4096\nfile 81920\ninactive_file 8192\nactive_file 65536\n"
      "total_active_file 7\n";
  const struct {
    std::string_view text;
    std::string_view key;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {kMeminfo, "MemAvailable", std::uint64_t{12288000} * 1024},
      {kMeminfo, "MemFree", 1024000},
      {kMeminfo, "Mem", std::nullopt},  // only whole keys
      {kMeminfo, "SwapFree", std::nullopt},
      {kMemoryStat, "inactive_file", 8192},
      {kMemoryStat, "active_file", 65536},  // not total_active_file
      {kMemoryStat, "total_active_file", 7},
      {"file x\n", "file", std::nullopt},
      {"file 99999999999999999999\n", "file", std::nullopt},
      {"", "file", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zrk_tm_temp::parse_stat_value(c.text, c.key), c.value) << c.key;
  }
}

// The address space this process has mapped, as the budget counts it.
std::uint64_t mapped_now() {
  std::uint64_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%" SCNu64, &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(MemoryBudget, IsAShareOfWhatTheAddressSpaceLimitLeaves) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  const std::uint64_t unlimited = zrk_tm_temp::default_memory_budget();
  EXPECT_GT(unlimited, 0u);
  EXPECT_LE(unlimited, zrk_tm_temp::memory_available());
  // In a child, under 256 MiB of address space.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 256 MiB beyond what the child has from the suite, whatever that is.
    const auto room = static_cast<rlim_t>(mapped_now() + (std::uint64_t{256} << 20));
    const rlimit limit{room, room};
    const std::uint64_t budget =
        ::setrlimit(RLIMIT_AS, &limit) == 0 ? zrk_tm_temp::default_memory_budget() : 0;
    ::_exit(::write(report[1], &budget, sizeof budget) == sizeof budget ? 0 : 1);
  }
  ::close(report[1]);
  std::uint64_t budget = 0;
  EXPECT_EQ(::read(report[0], &budget, sizeof budget),
            static_cast<ssize_t>(sizeof budget));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Two fifths of the 256 MiB, less the little the child mapped meanwhile.
  EXPECT_GT(budget, std::uint64_t{96} << 20);
  EXPECT_LE(budget, (std::uint64_t{256} << 20) / 5 * 2);
}

}  // namespace
