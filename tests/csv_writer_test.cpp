// The CSV files: their exact bytes, their mode, and what the system refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::reading;
using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::save_data_csv;
using zrk_tm_temp::TMtemp;

// A line break stands before each reading and none after the last, so an empty series gives the
// header alone.
TEST(SaveDataCsv, WritesTheExactFormat) {
  struct Case {
    std::vector<TMtemp> series;
    std::string_view column;
    std::string_view content;
  };
  // Times are copied as text, so "14:07:09.250" keeps its zero and even "a" passes through.
  // Numbers take the shortest form without an exponent: 21.0 becomes 21 and 1e-7 becomes
  // 0.0000001.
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
  // The header has 15 bytes and each of the two readings 25 with its line break: 15 + 25 + 25 =
  // 65.
  EXPECT_EQ(read_file(first).size(), 65u);
  ASSERT_TRUE(save_data_csv({}, first, "T2ZRK").ok());
  // Writing an empty series over the 65 bytes must leave just the header, with no remainder of the
  // old content.
  EXPECT_EQ(read_file(first).size(), 15u);
}

TEST(SaveDataCsv, CreatesFilesWithMode666LessTheUmask) {
  TempDir dir;
  const std::string path = dir / "mode.csv";
  // The mask belongs to the whole process, so the old one is kept and put back after the write. A
  // fixed 022 makes the result independent of the user's setting.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(save_data_csv({}, path, "T1ZRK").ok());
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // 0666 without the bits of 022 is 0644; the mask 0777 drops the file type from st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(SaveDataCsv, ReportsWhatTheSystemRefused) {
  TempDir dir;
  // A directory already has the output's name, so the write must fail and leave it in place.
  const std::string occupied = dir / "ZRK_data_T1ZRK.csv";
  ASSERT_EQ(::mkdir(occupied.c_str(), 0755), 0);
  auto status = save_data_csv({reading("x", 1)}, occupied, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + occupied +
                                  ": Is a directory (os error 21)");
  // No partly written file may be left inside the directory either.
  EXPECT_TRUE(std::filesystem::is_empty(occupied));

  // The parent directory does not exist, and the writer must report that rather than create it.
  const std::string nowhere = dir / "missing/out.csv";
  status = save_data_csv({}, nowhere, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + nowhere +
                                  ": No such file or directory (os error 2)");
  EXPECT_FALSE(file_exists(nowhere));

  // On Linux this device can be opened but refuses every write, so the error arises while writing,
  // not on opening.
  status = save_data_csv({reading("x", 1)}, "/dev/full", "T1ZRK");
  EXPECT_EQ(
      status.message(),
      "Error writing data to csv file /dev/full: No space left on device (os error 28)");
}

}  // namespace
