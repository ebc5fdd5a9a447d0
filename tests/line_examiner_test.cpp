// The line examiner on its own: stretches of lines in, readings and the
// first bad line's message out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "output/reading_source.hpp"
#include "read/line_examiner.hpp"
#include "read/scan/scan.hpp"
#include "store/reading_store.hpp"
#include "test_support.hpp"
#include "text/text_scan.hpp"

namespace {

using zrk_tm_temp::LineExaminer;
using zrk_tm_temp::ReadingStore;
using zrk_tm_temp::StoreLimits;

struct Examined {
  std::vector<std::vector<std::string>>
      series;  // "<date> <time>;<shortest temp>" by sensor
  std::string message;
};

// Examines `lines` as one stretch, `known` the names found before
// `scan_from` in the first line.
Examined examine(const std::string& lines, std::size_t scan_from = 0, unsigned known = 0,
                 const zrk_tm_temp::ScanForm& scan = zrk_tm_temp::widest_scan_form(),
                 std::uint64_t memory_budget = UINT64_MAX) {
  // The examiner reads up to kSplitPadding bytes past a line.
  std::string buffer = lines + std::string(zrk_tm_temp::kSplitPadding, ' ');
  ReadingStore store(StoreLimits{.memory_budget = memory_budget});
  LineExaminer examiner("data.txt", store, scan);
  examiner.examine(
      buffer.data(), buffer.data() + scan_from, buffer.data() + lines.size(), known,
      static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
  Examined out;
  out.message = examiner.take_result().message();
  EXPECT_TRUE(store.finish().ok());
  for (std::size_t i = 0; i < zrk_tm_temp::kSensorCount; ++i) {
    out.series.emplace_back();
    zrk_tm_temp::StoreReadings readings(store, i);
    zrk_tm_temp::PrintedReading r;
    while (readings.next(r)) {
      out.series[i].push_back(std::string(r.timestamp.text) + ";" +
                              test_support::temperature_text(r.temp));
    }
  }
  return out;
}

TEST(LineExaminer, ReadsEverySensorALineNamesAndPassesOverOtherLines) {
  const Examined e = examine(
      "U28V 28.1 V OK garbage\n"
      "T1MBH 21.5 C OK 01.01.2025 00:00:01\n"
      "\n"
      "xT3MBHy_T1MBH 2.25 C OK 1.1.2025 0:0:2.5\r\n"
      "T4MBH 3 C OK 01.01.2025 00:00:03");  // the last line without a line feed
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(e.series[0], (std::vector<std::string>{"01.01.2025 00:00:01;21.5",
                                                   "1.1.2025 0:0:2.5;2.25"}));
  EXPECT_TRUE(e.series[1].empty());
  EXPECT_EQ(e.series[2], (std::vector<std::string>{"1.1.2025 0:0:2.5;2.25"}));
  EXPECT_EQ(e.series[3], (std::vector<std::string>{"01.01.2025 00:00:03;3"}));
}

// Usual lines in batches, cut by lines the usual path declines and by runs
// that fill (of eight readings under the smallest budget): every form of
// the scans gives the readings and the message of the widest.
TEST(LineExaminer, EveryScanFormReadsTheSameLines) {
  const std::vector<std::string> lines = {
      "T1MBH 21.5 C OK 01.01.2025 00:00:01",
      "T2MBH\t-3.14 C  OK 01.01.2025 00:00:01.5\r",
      "T3MBH -3.4e0 C OK 01.01.2025 00:00:01.5",
      "U28V 1 V OK 01.01.2025 00:00:01",
      "xT4MBHy_T1MBH 7 C OK 1.1.2025 0:0:2.5",
      "T2MBH 1 C OK 01.01.2025 00:00:02.25 a long tail of further fields past the window",
      std::string("T3MBH") + std::string(56, ' ') + "8 C OK 01.01.2025 00:00:03",
      "T4MBH 9 C OK 01.01.2025 00:00:03.1234567",
      "",
  };
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < 700; ++i) {
    text +=
        lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random)];
    text += '\n';
  }
  const std::string ended = text + "T4MBH 5 C OK 01.01.2025 00:00:09";  // no line feed
  const std::string bad = text + "T1MBH 10 C OK 01.01.\xC3\xA9 00:00:04\n" + text;
  for (const std::string& stretch : {ended, bad}) {
    const Examined want = examine(stretch);
    std::size_t read = 0;
    for (const auto& series : want.series) read += series.size();
    EXPECT_GT(read, 500u);
    for (const auto& scan : zrk_tm_temp::scan_forms()) {
      if (!scan.supported) continue;
      for (const std::uint64_t budget : {UINT64_MAX, std::uint64_t{4096}}) {
        const Examined got = examine(stretch, 0, 0, scan, budget);
        EXPECT_EQ(got.message, want.message) << scan.name << ", budget " << budget;
        EXPECT_EQ(got.series, want.series) << scan.name << ", budget " << budget;
      }
    }
  }
  EXPECT_EQ(examine(ended).series[3].back(), "01.01.2025 00:00:09;5");
  EXPECT_NE(examine(bad).message.find("(string: 700)"), std::string::npos)
      << examine(bad).message;
}

