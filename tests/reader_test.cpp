// The reader: sensor lines, their errors, UTF-8, and streaming through any buffer size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <string>

#include "read/reader.hpp"
#include "test_support.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using namespace std::string_literals;
using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::read_data;
using zrk_tm_temp::TMseries;

// What a line should yield: date and time as the text spelled in the file, and the timestamp in
// whole seconds since 1970.
struct Reading {
  std::string date;
  std::string time;
  std::int64_t timestamp = 0;
  float temp = 0;
};

// Temperatures are compared bit for bit, so that even 0 and -0 count as different.
void expect_reading(const zrk_tm_temp::TMtemp& got, const Reading& want) {
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.time, want.time);
  EXPECT_EQ(got.timestamp, want.timestamp);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(got.temp),
            std::bit_cast<std::uint32_t>(want.temp));
}

// Readings over all sensors. Next to a check of one series, it shows that no other series received
// anything.
std::size_t total(const TMseries& series) {
  std::size_t n = 0;
  for (const auto& s : series) n += s.size();
  return n;
}

TEST(ReadData, ReadsTheSameReadingWhateverTheSpacing) {
  // 15.03.2024 starts at 1710460800 and 12:34:56 adds 45296 s, which gives 1710506096. The .789
  // survives in the time text but not in the timestamp.
  const Reading want{"15.03.2024", "12:34:56.789", 1710506096, 21.5f};
  // Fields may be separated by runs of spaces or tabs and by Unicode spaces of two or three bytes,
  // and the name may sit inside a longer word. The literals are split after a hex escape because
  // the escape would otherwise take in following hex digits, such as the 21 of 21.5.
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
      // The header names no sensor and must be passed over, so the tested line is never the first
      // of the file.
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

// A name counts wherever it stands in the line, even joined to another by a slash or in a field
// that is otherwise ignored. The U28V line names no sensor and yields nothing.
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
  // Days and hours without a leading zero are accepted, and the text is kept as written instead of
  // being padded.
  expect_reading(series[0][0], {"1.3.2024", "7:05:09", 1709276709, 1.5f});
  expect_reading(series[2][0], {"1.3.2024", "7:05:09", 1709276709, 1.5f});
  expect_reading(series[3][0], {"01.01.1970", "00:00:00", 0, 2.0f});
  // Half a second before 1970 belongs to second -1: the fraction is dropped from 23:59:59.5
  // without moving the time toward zero. This reading comes second because a series keeps the
  // order of the file.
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
  // One reading that was there before, plus two equal lines read twice: 1 + 2 * 2 = 5.
  ASSERT_EQ(series[1].size(), 5u);
  EXPECT_EQ(series[1][0].date, "old");
}

TEST(ReadData, PassesOverLinesWithoutASensor) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  // Near misses of a name: a digit outside 1 to 4, lower case, or no T and digit at all. The s
  // suffix keeps the two zero bytes, at which a plain C string would end. The last line is a lone
  // multi-byte character without a line feed.
  write_file(path,
             "garbage \x01\x02 T5MBH t1mbh MBH\n\n\n"s + "\0\0T0MBH\n"s + "\xE2\x82\xAC");
  TMseries series;
  ASSERT_TRUE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
  write_file(path, "");
  ASSERT_TRUE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
}

// Sensor lines of T1MBH and T4MBH, then a bad one (line 6), then T3MBH.
const std::string kBadAfterGoodLines =
    "good\n\nT1MBH 1 a b 01.01.2024 00:00:00\r\nT4MBH 2 a b 01.01.2024 00:00:00\n"
    "\nnothing\nT2MBH x a b 01.01.2024 00:00:00\nT3MBH 3 a b 01.01.2024 00:00:00\n";

