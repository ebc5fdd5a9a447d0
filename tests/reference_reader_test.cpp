// The reader against its reference: the same readings, bit for bit, and the
// same message, for every scan form and for small reads that cut lines,
// names and characters, on the fuzz corpora and on generated files.
#include "reference_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "read/reader.hpp"
#include "read/scan/scan.hpp"
#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::TempDir;
using test_support::write_file;

// Holds the reference to fixed answers, since the tests below take its output as the truth.
TEST(ReferenceReader, ReadsTheExamplesOfTheRules) {
  reference::Result r;
  reference::read("f.txt",
                  "T1MBH 21.5 a b 15.03.2024 12:34:56.789\n"
                  "\t T3MBH_T1MBH  -0.5 a b 31.12.2023 23:59:60\r\n"
                  "T2MBH 1e3 a b 15.03.24 7:05:09.123456789012",
                  r);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.series[0].size(), 2u);
  // Midnight UTC of 15.03.2024 is 1710460800, and 12:34:56 adds 45296 seconds. The fraction .789
  // does not reach the timestamp.
  EXPECT_EQ(r.series[0][0].timestamp, 1710506096);
  // Second 60 is accepted and counts as 59: midnight of 01.01.2024 is 1704067200, and the result
  // is one less.
  EXPECT_EQ(r.series[0][1].timestamp, 1704067199);
  // The second line's first field holds both T3MBH and T1MBH, so that one line adds a reading to
  // series 2 and to series 0.
  EXPECT_EQ(r.series[2].size(), 1u);
  // The last line has no line feed and still gives its reading.
  ASSERT_EQ(r.series[1].size(), 1u);
  EXPECT_EQ(r.series[1][0].temp, 1000.0f);
  EXPECT_EQ(r.series[1][0].date, "15.03.24");
  const struct {
    const char* date_time;
    const char* error;
  } dates[] = {{"30.02.2024 00:00:00", "input is out of range"},
               {"01.01.2024 24:00:00", "input is out of range"},
               {"01.01.2024 12:34", "premature end of input"},
               {"01.01.2024 12:34:56Z", "trailing input"},
               {"01.01.2024 12:34:56.", "premature end of input"},
               {"15-03-2024 00:00:00", "input contains invalid characters"}};
  for (const auto& d : dates) {
    std::int64_t timestamp = 0;
    EXPECT_EQ(reference::parse_date_time(d.date_time, timestamp), d.error) << d.date_time;
  }
}

// The real reader's series, as the reference gives them.
reference::Result read_by_program(const std::string& path,
                                  const zrk_tm_temp::ScanForm& form, std::size_t chunk,
                                  const zrk_tm_temp::ReadingFilter& filter = {}) {
  zrk_tm_temp::TMseries series;
  zrk_tm_temp::JobReading input(chunk);
  input.settings.scan = &form;
  input.settings.filter = filter;
  reference::Result result;
  result.error = zrk_tm_temp::read_data(path, path, series, input).message();
  for (std::size_t i = 0; i < series.size(); ++i) {
    for (const zrk_tm_temp::TMtemp& t : series[i]) {
      result.series[i].push_back(
          {std::string(t.date.view()), std::string(t.time.view()), t.timestamp, t.temp});
    }
  }
  return result;
}

void expect_same(const reference::Result& got, const reference::Result& want) {
  // Not fatal, so that the readings are still compared when the messages differ.
  EXPECT_EQ(got.error, want.error);
  for (std::size_t i = 0; i < want.series.size(); ++i) {
    // Fatal, because the loop below indexes `got` by the size of `want`.
    ASSERT_EQ(got.series[i].size(), want.series[i].size()) << "sensor " << i;
    for (std::size_t k = 0; k < want.series[i].size(); ++k) {
      const reference::Reading& g = got.series[i][k];
      const reference::Reading& w = want.series[i][k];
      ASSERT_EQ(g.date, w.date) << "sensor " << i << ", reading " << k;
      ASSERT_EQ(g.time, w.time) << "sensor " << i << ", reading " << k;
      ASSERT_EQ(g.timestamp, w.timestamp) << "sensor " << i << ", reading " << k;
      // Compared as bits, because == is false for two NaNs and true for 0.0 and -0.0. Among the
      // generated temperatures, "nan" gives the first case, and "-1e-50", too small for a float,
      // can give -0.0.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(g.temp),
                std::bit_cast<std::uint32_t>(w.temp))
          << "sensor " << i << ", reading " << k << ": " << g.temp << " " << w.temp;
    }
  }
}