TEST(LineExaminer, TakesTheNamesFoundBeforeInTheFirstLine) {
  // "T2MBH" was found when the start of the line came in; only what lies
  // after `scan_from` is searched again.
  const std::string lines =
      "T2MBH 1.5 C OK 01.01.2025 00:00:01 T4MBH\nT1MBH 2 C OK 01.01.2025 00:00:02\n";
  const Examined e = examine(lines, 10, 1u << 1);
  EXPECT_EQ(e.series[1], (std::vector<std::string>{"01.01.2025 00:00:01;1.5"}));
  EXPECT_EQ(e.series[3], (std::vector<std::string>{"01.01.2025 00:00:01;1.5"}));
  EXPECT_EQ(e.series[0], (std::vector<std::string>{"01.01.2025 00:00:02;2"}));
}

TEST(LineExaminer, StopsAtTheFirstBadLineAndNamesIt) {
  const struct {
    std::string bad_line;
    std::string message;
  } cases[] = {
      {"T4MBH 1 C OK 01.01.2025 25:00:00",
       "Error parsing file data.txt (string: 2). Can not decode datetime: input is out "
       "of "
       "range"},
      {"T4MBH 1,5 C OK 01.01.2025 00:00:00",
       "Error parsing file data.txt (string: 2). Temperature string can not convert to "
       "float: invalid float literal"},
      {"T4MBH 1 C OK 01.01.2025",
       "Error parsing file data.txt (string: 2). Can not read sensor line: expected at "
       "least 6 fields, found 5"},
  };
  for (const auto& c : cases) {
    const Examined e = examine("T1MBH 1 C OK 01.01.2025 00:00:01\n\n" + c.bad_line +
                               "\nT1MBH 2 C OK 01.01.2025 00:00:02\n");
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.series[0].size(),
              1u);  // the good line before stays, the one after is not read
    EXPECT_TRUE(e.series[3].empty());
  }
}

// Stretch by stretch, as the reader hands them over: a line's index counts
// the line feeds of every stretch before, also of one that held a single
// line whose names were found before.
TEST(LineExaminer, NumbersLinesAcrossStretches) {
  const std::vector<std::string> stretches = {
      "T2MBH 1 C OK 01.01.2025 00:00:01\n",  // one line, its name found before
      "\nU28V 1 V OK\n",
      "T3MBH 1 C OK 01.01.2025 00:00:01\nT4MBH x C OK 01.01.2025 00:00:02\n"};
  std::string buffer;
  for (const std::string& stretch : stretches) buffer += stretch;
  buffer += std::string(zrk_tm_temp::kSplitPadding, ' ');
  ReadingStore store(StoreLimits{.memory_budget = UINT64_MAX});
  LineExaminer examiner("data.txt", store);
  const char* begin = buffer.data();
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const char* const end = begin + stretches[i].size();
    examiner.examine(begin, i == 0 ? begin + 10 : begin, end, i == 0 ? 1u << 1 : 0,
                     static_cast<std::size_t>(
                         std::count(stretches[i].begin(), stretches[i].end(), '\n')));
    begin = end;
  }
  EXPECT_EQ(
      examiner.take_result().message(),
      "Error parsing file data.txt (string: 4). Temperature string can not convert to "
      "float: invalid float literal");
}

}  // namespace