TEST(ReadData, ALastLineWithoutALineFeedIsReadLikeTheOthers) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path, "T1MBH 1 a b 01.01.2024 00:00:00\nT2MBH 1 a b 01.01.2024 00:00:01");
  TMseries series;
  ASSERT_TRUE(read_data(path, series).ok());
  ASSERT_EQ(series[1].size(), 1u);
  EXPECT_EQ(series[1][0].time, "00:00:01");
  EXPECT_EQ(total(series), 2u);
}

TEST(ReadData, ReportsABadLineAndKeepsWhatCameBefore) {
  struct Case {
    // Line numbers in the messages count from 0 and include blank lines and lines without a
    // sensor.
    std::string content;
    std::string message;  // after "Error parsing file <path> "
  };
  // When several things are wrong, the date and time are reported before the temperature: "21,5"
  // with 30.02.2024 gives the date's error. In the last case 0:0:0 is accepted, so the error falls
  // on the line after it, number 2.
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
      {kBadAfterGoodLines,
       "(string: 6). Temperature string can not convert to float: invalid float literal"},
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
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Error parsing file " + path + " " + c.message);
  }
  // The readings of the lines before the bad one stay.
  TempDir dir;
  const std::string path = dir / "a.txt";
  write_file(path, kBadAfterGoodLines);
  TMseries series;
  ASSERT_FALSE(read_data(path, series).ok());
  // T1MBH and T4MBH came before the bad line and stay. The bad line adds nothing to T2MBH, and the
  // good T3MBH line after it is not taken.
  EXPECT_EQ(series[0].size(), 1u);
  EXPECT_EQ(series[3].size(), 1u);
  EXPECT_EQ(series[1].size(), 0u);
  EXPECT_EQ(series[2].size(), 0u);
}

TEST(ReadData, FailsAtTheFirstSensorOfABadLineBeforeAppendingAny) {
  TempDir dir;
  const std::string path = dir / "a.txt";
  // The line names two sensors and its time has a trailing Z. Neither sensor may receive a
  // reading, so the line has to be decoded in full before anything is appended.
  write_file(path, "T4MBH T2MBH 21.5 b 15.03.2024 12:34:56Z\n");
  TMseries series;
  ASSERT_FALSE(read_data(path, series).ok());
  EXPECT_EQ(total(series), 0u);
}

