// What bounds the process's memory, and the budget a job takes from it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "memory_budget.hpp"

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
    const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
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
  EXPECT_GT(budget, std::uint64_t{16} << 20);
  EXPECT_LT(budget, std::uint64_t{256} << 20);
}

}  // namespace
