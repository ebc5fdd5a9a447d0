#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using namespace std::string_literals;
using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::read_data;
using zrk_tm_temp::TMseries;

struct Reading {
  std::string date;
  std::string time;
  std::int64_t timestamp = 0;
  float temp = 0;
};

void expect_reading(const zrk_tm_temp::TMtemp& got, const Reading& want) {
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.time, want.time);
  EXPECT_EQ(got.timestamp, want.timestamp);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(got.temp),
            std::bit_cast<std::uint32_t>(want.temp));
}

std::size_t total(const TMseries& series) {
  std::size_t n = 0;
  for (const auto& s : series) n += s.size();
  return n;
}

TEST(ReadData, ReadsTheSameReadingWhateverTheSpacing) {
  const Reading want{"15.03.2024", "12:34:56.789", 1710506096, 21.5f};
  for (const std::string& line : {
           "T1MBH 21.5 a b 15.03.2024 12:34:56.789"s,
           "T1MBH\t21.5\ta\tb\t15.03.2024\t12:34:56.789"s,
           "T1MBH   21.5  a    b 15.03.2024     12:34:56.789"s,
           "   \t T1MBH 21.5 a b 15.03.2024 12:34:56.789"s,
           "T1MBH 21.5 a b 15.03.2024 12:34:56.789\r"s,
           "T1MBH 21.5 a b 15.03.2024 12:34:56.789 and more fields"s,
           "T1MBH\xC2\xA0"
           "21.5\xE3\x80\x80"
           "a\xE2\x80\xA8"
           "b 15.03.2024\xE2\x80\x83"
           "12:34:56.789"s,
           "xT1MBHy 21.5 a b 15.03.2024 12:34:56.789"s,
       }) {
    SCOPED_TRACE(testing::PrintToString(line));
    for (const std::string& ending : {"\n"s, "\r\n"s, ""s}) {
      TempDir dir;
      const std::string path = dir / "ZRK_010125_A-000.txt";
      write_file(path, "header line\n" + line + ending);
      TMseries series;
      const auto status = read_data(path, series);
      ASSERT_TRUE(status.ok()) << status.message();
      ASSERT_EQ(series[0].size(), 1u);
      EXPECT_EQ(total(series), 1u);
      expect_reading(series[0][0], want);
    }
  }
}

TEST(ReadData, GivesALineToEverySensorItNames) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path,
             "T3MBH/T1MBH 1.5 x y 1.3.2024 7:05:09\n"
             "T4MBH 2 x y 01.01.1970 00:00:00\n"
             "T2MBH -0.5 T4MBH y 31.12.1969 23:59:59.5\n"
             "U28V 28.1 V OK 01.01.2025 00:00:00\n");
  TMseries series;
  ASSERT_TRUE(read_data(path, series).ok());
  ASSERT_EQ(series[0].size(), 1u);
  ASSERT_EQ(series[1].size(), 1u);
  ASSERT_EQ(series[2].size(), 1u);
  ASSERT_EQ(series[3].size(), 2u);
  expect_reading(series[0][0], {"1.3.2024", "7:05:09", 1709276709, 1.5f});
  expect_reading(series[2][0], {"1.3.2024", "7:05:09", 1709276709, 1.5f});
  expect_reading(series[3][0], {"01.01.1970", "00:00:00", 0, 2.0f});
  expect_reading(series[3][1], {"31.12.1969", "23:59:59.5", -1, -0.5f});
  expect_reading(series[1][0], {"31.12.1969", "23:59:59.5", -1, -0.5f});
}

TEST(ReadData, AppendsAndKeepsEveryDuplicate) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path, "T2MBH 1 a b 01.01.2024 00:00:00\nT2MBH 1 a b 01.01.2024 00:00:00\n");
  TMseries series;
  series[1].push_back({"old", "old", 7, 3.0f});
  ASSERT_TRUE(read_data(path, series).ok());
  ASSERT_TRUE(read_data(path, series).ok());
  ASSERT_EQ(series[1].size(), 5u);
  EXPECT_EQ(series[1][0].date, "old");
}

TEST(ReadData, PassesOverLinesWithoutASensor) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path,
             "garbage \x01\x02 T5MBH t1mbh MBH\n\n\n"s + "\0\0T0MBH\n"s + "\xE2\x82\xAC");
  TMseries series;
  ASSERT_TRUE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
  write_file(path, "");
  ASSERT_TRUE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
}