// Unlike a bad line, which keeps the readings before it, a file that is not valid UTF-8 leaves no
// reading at all, even from its good lines.
TEST(ReadData, UnreadableFilesAppendNothing) {
  TempDir dir;
  const std::string good = "T1MBH 1 a b 01.01.2024 00:00:00\n";
  struct Case {
    std::string content;
    std::string_view detail;
  };
  // In order: a byte that cannot occur in UTF-8, an encoded surrogate, an overlong form, a value
  // above U+10FFFF, and a character cut off by the end of the file.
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
  // A directory can be opened for reading and fails only at the first read, so the message speaks
  // of reading, not of opening.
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
  // The first two bytes of a three-byte character, ended by a line feed. The lines before it are
  // 32 bytes each, so 98,304 good readings have to be withdrawn when this is found.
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

namespace streaming {
namespace {

using zrk_tm_temp::JobReading;
using zrk_tm_temp::Status;

// The result of one run as plain text, so that runs with different buffer sizes can be compared
// with == and differences print readably.
struct Outcome {
  std::string message;  // empty on success
  std::vector<std::vector<std::string>> readings;
};

Outcome read_with_chunk(const std::string& path, std::size_t chunk,
                        const TMseries& initial = {}) {
  // Works on a copy, so that every run starts from the same readings.
  TMseries series = initial;
  // The chunk is the size of the reader's buffer, the one thing that varies between the runs being
  // compared.
  JobReading input(chunk);
  const Status status = zrk_tm_temp::read_data(path, path, series, input);
  Outcome outcome;
  if (!status.ok()) outcome.message = status.message();
  for (const auto& readings : series) {
    auto& texts = outcome.readings.emplace_back();
    for (const auto& r : readings) {
      texts.push_back(std::string(r.date.view()) + " " + std::string(r.time.view()) +
                      " " + std::to_string(r.timestamp) + " " +
                      test_support::temperature_text(r.temp));
    }
  }
  return outcome;
}

// Listing the directory takes a descriptor of its own, which is counted as well. That adds the
// same to every count, so comparing two counts is still exact.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

const std::string kGood = "T1MBH 21.5 a b 15.03.2024 12:34:56.789\n";

// Files whose lines, names, multi-byte characters and errors fall across the
// buffer's edge for one chunk size or another.
std::vector<std::pair<std::string, std::string>> fixtures() {
  // Longer than the small buffers of up to 100 bytes, yet short enough to fit in one of 4096.
  const std::string long_field(700, 'x');
  const std::string mixed = "header \xC3\xA4 line\n\n" + kGood +
                            "T2MBH\t-0.5\ta\tb\t1.3.2024\t7:05:09\r\n"
                            "T1MBH\xC2\xA0"
                            "3\xE3\x80\x80"
                            "a\xE2\x80\xA8"
                            "b 01.01.1970\xE2\x80\x83"
                            "00:00:00\n"
                            "T3MBH 1e3 T4MBH c 31.12.2023 23:59:60 more\n" +
                            long_field +
                            " 7 a b 02.01.2024 00:00:00 T2MBH\n" +  // the name comes late
                            "T4MBH " + long_field + "\n" +  // a long line that fails
                            "no sensor " + long_field + "\n";
  // One reading for each of the four sensors. The T3MBH name ends a first field of over 700
  // characters, and the last line has no line feed.
  const std::string good_lines = kGood + "T2MBH 2 a b 16.03.2024 00:00:00\r\n" + "x" +
                                 long_field + "T3MBH 3 a b 17.03.2024 1:2:3\n" +
                                 "T4MBH \xE2\x80\x83 4 a b 18.03.2024 01:02:03";
  // Lines far longer than a small buffer, long in each field in turn, with
  // separators and characters of several bytes where a fold may cut them.
  const std::string wide = "\xC2\xA9\xC3\xA4\xE2\x80\x8B" + long_field;  // no spaces
  // The first three lines are good and give readings to T2MBH, T3MBH, and both T1MBH and T4MBH.
  // The fourth names T1MBH but has only five fields, so the file ends in an error that must also
  // be the same for every buffer size.
  const std::string folded =
      long_field + " 21.5 " + wide + "\xE3\x80\x80" + long_field +
      " 15.03.2024 12:34:56.789 " + wide + " T2MBH\n" +  // names come last
      "T3MBH 1." + std::string(700, '0') + "1 a b 1.3.2024 7:05:09\n" +  // a long field 2
      "b 2 c d 02.01.2024\xC2\xA0" + "00:00:00." + std::string(700, '7') + " " + wide +
      "T1MBH" + long_field + "T4MBH\n" +  // a long field 6
      wide + "\xE2\x80\x83\xE2\x80\x83" + wide + " x T1MB" + "H " + wide + "\n" +
      long_field + "\xC2\x85" + std::string(700, ' ') + "T4MBH\r\n";
  // The names are also keys: the test of error order looks contents up by them, so a renamed entry
  // has to be renamed there too.
  return {
      {"long fields, folded", folded},
      {"empty", ""},
      {"one line feed", "\n"},
      {"good lines, no final line feed", good_lines},
      {"good lines, final line feed", good_lines + "\n"},
      {"mixed, ends in a bad line", mixed},
      {"bad line then good lines", kGood + "T2MBH 1 a b 30.02.2024 00:00:00\n" + kGood},
      {"bad line then invalid UTF-8",
       kGood + "T2MBH 1 a b 30.02.2024 00:00:00\n" + kGood + "caf\xC3(\n" + kGood},
      {"good lines then a cut character", good_lines + "\n\xE2\x82"},
      {"a long bad line then a cut character",
       kGood + "T1MBH " + long_field + "\xF0\x9F"},
      {"invalid UTF-8 inside a long line",
       kGood + long_field + "\xED\xA0\x80" + long_field},
  };
}

TEST(ReadDataStreaming, EveryBufferSizeGivesTheSameResult) {
  TempDir dir;
  for (const auto& [name, content] : fixtures()) {
    SCOPED_TRACE(name);
    const std::string path = dir / "ZRK_1_A-1.txt";
    write_file(path, content);
    // A buffer of 1 MiB holds any of these files whole, so this run meets no edge and serves as
    // the reference.
    const Outcome whole = read_with_chunk(path, std::size_t{1} << 20);
    // Buffers of 1 and 2 bytes are smaller than a single three-byte character, so characters,
    // names and line ends all have to be carried over from one read to the next.
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 100u, 4096u}) {
      SCOPED_TRACE(chunk);
      const Outcome streamed = read_with_chunk(path, chunk);
      EXPECT_EQ(streamed.message, whole.message);
      EXPECT_EQ(streamed.readings, whole.readings);
    }
  }
}

TEST(ReadDataStreaming, ErrorsWinInFileOrderAndAppendAsBefore) {
  TempDir dir;
  const auto all = fixtures();
  // Returns a copy of the content. An unknown name gives an empty string, which reads as a file
  // without any lines.
  const auto content_of = [&](std::string_view name) {
    for (const auto& [n, c] : all) {
      if (n == name) return c;
    }
    return std::string();
  };
  TMseries initial;
  // A reading from before the file. It must survive even when everything from the file is
  // withdrawn.
  initial[1].push_back({"old", "old", 5, 1.0f});
  const std::string path = dir / "f.txt";
  const std::string prefix = "Error parsing file " + path + " (string: ";
  const std::string unreadable =
      "Error reading file " + path + ": stream did not contain valid UTF-8";
  struct Case {
    std::string_view fixture;
    std::string message;
    // The counts include the old reading of the second series, so {0, 1, 0, 0} means that nothing
    // of the file is left.
    std::vector<std::size_t> sizes;  // of the four series afterwards
  };
  // A bad line does not end the check of the encoding: the rest of the file is still scanned, and
  // invalid UTF-8 found there replaces the line's error and takes back the readings before it.
  // Without such bytes the bad line's own error stands and the earlier readings stay.
  const Case cases[] = {
      {"good lines, no final line feed", "", {1, 2, 1, 1}},
      {"mixed, ends in a bad line",
       prefix + "7). Can not read sensor line: expected at least 6 fields, found 2",
       {2, 3, 1, 1}},
      {"bad line then good lines",
       prefix + "1). Can not decode datetime: input is out of range",
       {1, 1, 0, 0}},
      // Invalid UTF-8 after a bad line wins, and nothing of the file stays.
      {"bad line then invalid UTF-8", unreadable, {0, 1, 0, 0}},
      {"good lines then a cut character", unreadable, {0, 1, 0, 0}},
      {"a long bad line then a cut character", unreadable, {0, 1, 0, 0}},
      {"invalid UTF-8 inside a long line", unreadable, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    write_file(path, content_of(c.fixture));
    for (std::size_t chunk : {3u, 4096u}) {
      // Counted around each run, so a file left open shows up on success, after a bad line and
      // after invalid UTF-8 alike.
      const std::size_t descriptors = open_descriptors();
      const Outcome outcome = read_with_chunk(path, chunk, initial);
      EXPECT_EQ(open_descriptors(), descriptors);  // the file is closed
      EXPECT_EQ(outcome.message, c.message);
      ASSERT_EQ(outcome.readings.size(), 4u);
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outcome.readings[i].size(), c.sizes[i]) << "series " << i;
      }
      EXPECT_EQ(outcome.readings[1][0], "old old 5 1");
    }
  }
  // A failing read must close the descriptor too.
  const std::size_t descriptors = open_descriptors();
  EXPECT_EQ(
      read_with_chunk(dir.path().string(), 16).message,
      "Error reading file " + dir.path().string() + ": Is a directory (os error 21)");
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(ReadDataStreaming, AFileThatGrowsWhileItIsReadConverts) {
  TempDir dir;
  const std::string path = dir / "live.txt";
  // The reader may stop anywhere in what the writer appends, even within a
  // write: each line names its sensor last, so that every prefix of the
  // file is whole lines and one line that names no sensor yet.
  const std::string line = "x 21.5 a b 15.03.2024 12:34:56.789 T1MBH\n";
  std::string block;
  while (block.size() + line.size() <= 4096) block += line;
  // A line is 41 bytes, so 99 of them fit in 4096 and a block is 4059 bytes of whole lines.
  const std::size_t lines_per_block = block.size() / line.size();
  std::string start;
  for (int i = 0; i < 1024; ++i) start += block;
  // The file gets 1024 blocks before the writer starts, about 4 MB read through a buffer of 4096
  // bytes, which leaves the writer time to append during the reading.
  write_file(path, start);

  constexpr int kBlocks = 100;
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Appends a block at a time for a fraction of a second.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    for (int i = 0; i < kBlocks && fd >= 0; ++i) {
      // A short or failed write ends the loop early. The bounds checked below still hold, since
      // they only need at most 100 blocks to be added.
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        break;
      ::usleep(1000);
    }
    _exit(0);
  }
  TMseries series;
  JobReading input(4096);
  const Status status = zrk_tm_temp::read_data(path, path, series, input);
  int wait_status = 0;
  ::waitpid(writer, &wait_status, 0);
  EXPECT_TRUE(status.ok()) << status.message();
  // Whatever was in the file before the fork has to be read: 1024 * 99 = 101,376 readings. How
  // much of the appended part is seen depends on timing, so only its upper limit is checked.
  EXPECT_GE(series[0].size(), 1024 * lines_per_block);
  EXPECT_LE(series[0].size(), (1024 + kBlocks) * lines_per_block);
  // A line put together wrongly from two reads would show here as another time or temperature.
  for (const auto& reading : series[0]) {
    ASSERT_EQ(reading.timestamp, 1710506096);
    ASSERT_EQ(reading.temp, 21.5f);
  }
}