// A reading's instant, told from its time text here: the second "60" is the
// leap second, and the fraction counts to the nanosecond.
zrk_tm_temp::Instant instant_of_reading(const reference::Reading& r) {
  const std::size_t last_colon = r.time.rfind(':');
  const std::string second = r.time.substr(last_colon + 1, 2);
  const std::size_t point = r.time.find('.', last_colon);
  std::string nanos = point == std::string::npos ? "" : r.time.substr(point + 1, 9);
  while (!nanos.empty() && (nanos.back() < '0' || nanos.back() > '9')) nanos.pop_back();
  nanos.resize(9, '0');
  return {r.timestamp, second == "60", static_cast<std::uint32_t>(std::stoul(nanos))};
}

// The windows of a file's readings: from the instant of a third of them on,
// up to that of two thirds, and each bound alone.
std::vector<zrk_tm_temp::ReadingFilter> windows_of(const reference::Result& result) {
  std::vector<zrk_tm_temp::Instant> instants;
  for (const auto& series : result.series) {
    for (const reference::Reading& r : series) instants.push_back(instant_of_reading(r));
  }
  if (instants.empty()) return {};
  std::sort(instants.begin(), instants.end());
  const zrk_tm_temp::Instant from = instants[instants.size() / 3];
  const zrk_tm_temp::Instant to = instants[instants.size() * 2 / 3];
  return {{.from = from, .to = to}, {.from = from}, {.sensors = 0b0101u, .to = to}};
}

// What of a good file's readings `filter` keeps.
reference::Result kept_by(reference::Result result,
                          const zrk_tm_temp::ReadingFilter& filter) {
  for (std::size_t i = 0; i < result.series.size(); ++i) {
    auto& series = result.series[i];
    if ((filter.sensors & (1u << i)) == 0) series.clear();
    std::erase_if(series, [&](const reference::Reading& r) {
      return !filter.keeps(instant_of_reading(r));
    });
  }
  return result;
}

// Every form the processor has, through the job's buffer and through one
// of 61 bytes.
void expect_agreement(const std::string& path, const std::string& bytes) {
  reference::Result want;
  reference::read(path, bytes, want);
  for (const zrk_tm_temp::ScanForm& form : zrk_tm_temp::scan_forms()) {
    if (!form.supported) continue;
    for (const std::size_t chunk : {zrk_tm_temp::kReadChunk, std::size_t{61}}) {
      SCOPED_TRACE(std::string(form.name) + ", reads of " + std::to_string(chunk));
      expect_same(read_by_program(path, form, chunk), want);
    }
    // Some sensors only, or some times: the others' lines are passed over
    // unread, and those outside the times read no temperature, so only a
    // good file reads the same, less what the filter drops.
    if (!want.error.empty()) continue;
    std::vector<zrk_tm_temp::ReadingFilter> filters = windows_of(want);
    for (const unsigned sensors : {0b0001u, 0b0110u, 0b1000u})
      filters.push_back({.sensors = sensors});
    for (const zrk_tm_temp::ReadingFilter& filter : filters) {
      SCOPED_TRACE(std::string(form.name) + ", sensors " +
                   std::to_string(filter.sensors) + (filter.from ? ", from" : "") +
                   (filter.to ? ", to" : ""));
      expect_same(read_by_program(path, form, zrk_tm_temp::kReadChunk, filter),
                  kept_by(want, filter));
    }
  }
}

TEST(ReferenceReader, AgreesWithTheReaderOnTheFuzzCorpora) {
  std::size_t files = 0;
  for (const auto& corpus : std::filesystem::directory_iterator(
           std::string(VARNOK_SOURCE_DIR) + "/fuzz/corpus")) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus.path())) {
      SCOPED_TRACE(entry.path().string());
      expect_agreement(entry.path().string(),
                       test_support::read_file(entry.path().string()));
      ++files;
    }
  }
  // Without this the test would pass on empty corpus directories, having compared nothing.
  EXPECT_GT(files, 20u);
}