TEST(ReadData, ReportsABadLineAndKeepsWhatCameBefore) {
  struct Case {
    std::string content;
    std::string message;  // after "Error parsing file <path> "
  };
  const Case cases[] = {
      {"T1MBH 21.5 a b 15-03-2024 12:34:56\n",
       "(string: 0). Can not decode datetime: input contains invalid characters"},
      {"T1MBH 21,5 a b 30.02.2024 12:34:56\n",
       "(string: 0). Can not decode datetime: input is out of range"},
      {"T1MBH 21.5 a b 15.03.2024 24:00:00\n",
       "(string: 0). Can not decode datetime: input is out of range"},
      {"T1MBH 21.5 a b 15.03.2024 12:34\n",
       "(string: 0). Can not decode datetime: premature end of input"},
      {"T1MBH 21.5 a b 15.03.2024 12:34:56.\n",
       "(string: 0). Can not decode datetime: premature end of input"},
      {"T1MBH 21.5 a b 15.03.2024 12:34:56Z\n",
       "(string: 0). Can not decode datetime: trailing input"},
      {"T1MBH 21.5 a b 15.03.2024 12:34:56,5\n",
       "(string: 0). Can not decode datetime: trailing input"},
      {"T1MBH 21,5 a b 15.03.2024 12:34:56\n",
       "(string: 0). Temperature string can not convert to float: invalid float literal"},
      {"T1MBH 21.5 a b 15.03.2024\n",
       "(string: 0). Can not read sensor line: expected at least 6 fields, found 5"},
      {"T1MBH\n",
       "(string: 0). Can not read sensor line: expected at least 6 fields, found 1"},
      {"good\n\nT1MBH 1 a b 01.01.2024 00:00:00\r\nT4MBH 2 a b 01.01.2024 00:00:00\n"
       "\nnothing\nT2MBH x a b 01.01.2024 00:00:00\nT3MBH 3 a b 01.01.2024 00:00:00\n",
       "(string: 6). Temperature string can not convert to float: invalid float literal"},
      {"T1MBH 1 a b 01.01.2024 00:00:00\nT2MBH 1 a b 01.01.2024 00:00:00",
       ""},  // a last line without a line feed is read like the others
      {"T1MBH 1 a b 01.01.2024 00:00:00\nT4MBH 1 a b 01.01.2024 0:0:0\n"
       "T2MBH 1 a b 01.01.2024 00:00",
       "(string: 2). Can not decode datetime: premature end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    const std::string path = dir / "ZRK_010125_A-000.txt";
    write_file(path, c.content);
    TMseries series;
    const auto status = read_data(path, series);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok());
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Error parsing file " + path + " " + c.message);
  }
  // The readings of the lines before the bad one stay.
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path, cases[10].content);
  TMseries series;
  ASSERT_FALSE(read_data(path, series).ok());
  EXPECT_EQ(series[0].size(), 1u);
  EXPECT_EQ(series[3].size(), 1u);
  EXPECT_EQ(series[1].size(), 0u);
  EXPECT_EQ(series[2].size(), 0u);
}

TEST(ReadData, FailsAtTheFirstSensorOfABadLineBeforeAppendingAny) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path, "T4MBH T2MBH 21.5 b 15.03.2024 12:34:56Z\n");
  TMseries series;
  ASSERT_FALSE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
}

TEST(ReadData, UnreadableFilesAppendNothing) {
  TempDir dir;
  const std::string good = "T1MBH 1 a b 01.01.2024 00:00:00\n";
  struct Case {
    std::string content;
    std::string_view detail;
  };
  const Case cases[] = {
      {good + good + "T1MBH 1 a b 01.01.2024 00:00:00 \xFF",
       "stream did not contain valid UTF-8"},
      {good + "\xED\xA0\x80\n" + good, "stream did not contain valid UTF-8"},
      {good + "\xC0\xAF\n", "stream did not contain valid UTF-8"},
      {good + "\xF4\x90\x80\x80", "stream did not contain valid UTF-8"},
      {good + "\xE2\x82", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "bad.txt";
    write_file(path, c.content);
    TMseries series;
    const auto status = read_data(path, series);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(),
              "Error reading file " + path + ": " + std::string(c.detail));
    EXPECT_EQ(total(series), 0u);
  }
  TMseries series;
  auto status = read_data("no/such/file.txt", series);
  EXPECT_EQ(
      status.message(),
      "Error opening data file no/such/file.txt: No such file or directory (os error 2)");
  status = read_data(dir.path().string(), series);
  EXPECT_EQ(status.message(), "Error reading file " + dir.path().string() +
                                  ": Is a directory (os error 21)");
  EXPECT_EQ(total(series), 0u);
}

TEST(ReadData, InvalidUtf8AcrossAReadBoundaryIsFound) {
  // Larger than one read, with the bad byte far from the start.
  TempDir dir;
  const std::string path = dir / "big.txt";
  std::string content;
  while (content.size() < (3u << 20)) content += "T1MBH 1 a b 01.01.2024 00:00:00\n";
  content += "\xE2\x82\n";
  content += "T1MBH 1 a b 01.01.2024 00:00:00\n";
  write_file(path, content);
  TMseries series;
  const auto status = read_data(path, series);
  EXPECT_EQ(status.message(),
            "Error reading file " + path + ": stream did not contain valid UTF-8");
  EXPECT_EQ(total(series), 0u);
}

}  // namespace