TEST(ReadDataStreaming, ADirectoryJobPassesOverAFifoAndRecordsWhatItReads) {
  TempDir dir;
  const std::string fifo = dir / "ZRK_1_A-1.txt";
  const std::string file = dir / "ZRK_2_A-1.txt";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait without end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  write_file(file, std::string(kGood));
  TMseries series;
  JobReading input;
  input.settings.pass_over_special_files = true;
  ::alarm(30);  // a FIFO that is waited on would stall the suite
  // Passing over the FIFO counts as success, leaves no reading, and does not enter it among the
  // files read.
  EXPECT_TRUE(zrk_tm_temp::read_data(fifo, fifo, series, input).ok());
  ::alarm(0);
  EXPECT_TRUE(series[0].empty());
  EXPECT_TRUE(input.counts.files_read.empty());
  // The caller sets the number of the input, and the record of the file that is read carries it
  // along.
  input.counts.input = 7;
  // The first name is the one shown in messages and the second is the path that is opened, so
  // "shown" need not exist.
  EXPECT_TRUE(zrk_tm_temp::read_data("shown", file, series, input).ok());
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  ASSERT_EQ(input.counts.files_read.size(), 1u);
  EXPECT_EQ(input.counts.files_read[0].input, 7u);
  // The recorded identity must match what stat reports for the path, so the file can be recognized
  // later whatever name it was shown under.
  EXPECT_TRUE(input.counts.files_read[0].identity == zrk_tm_temp::identity_of(info));
  EXPECT_EQ(series[0].size(), 1u);
}

}  // namespace
}  // namespace streaming
