// The usual sensor line against the general path: whatever line it takes, it
// must give the reading and code the field split and full parsers give.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "read/scan/scan.hpp"
#include "read/usual_line.hpp"
#include "store/reading_code.hpp"
#include "text/datetime.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "text/text_scan.hpp"

namespace {

using zrk_tm_temp::UsualLineMemo;
using zrk_tm_temp::UsualReading;

// The reading of the general path, or false where it declines the line or
// keeps its texts beside the reading.
bool general_reading(const std::string& padded, std::size_t size, UsualReading& reading) {
  zrk_tm_temp::LineFields fields;
  if (zrk_tm_temp::split_fields_padded({padded.data(), size}, fields) < fields.size())
    return false;
  if (!zrk_tm_temp::parse_date_and_time(fields[4], fields[5], reading.timestamp).ok())
    return false;
  if (!zrk_tm_temp::parse_temperature(fields[1], reading.temp).ok()) return false;
  const auto code = zrk_tm_temp::text_code(fields[4], fields[5]);
  if (!code) return false;
  reading.code = *code;
  return true;
}

// Every form of the usual line the processor has.
std::vector<zrk_tm_temp::UsualLineParser> readers() {
  std::vector<zrk_tm_temp::UsualLineParser> all;
  for (const auto& form : zrk_tm_temp::scan_forms()) {
    if (form.supported) all.push_back(form.read_usual_line);
  }
  return all;
}

// Reads `line` both ways, the usual one in every form; returns whether the
// usual path took it, after checking that it agrees with the general one
// and that every form took it or none.
bool check_line(const std::string& line, UsualLineMemo& memo) {
  const std::string padded = line + std::string(zrk_tm_temp::kSplitPadding + 16, '\n');
  UsualReading usual, general;
  zrk_tm_temp::UsualFields fields;
  std::vector<bool> taken_by;
  for (const auto read : readers()) {
    UsualLineMemo memo_copy = memo;
    taken_by.push_back(read(padded.data(), line.size(), memo_copy, fields, usual));
  }
  EXPECT_EQ(std::count(taken_by.begin(), taken_by.end(), taken_by[0]),
            static_cast<std::ptrdiff_t>(taken_by.size()))
      << line;
  const bool taken = readers()[0](padded.data(), line.size(), memo, fields, usual);
  if (taken) {
    EXPECT_TRUE(general_reading(padded, line.size(), general)) << line;
    EXPECT_EQ(usual.timestamp, general.timestamp) << line;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(usual.temp),
              std::bit_cast<std::uint32_t>(general.temp))
        << line;
    EXPECT_EQ(usual.code, general.code) << line;
  }
  return taken;
}

TEST(UsualLine, TakesTheUsualShapesAndLeavesTheRestToTheGeneralPath) {
  struct Case {
    const char* line;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"T1MBH 22.22 C OK 01.01.2025 00:00:01.128", true},
      {"T1MBH\t-3.14 C  OK\t01.01.2025 23:59:60.5\r", true},
      {"xT2MBHy +16777216 C OK 29.02.2024 12:00:00 trailing fields", true},
      {"T3MBH -.5 C OK 31.12.1999 00:00:00.123456", true},
      {"T3MBH 5. C OK 31.12.1999 00:00:00", true},
      {"T3MBH 0000.001 C OK 31.12.1999 00:00:00", true},
      // Five bytes, the usual "dd.dd" and "-d.dd" and near misses.
      {"T1MBH 99.99 C OK 01.01.2025 00:00:01", true},
      {"T1MBH -0.00 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1.234 C OK 01.01.2025 00:00:01", true},
      {"T1MBH -12.3 C OK 01.01.2025 00:00:01", true},
      {"T1MBH +1.25 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 12345 C OK 01.01.2025 00:00:01", true},
      {"T1MBH -.125 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 0.5e1 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1.2.3 C OK 01.01.2025 00:00:01", false},
      {"T1MBH :9.99 C OK 01.01.2025 00:00:01", false},
      {"T1MBH /9.99 C OK 01.01.2025 00:00:01", false},
      {"T1MBH 9.9:9 C OK 01.01.2025 00:00:01", false},
      {"T1MBH --.99 C OK 01.01.2025 00:00:01", false},
      {"T1MBH 12,34 C OK 01.01.2025 00:00:01", false},
      // Other literals, through the full parser.
      {"T1MBH 16777217 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 123456.78 C OK 01.01.2025 00:00:01", true},
      {"T1MBH -3.4e0 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1.5E-2 C OK 01.01.2025 00:00:01", true},
      {"T1MBH -0.0e99 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 16777217e0 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1e+10 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 3e-12 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 5.e3 C OK 01.01.2025 00:00:01", true},
      {"T1MBH .5e1 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 123456789e1 C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1e+ C OK 01.01.2025 00:00:01", false},
      {"T1MBH 1e+-1 C OK 01.01.2025 00:00:01", false},
      {"T1MBH 1ee1 C OK 01.01.2025 00:00:01", false},
      {"T1MBH e5 C OK 01.01.2025 00:00:01", false},
      {"T1MBH -e5 C OK 01.01.2025 00:00:01", false},
      {"T1MBH 1e1.5 C OK 01.01.2025 00:00:01", false},
      {"T1MBH -INF C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1.2.3 C OK 01.01.2025 00:00:01", false},
      {"T1MBH . C OK 01.01.2025 00:00:01", false},
      {"T1MBH - C OK 01.01.2025 00:00:01", false},
      {"T1MBH nan C OK 01.01.2025 00:00:01", true},
      {"T1MBH 1e C OK 01.01.2025 00:00:01", false},
      {"T1MBH 1 C OK 1.1.2025 00:00:01", false},
      {"T1MBH 1 C OK 31.02.2025 00:00:01", false},
      {"T1MBH 1 C OK 01.01.2025 24:00:00", false},
      // Milliseconds, read in one word with their second.
      {"T1MBH 1 C OK 01.01.2025 23:59:60.999", true},
      {"T1MBH 1 C OK 01.01.2025 00:00:61.128", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:70.128", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:/1.128", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:0:.128", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:01,128", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:01.1:8", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:01.12/", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:01.", false},
      {"T1MBH 1 C OK 01.01.2025 00:00:01.1234567", false},  // texts kept beside
      {"T1MBH 1 C OK 01.01.2025 00:00:1", false},
      {"T1MBH 1 C OK 01.01.2025", false},
      {"T1MBH 1\xC2\xA0"
       "C OK 01.01.2025 00:00:01",
       false},  // Unicode white space
      {"T1MBH                                      1 C OK 01.01.2025 00:00:01", false},
  };
  for (const Case& c : cases) {
    UsualLineMemo memo;
    EXPECT_EQ(check_line(c.line, memo), c.taken) << c.line;
  }
}

