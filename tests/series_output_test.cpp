// Ordering the series, the console listing and the CSV files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::capture_stdout;
using test_support::file_exists;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::save_data_csv;
using zrk_tm_temp::TMseries;
using zrk_tm_temp::TMtemp;

// The date is fixed and the time text is free: it need not match the timestamp, since sorting goes
// by the timestamp and the output shows the text.
TMtemp reading(std::string_view time, std::int64_t timestamp, float temp = 1.0f) {
  return TMtemp{"05.03.2024", time, timestamp, temp};
}

// Copies the texts into strings of their own, so a list taken before a sort stays valid for
// comparison after it.
std::vector<std::string> times_of(const std::vector<TMtemp>& readings) {
  std::vector<std::string> times;
  for (const TMtemp& r : readings) times.emplace_back(r.time.view());
  return times;
}

// Expected lists name readings by label, which makes a wrong order among equal timestamps visible:
// a1, a2 and a3 all have timestamp 10, and the two fractional times in series 1 both have 100.
TEST(SortData, OrdersEachSeriesByItselfAndKeepsEqualTimesInStoredOrder) {
  TMseries series;
  series[0] = {reading("c", 30),  reading("a1", 10),  reading("b", 20),
               reading("a2", 10), reading("neg", -5), reading("a3", 10)};
  // Same second, different fractions: the stored order stays.
  series[1] = {reading("14:07:09.9", 100), reading("14:07:09.1", 100)};
  series[2] = {reading("only", 1)};
  series[3] = {reading("d5", 5), reading("d4", 4), reading("d3", 3), reading("d2", 2)};
  zrk_tm_temp::sort_data(series);
  EXPECT_EQ(times_of(series[0]),
            (std::vector<std::string>{"neg", "a1", "a2", "a3", "b", "c"}));
  EXPECT_EQ(times_of(series[1]), (std::vector<std::string>{"14:07:09.9", "14:07:09.1"}));
  EXPECT_EQ(times_of(series[2]), (std::vector<std::string>{"only"}));
  EXPECT_EQ(times_of(series[3]), (std::vector<std::string>{"d2", "d3", "d4", "d5"}));
  // A second pass over sorted input has to be a no-op, also for readings with equal timestamps.
  const TMseries sorted = series;
  zrk_tm_temp::sort_data(series);
  for (std::size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(times_of(series[i]), times_of(sorted[i]));
  }
  TMseries empty;
  zrk_tm_temp::sort_data(empty);
  for (const auto& s : empty) EXPECT_TRUE(s.empty());
}

TEST(SortData, AgreesWithAStableSortOnRandomSeries) {
  std::mt19937 random(5);
  // Nearly sorted (a few late readings), shuffled blocks (files merged in
  // any order), with many equal times; and times spread over more than 2^32
  // seconds, before 1970 too.
  struct Case {
    // Late readings fall at most 49 ticks behind the clock, so at low percentages the input has
    // only short-range disorder; at 100 every reading is displaced at random.
    int late_percent = 0;
    int blocks = 1;
    std::int64_t scale = 1;
    std::int64_t origin = 0;
  };
  const Case cases[] = {
      {.late_percent = 0},
      {.late_percent = 3},
      {.late_percent = 20},
      {.late_percent = 100},
      {.late_percent = 3, .blocks = 40, .origin = -86400},
      {.late_percent = 20, .scale = 1'000'000, .origin = -1'000'000'000'000},
      {.late_percent = 3, .blocks = 7, .scale = 300'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.late_percent << "% late, " << c.blocks
                                    << " blocks, scale " << c.scale);
    std::vector<std::vector<TMtemp>> blocks(static_cast<std::size_t>(c.blocks));
    std::int64_t clock = 0;
    for (int i = 0; i < 20000; ++i) {
      clock += static_cast<std::int64_t>(random() % 2);
      const bool late = static_cast<int>(random() % 100) < c.late_percent;
      const std::int64_t t =
          late ? clock - static_cast<std::int64_t>(random() % 50) : clock;
      // Consecutive readings fill one block before the next: with 7 blocks, i = 2857 is the last
      // in block 0, as 2857 * 7 / 20000 is still 0.
      blocks[static_cast<std::size_t>(i) * blocks.size() / 20000].push_back(
          reading(std::to_string(i), c.origin + t * c.scale));
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    TMseries series;
    for (const auto& block : blocks) {
      series[0].insert(series[0].end(), block.begin(), block.end());
    }
    // The reference must start from the same shuffled order as the series, otherwise its ties
    // would come out differently.
    std::vector<TMtemp> expected = series[0];
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const TMtemp& a, const TMtemp& b) { return a.timestamp < b.timestamp; });
    zrk_tm_temp::sort_data(series);
    EXPECT_EQ(times_of(series[0]), times_of(expected));
  }
}

