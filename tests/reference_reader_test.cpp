// The reader against its reference: the same readings, bit for bit, and the
// same message, for every scan form and for small reads that cut lines,
// names and characters, on the fuzz corpora and on generated files.
#include "reference_reader.hpp"

#include <gtest/gtest.h>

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

TEST(ReferenceReader, ReadsTheExamplesOfTheRules) {
  reference::Result r;
  reference::read("f.txt",
                  "T1MBH 21.5 a b 15.03.2024 12:34:56.789\n"
                  "\t T3MBH_T1MBH  -0.5 a b 31.12.2023 23:59:60\r\n"
                  "T2MBH 1e3 a b 15.03.24 7:05:09.123456789012",
                  r);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.series[0].size(), 2u);
  EXPECT_EQ(r.series[0][0].timestamp, 1710506096);
  EXPECT_EQ(r.series[0][1].timestamp, 1704067199);
  EXPECT_EQ(r.series[2].size(), 1u);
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
                                  unsigned sensors = 0xF) {
  zrk_tm_temp::TMseries series;
  zrk_tm_temp::JobReading input(chunk);
  input.settings.scan = &form;
  input.settings.filter.sensors = sensors;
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
  EXPECT_EQ(got.error, want.error);
  for (std::size_t i = 0; i < want.series.size(); ++i) {
    ASSERT_EQ(got.series[i].size(), want.series[i].size()) << "sensor " << i;
    for (std::size_t k = 0; k < want.series[i].size(); ++k) {
      const reference::Reading& g = got.series[i][k];
      const reference::Reading& w = want.series[i][k];
      ASSERT_EQ(g.date, w.date) << "sensor " << i << ", reading " << k;
      ASSERT_EQ(g.time, w.time) << "sensor " << i << ", reading " << k;
      ASSERT_EQ(g.timestamp, w.timestamp) << "sensor " << i << ", reading " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(g.temp),
                std::bit_cast<std::uint32_t>(w.temp))
          << "sensor " << i << ", reading " << k << ": " << g.temp << " " << w.temp;
    }
  }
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
    // Some sensors only: the others' lines are passed over unread, so
    // only a good file reads the same, less the other series.
    if (!want.error.empty()) continue;
    for (const unsigned sensors : {0b0001u, 0b0110u, 0b1000u}) {
      SCOPED_TRACE(std::string(form.name) + ", sensors " + std::to_string(sensors));
      reference::Result kept = want;
      for (std::size_t i = 0; i < kept.series.size(); ++i) {
        if ((sensors & (1u << i)) == 0) kept.series[i].clear();
      }
      expect_same(read_by_program(path, form, zrk_tm_temp::kReadChunk, sensors), kept);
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
      if (random() % 5 == 0) file += gap + "tail" + gap + std::string(random() % 90, 'z');
    }
    if (n + 1 < lines || random() % 2 == 0) file += random() % 4 == 0 ? "\r\n" : "\n";
  }
  if (random() % 50 == 0) file += "\xff";
  return file;
}

TEST(ReferenceReader, AgreesWithTheReaderOnGeneratedFiles) {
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
    expect_same(read_by_program(path, form, zrk_tm_temp::kReadChunk), want);
  }
}

}  // namespace