// The lines of one instant, read one after another: the remembered date
// and time stand only for the very same bytes.
TEST(UsualLine, ARememberedInstantStandsOnlyForItsOwnBytes) {
  const std::vector<std::string> lines = {
      "T1MBH 1 C OK 01.01.2025 00:00:01.128",
      "T2MBH 2 C OK 01.01.2025 00:00:01.128 more",
      "T3MBH 3 C OK 01.01.2025\t00:00:01.128",
      "T4MBH 4 C OK 01.01.2025 00:00:01.12",
      "T1MBH 5 C OK 01.01.2025 00:00:01.1289",
      "T2MBH 6 C OK 01.01.2025 00:00:01.12",
      "T3MBH 7 C OK 02.01.2025 00:00:01.12",
      "T4MBH 8 C OK 02.01.2025 00:00:01.12345678",
      "T1MBH 9 C OK 02.01.2025 00:00:01.12",
      // The minute before: only the second and fraction are read anew.
      "T2MBH 1 C OK 02.01.2025 00:00:02",
      "T3MBH 2 C OK 02.01.2025 00:00:59.999999",
      "T4MBH 3 C OK 02.01.2025  00:00:58",
      "T1MBH 4 C OK 02.01.2025 00:00:61",
      "T2MBH 5 C OK 02.01.2025 00:00:6a",
      "T3MBH 6 C OK 02.01.2025 00:00:60.5",
      "T4MBH 7 C OK 03.01.2025 00:00:60.5",
      "T1MBH 8 C OK 03.01.2025\t00:00:60.5",
      "T2MBH 9 C OK 03.01.2025 00:01:00",
  };
  UsualLineMemo memo;
  for (const std::string& line : lines) {
    const bool usual = line.find("45678") == std::string::npos &&
                       line.find(":61") == std::string::npos &&
                       line.find(":6a") == std::string::npos;
    EXPECT_EQ(check_line(line, memo), usual) << line;
  }
}

// Lines made of usual and unusual pieces, with the memos carried from line
// to line as the examiner carries them.
TEST(UsualLine, AgreesWithTheGeneralPathOnGeneratedLines) {
  const std::vector<std::string> temperatures = {
      "0",         "-0",       "+1",        "21.53", "-3.14", "99999999",
      "9999.9999", ".25",      "7.",        "1e3",   "-",     "12a",
      "0.000001",  "16777216", "1677721.6", "--1",   "inf",   "3..1",
      "-1.25E+03", "0.05e1",   "3e-12",     "1e+",   "7e10",  "2.5e-9"};
  const std::vector<std::string> dates = {"01.01.2025", "29.02.2024", "29.02.2023",
                                          "31.12.1969", "1.01.2025",  "01.13.2025",
                                          "00.01.2025", "01.01.0000", "01-01-2025"};
  const std::vector<std::string> times = {
      "00:00:00", "23:59:60", "12:34:56.7", "12:34:56.123456", "12:34:56.1234567",
      "24:00:00", "12:60:00", "1:02:03",    "12:34:56.",       "12:34:56.12a"};
  const std::vector<std::string> spaces = {" ", "\t", "  ", "\r", " \v "};
  std::mt19937 random(7);
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  UsualLineMemo memo;
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "T1MBH" + pick(spaces) + pick(temperatures) + pick(spaces) +
                             "C" + pick(spaces) + "OK" + pick(spaces) + pick(dates) +
                             pick(spaces) + pick(times) + (i % 3 == 0 ? " more" : "");
    taken += check_line(line, memo) ? 1 : 0;
    // Most lines repeat the time before, as the lines of one instant do.
    if (i % 4 != 0) taken += check_line(line, memo) ? 1 : 0;
  }
  EXPECT_GT(taken, 1000);  // the usual path was exercised, not only declined
}

}  // namespace