// Series i is headed T(i+1)ZRK, and a series without readings still gets its header, so the four
// headers always appear.
TEST(DispData, ListsEverySeriesUnderItsHeader) {
  TMseries series;
  series[1] = {reading("14:07:09", 1, 21.5f), reading("14:07:10.5", 2, 21.0f)};
  // Date and time are printed as stored, without padding: 1.1.1970 0:0:0 stays short. Negative
  // zero keeps its sign and a NaN is spelled NaN.
  series[3] = {
      TMtemp{"1.1.1970", "0:0:0", 0, -0.0f},
      TMtemp{"01.01.1970", "00:00:01", 1, std::numeric_limits<float>::quiet_NaN()}};
  zrk_tm_temp::Status status;
  const std::string out =
      capture_stdout([&] { status = zrk_tm_temp::disp_data(series); });
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(out,
            "timestamp\tT1ZRK\n"
            "timestamp\tT2ZRK\n"
            "05.03.2024 14:07:09\t21.5\n"
            "05.03.2024 14:07:10.5\t21\n"
            "timestamp\tT3ZRK\n"
            "timestamp\tT4ZRK\n"
            "1.1.1970 0:0:0\t-0\n"
            "01.01.1970 00:00:01\tNaN\n");
  const std::string empty =
      capture_stdout([] { (void)zrk_tm_temp::disp_data(TMseries{}); });
  EXPECT_EQ(empty,
            "timestamp\tT1ZRK\ntimestamp\tT2ZRK\ntimestamp\tT3ZRK\ntimestamp\tT4ZRK\n");
}

// Each row is preceded by a line feed rather than followed by one, so the file has no line feed at
// its end and an empty series gives the bare header.
TEST(SaveDataCsv, WritesTheExactFormat) {
  struct Case {
    std::vector<TMtemp> series;
    std::string_view column;
    std::string_view content;
  };
  // The last case covers values whose text is easy to get wrong: 1e-7 must come out without an
  // exponent, and -0, NaN and -inf keep these spellings.
  const Case cases[] = {
      {{reading("14:07:09", 1, 21.5f), reading("14:07:10.5", 2, 21.0f)},
       "T1ZRK",
       "timestamp;T1ZRK\n05.03.2024 14:07:09;21.5\n05.03.2024 14:07:10.5;21"},
      {{}, "T2ZRK", "timestamp;T2ZRK"},
      {{reading("14:07:09.250", 1, 21.5f)},
       "T3ZRK",
       "timestamp;T3ZRK\n05.03.2024 14:07:09.250;21.5"},
      {{reading("a", 1, 0.1f), reading("b", 1, 1e-7f), reading("c", 1, -0.0f),
        reading("d", 1, std::numeric_limits<float>::quiet_NaN()),
        reading("e", 1, -std::numeric_limits<float>::infinity())},
       "T4ZRK",
       "timestamp;T4ZRK\n05.03.2024 a;0.1\n05.03.2024 b;0.0000001\n05.03.2024 c;-0\n"
       "05.03.2024 d;NaN\n05.03.2024 e;-inf"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = dir / "out.csv";
    // A longer previous content is replaced entirely.
    write_file(path, std::string(1000, 'x'));
    ASSERT_TRUE(save_data_csv(c.series, path, c.column).ok());
    EXPECT_EQ(read_file(path), c.content);
  }
  const std::string first = dir / "first.csv";
  ASSERT_TRUE(save_data_csv(cases[0].series, first, "T1ZRK").ok());
  // The header takes 15 bytes and each of the two rows 25 with its leading line feed, 65 in all.
  // Saving an empty series over it must leave just the 15.
  EXPECT_EQ(read_file(first).size(), 65u);
  ASSERT_TRUE(save_data_csv({}, first, "T2ZRK").ok());
  EXPECT_EQ(read_file(first).size(), 15u);
}

TEST(SaveDataCsv, CreatesFilesWithMode666LessTheUmask) {
  TempDir dir;
  const std::string path = dir / "mode.csv";
  // The mask belongs to the whole process, so the old one is kept and put back. With 022, a file
  // created with 0666 ends up as 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(save_data_csv({}, path, "T1ZRK").ok());
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Masking with 0777 drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(SaveDataCsv, ReportsWhatTheSystemRefused) {
  TempDir dir;
  const std::string occupied = dir / "ZRK_data_T1ZRK.csv";
  // A directory under the target name makes opening for writing fail whatever the user's
  // permissions, so this holds for root too.
  ASSERT_EQ(::mkdir(occupied.c_str(), 0755), 0);
  auto status = save_data_csv({reading("x", 1)}, occupied, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + occupied +
                                  ": Is a directory (os error 21)");
  // The failed save must leave nothing behind inside the directory.
  EXPECT_TRUE(std::filesystem::is_empty(occupied));

  // The parent directory does not exist, and saving reports that instead of creating it.
  const std::string nowhere = dir / "missing/out.csv";
  status = save_data_csv({}, nowhere, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + nowhere +
                                  ": No such file or directory (os error 2)");
  EXPECT_FALSE(file_exists(nowhere));

  // On Linux /dev/full opens normally but refuses every write with ENOSPC, so this reaches the
  // failure of writing rather than of opening.
  status = save_data_csv({reading("x", 1)}, "/dev/full", "T1ZRK");
  EXPECT_EQ(
      status.message(),
      "Error writing data to csv file /dev/full: No space left on device (os error 28)");
}

}  // namespace
