// Every output's writer over readings of the whole float range and every
// shape of time text: the CSV files, the listing, the long and the wide
// table, the intervals and the summary, written by one job with the options the
// first bytes pick. The job must succeed, and under the sanitizers no
// writer may step outside its buffers, whatever the widest texts are.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "output/csv_writer.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Time texts the reader takes: fractions of every length, the leap second,
// short days and months, signed and wide years; the second is put in at
// "%02u" where the shape has it.
constexpr std::array<const char*, 12> kShapes = {
    "01.01.2025 00:00:%02u",
    "01.01.2025 00:00:%02u.5",
    "01.01.2025 00:00:%02u.125",
    "01.01.2025 00:00:%02u.123456",
    "01.01.2025 00:00:%02u.123456789012345678",
    "31.12.2016 23:59:60.25",
    "1.1.2025 0:0:%02u",
    "01.01.-99999 00:00:%02u",
    "01.01.+99999 23:59:%02u.9",
    "01.01.0001 00:00:%02u",
    "28.02.1900 12:00:%02u.000",
    "01.01.1970 00:00:%02u",
};

constexpr std::array<std::int64_t, 6> kEvery = {
    0, 1, 60, 3600, 86400, std::int64_t{100000} * 86400};

// The work directory, made once: each run writes the same names there.
// Standard output is put on /dev/null at the same time. The name is kept
// in plain bytes, which outlive every handler run at exit.
char work_name[] = "/tmp/varnok-fuzz-outputs-XXXXXX";  // NOLINT: the harness's one

const char* work_directory() {
  static const bool made = [] {
    if (::mkdtemp(work_name) == nullptr) std::abort();
    // The listing goes nowhere; only its writer is under test.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) std::abort();
    ::close(null);
    std::atexit([] { std::filesystem::remove_all(work_name); });
    return true;
  }();
  (void)made;
  return work_name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  work_directory();
  if (size < 2) return 0;
  const std::uint8_t pick = data[0];
  const std::uint8_t sensors = data[1] & 0x0F;
  zrk_tm_temp::JobOptions options;
  options.quiet = true;
  options.show = (pick & 1) != 0;
  constexpr zrk_tm_temp::TimestampForm kForms[] = {
      zrk_tm_temp::TimestampForm::as_read, zrk_tm_temp::TimestampForm::iso,
      zrk_tm_temp::TimestampForm::iso_utc, zrk_tm_temp::TimestampForm::epoch};
  options.style.timestamps = kForms[(pick >> 1 & 1) | (data[1] >> 4 & 2)];
  options.style.every = kEvery[(pick >> 2) % kEvery.size()];
  if ((pick & 0x20) != 0) options.order = zrk_tm_temp::ReadingOrder::by_instant;
  if (sensors != 0) options.filter.sensors = sensors;
  options.style.delimiter = zrk_tm_temp::kCsvDelimiters[(data[1] >> 6) % 3];
  if ((pick & 0x80) != 0 && options.style.delimiter != ',')
    options.style.decimal_point = ',';
  options.output_directory = std::string(work_directory());
  options.table_file = std::string(work_directory()) + "/table.csv";
  options.summary_file = std::string(work_directory()) + "/summary.json";
  options.wide_file = std::string(work_directory()) + "/wide.csv";
  // Now and then a budget so small that the readings go to disk.
  if ((pick & 0x40) != 0)
    options.limits = zrk_tm_temp::StoreLimits{.memory_budget = 4096};

  std::string content;
  for (std::size_t at = 2; at + 7 <= size; at += 7) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + at, 4);
    const float temp = std::bit_cast<float>(bits);
    const unsigned sensor = 1 + data[at + 4] % 4;
    const char* shape = kShapes[data[at + 5] % kShapes.size()];
    char time[64];
    std::snprintf(time, sizeof time, shape, static_cast<unsigned>(data[at + 6] % 60));
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(temp));
    content += "T" + std::to_string(sensor) + "MBH " + text + " C OK " + time + "\n";
    content += "U28V 28.1 V OK 01.01.2025 00:00:00\n";
  }
  const std::string path = std::string(work_directory()) + "/ZRK_1_A-1.txt";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  const zrk_tm_temp::Status status = zrk_tm_temp::parse_data_file(path, options);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    std::abort();
  }
  return 0;
}