// Lines of every shape the rules speak of, mostly good, so that a file runs
// on for a while before a bad line ends it.
std::string generated_file(std::mt19937& random) {
  const auto pick = [&](const std::vector<std::string>& choices, unsigned rare) {
    // The first choice most of the time, one of the others one time in `rare`.
    if (random() % rare != 0) return choices[0];
    return choices[1 + random() % (choices.size() - 1)];
  };
  const std::vector<std::string> names = {"T1MBH",   "T2MBH",       "T3MBH", "T4MBH",
                                          "xT2MBHy", "T1MBH_T4MBH", "U28V",  "TMBH"};
  const std::vector<std::string> temps = {
      "21.53",
      "-3.4e0",
      "+7",
      ".5",
      "5.",
      "1e39",
      "-1e-50",
      "nan",
      "-INF",
      "16777217",
      "0.000000000000000000000000000000000000000000001",
      "12345.678",
      "2.153e+01",
      "21,5",
      "1.2.3",
      "0x1p3",
      "e3",
      "-"};
  const std::vector<std::string> dates = {
      "01.01.2025",    "1.1.2025",      "29.02.2024",    "15.03.24",   "01.01.+2025",
      "31.12.-0001",   "29.02.2023",    "32.01.2025",    "15-03-2024", "01.01.12345",
      "01.01.+262143", "01.01.-262144", "01.01.-262143", "01.13.2025"};
  const std::vector<std::string> times = {
      "00:00:01.125", "00:00:01",  "0:0:1.5",   "23:59:60", "12:34:56.123456789012",
      "12:34",        "12:34:56Z", "12:34:56.", "24:00:00", "12:60:00",
      "1:2:3.x"};
  const std::vector<std::string> tails = {"tail", "T4MBH", "xT3MBH", "T1MBH"};
  const std::vector<std::string> gaps = {" ",      "\t",     "  ",      "\u00a0",
                                         "\u3000", "\u2028", " \u0085 "};
  std::string file;
  const int lines = 1 + static_cast<int>(random() % 60);
  for (int n = 0; n < lines; ++n) {
    if (random() % 7 == 0) {
      file += random() % 2 == 0 ? "" : "STATUS 0x1F - NOMINAL 01.01.2025 00:00:01";
    } else {
      const std::string gap = pick(gaps, 6);
      if (random() % 9 == 0) file += gap;
      file += pick(names, 5) + gap + pick(temps, 25) + gap + "C" + gap + "OK";
      if (random() % 40 != 0) file += gap + pick(dates, 30) + gap + pick(times, 30);
      // A tail may name a sensor too, so that the line is that sensor's as well.
      if (random() % 5 == 0)
        file += gap + pick(tails, 3) + gap + std::string(random() % 90, 'z');
    }
    if (n + 1 < lines || random() % 2 == 0) file += random() % 4 == 0 ? "\r\n" : "\n";
  }
  if (random() % 50 == 0) file += "\xff";
  return file;
}

TEST(ReferenceReader, AgreesWithTheReaderOnGeneratedFiles) {
  // The fixed seed repeats the same files on every run of a build, so a failure can be reproduced.
  std::mt19937 random(41);
  TempDir dir;
  for (int i = 0; i < 400; ++i) {
    const std::string path = dir / ("ZRK_" + std::to_string(i) + "_A-1.txt");
    const std::string bytes = generated_file(random);
    write_file(path, bytes);
    SCOPED_TRACE(path);
    expect_agreement(path, bytes);
  }
}

// A large file, such as the benchmark's, named by VARNOK_REFERENCE_FILE.
TEST(ReferenceReader, AgreesWithTheReaderOnTheFileNamedByTheEnvironment) {
  const char* path = std::getenv("VARNOK_REFERENCE_FILE");
  if (path == nullptr) GTEST_SKIP() << "VARNOK_REFERENCE_FILE is not set";
  reference::Result want;
  reference::read(path, test_support::read_file(path), want);
  for (const zrk_tm_temp::ScanForm& form : zrk_tm_temp::scan_forms()) {
    if (!form.supported) continue;
    SCOPED_TRACE(form.name);
    // One read size only, which keeps a large file to a single pass per form.
    expect_same(read_by_program(path, form, zrk_tm_temp::kReadChunk), want);
  }
}

}  // namespace
