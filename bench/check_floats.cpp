// Exhaustive check of the temperature text: for every one of the 2^32 float
// bit patterns, the text reads back to the same bits (NaN to NaN) and has as
// many significant digits as the shortest round-trip form. Uses every core.
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Counts the mantissa digits of the shortest scientific form that std::to_chars gives. Stopping at
// 'e' keeps exponent digits out, so 20.5, written 2.05e+01, counts 3.
std::size_t shortest_digits(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::size_t count = 0;
  for (const char* p = buffer; p < result.ptr && *p != 'e'; ++p)
    count += *p >= '0' && *p <= '9';
  return count;
}

// Counts from the first nonzero digit to the last, leaving out the point, so inner zeros count and
// outer ones do not: "1200.5" gives 5, "0.0012" gives 2.
std::size_t text_digits(std::string_view text) {
  const std::size_t first = text.find_first_of("123456789");
  if (first == std::string_view::npos) return 1;  // zero
  std::size_t last = text.find_last_of("123456789");
  std::size_t count = 0;
  for (std::size_t i = first; i <= last; ++i) count += text[i] != '.';
  // Zeros of an integer part after the last nonzero digit are placeholders.
  return count;
}

bool check(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  char buffer[zrk_tm_temp::kMaxTemperatureText];
  const std::string text(buffer, zrk_tm_temp::format_temperature(value, buffer));
  float back = 0;
  if (!zrk_tm_temp::parse_temperature(text, back).ok()) return false;
  // NaN is settled before the bit comparison, because its payload is not kept in the text.
  if (std::isnan(value)) return std::isnan(back) && text == "NaN";
  // Comparing bits rather than values tells -0 from 0.
  if (std::bit_cast<std::uint32_t>(back) != bits) return false;
  if (std::isinf(value) || value == 0) return true;
  return text_digits(text) == shortest_digits(value);
}

}  // namespace

int main() {
  // hardware_concurrency may return 0, and at least one worker has to run.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t kTotal = std::uint64_t{1} << 32;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> first_failure{kTotal};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // Each fetch_add hands one chunk of 2^20 patterns to one worker, 4096 chunks in all. The
      // counter has 64 bits, so the last additions, which pass 2^32, do not wrap round and start
      // again.
      for (std::uint64_t start; (start = next.fetch_add(kChunk)) < kTotal;) {
        for (std::uint64_t bits = start; bits < start + kChunk; ++bits) {
          if (check(static_cast<std::uint32_t>(bits))) continue;
          ++failures;
          std::uint64_t seen = first_failure.load();
          // Keeps the lowest failing pattern whatever order the workers finish in: a failed
          // exchange reloads `seen`, and the loop ends once `bits` is no longer below it.
          while (bits < seen && !first_failure.compare_exchange_weak(seen, bits)) {
          }
        }
      }
    });
  }
  for (std::thread& t : pool) t.join();
  if (failures != 0) {
    std::printf("%llu of 2^32 floats fail, the first 0x%08llx\n",
                static_cast<unsigned long long>(failures.load()),
                static_cast<unsigned long long>(first_failure.load()));
    return 1;
  }
  std::printf("all 2^32 floats: shortest text, read back bit for bit (%u threads)\n",
              threads);
  return 0;
}
