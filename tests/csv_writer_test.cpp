// The CSV files: their exact bytes, their mode, and what the system refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/file_attributes.hpp"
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

// Saves series with save_data_csv and then checks what is on disk: bytes, mode bits, ACL and
// extended attributes, or the returned message where the write must fail. The form that takes a
// vector of readings is held to literal contents. The form that takes a ReadingStore is then held
// to the output of the vector form over the same readings. The ACL tests build the kernel's binary
// value with acl_value and read attributes back with attribute, while mode_within_acl is checked
// on plain values, without a file.
TEST(SaveDataCsv, WritesTheExactFormat) {
  struct Case {
    std::vector<TMtemp> series;
    std::string_view column;
    std::string_view content;
  };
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
      // The bits that the texts' cache holds in its empty entries.
      {{reading("a", 1, 0.0f), reading("b", 1, 0.0f),
        reading("c", 1, std::numeric_limits<float>::denorm_min())},
       "T1ZRK",
       "timestamp;T1ZRK\n05.03.2024 a;0\n05.03.2024 b;0\n05.03.2024 "
       "c;0.000000000000000000000000000000000000000000001"},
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
  EXPECT_EQ(read_file(first).size(), 65u);
  // The same path again with an empty series: the 65 bytes must shrink to the header's 15, which
  // no newline follows.
  ASSERT_TRUE(save_data_csv({}, first, "T2ZRK").ok());
  EXPECT_EQ(read_file(first).size(), 15u);
}

// A store's series is written a minute's prefix and a reading's clock at a
// time, its temperatures' texts from a cache, into a buffer written out as
// it fills: the bytes are those of the plain form over the same readings,
// whatever the buffer, the fraction's length, the date's or a text of its
// own.
TEST(SaveDataCsv, AStoreWritesTheBytesOfThePlainFormThroughAnyBuffer) {
  test_support::Random random(23);
  std::vector<test_support::Text> texts;
  std::int64_t second = 0;
  for (int i = 0; i < 6000; ++i) {
    test_support::Text t;
    if (random() % 8 == 0) {
      t = test_support::random_text(random);
    } else {
      // Steps of 0 to 2 let neighbours share a second. With an average of one, the roughly 5250
      // rounds that come here carry the count past 2000 and 4000, so each of the three dates gets
      // used.
      second += random() % 3;
      // Half the rounds ask for three digits, the others for zero to six. Without digits the dot
      // is left out too, since the parser refuses a time that ends in a dot.
      const std::string fraction = random() % 2 == 0
                                       ? test_support::digits(random, 3)
                                       : test_support::digits(random, random() % 7);
      // Dates whose line prefix is short, and long.
      t.date = second < 2000   ? "01.01.2025"
               : second < 4000 ? "01.01.+12025"
                               : "01.01.+000000012025";
      // Minutes and seconds stay within 10 to 59, so they have two digits without padding. The
      // clock also steps back: a count of 49 gives 00:10:59 and 50 gives 00:10:10, so the readings
      // reach the store out of order.
      t.time = "00:" + std::to_string(10 + second / 60 % 50) + ":" +
               std::to_string(10 + second % 50) + (fraction.empty() ? "" : ".") +
               fraction;
      ASSERT_TRUE(zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok());
    }
    // Mostly a temperature written before, now and then a new one, and the
    // values whose bits the cache's empty entries hold: 0 and the least
    // float (see TemperatureTextCache).
    const std::array<float, 3> empty_bits = {0.0f, -0.0f,
                                             std::numeric_limits<float>::denorm_min()};
    // The common values are the forty quarter steps from 0 to 9.75, which soon repeat; the rarer
    // ones are thousandths up to 99.999.
    t.temp = random() % 16 == 0  ? empty_bits[random() % 3]
             : random() % 5 == 0 ? static_cast<float>(random() % 100000) / 1000.0f
                                 : static_cast<float>(random() % 40) / 4.0f;
    texts.push_back(t);
  }
  zrk_tm_temp::ReadingStore store(zrk_tm_temp::StoreLimits{.memory_budget = UINT64_MAX});
  for (const test_support::Text& t : texts)
    ASSERT_TRUE(store.append(0, t.date, t.time, t.timestamp, t.temp).ok());
  ASSERT_TRUE(store.finish().ok());
  // The plain form gets the order the store must write: by timestamp, ties as appended. The sort
  // has to be stable, because times that differ only in their fraction have equal timestamps, and
  // swapping two of them would change the expected bytes.
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    return a.timestamp < b.timestamp;
  });
  std::vector<TMtemp> series;
  for (const test_support::Text& t : texts)
    series.push_back(TMtemp{t.date, t.time, t.timestamp, t.temp});
  TempDir dir;
  ASSERT_TRUE(save_data_csv(series, dir / "plain.csv", "T1ZRK").ok());
  const std::string want = read_file(dir / "plain.csv");
  // A single byte is less than any line needs, and 300 bytes is room for several usual ones, so
  // the output is cut at different places while the file must stay the same.
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{300}, zrk_tm_temp::kCsvChunk}) {
    SCOPED_TRACE(capacity);
    zrk_tm_temp::CsvBuffer buffer(capacity);
    ASSERT_TRUE(save_data_csv(store, 0, dir / "store.csv", "T1ZRK", buffer).ok());
    ASSERT_EQ(read_file(dir / "store.csv"), want);
  }
}

TEST(SaveDataCsv, CreatesFilesWithMode666LessTheUmask) {
  TempDir dir;
  const std::string path = dir / "mode.csv";
  // The umask belongs to the whole process and differs between environments, so the test sets its
  // own and puts the old one back after the save. 0666 without the bits of 022 is 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(save_data_csv({}, path, "T1ZRK").ok());
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// An access ACL as the kernel keeps it: version 2, then (tag, permissions,
// id) entries.
std::string acl_value(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string value;
  // Appends the lowest `bytes` bytes of the number, the least significant first: 65534 in four
  // bytes becomes FE FF 00 00.
  const auto put = [&value](std::uint32_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>(number >> (8 * i) & 0xFF);
  };
  // The version takes four bytes and each entry eight, so an ACL of five entries is 44 bytes long.
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return value;
}
// Fills the id field of entries that name no particular user or group: the owner, the owning
// group, the mask and the others. The field is present all the same.
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// Gives "(none)" for any failure of getxattr, not just for a missing attribute. A value over 256
// bytes would fail that way as well, so what is compared here must be shorter.
std::string attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  return size < 0 ? "(none)" : value.substr(0, static_cast<std::size_t>(size));
}

TEST(SaveDataCsv, AReplacedFileKeepsItsAclAndAttributes) {
  TempDir dir;
  const std::string path = dir / "acl.csv";
  write_file(path, "old");
  // user::rw- user:65534:rw- group::--- mask::rw- other::---
  const std::string acl = acl_value({{0x01, 6, kNoId},
                                     {0x02, 6, 65534},
                                     {0x04, 0, kNoId},
                                     {0x10, 6, kNoId},
                                     {0x20, 0, kNoId}});
  // Support depends on the file system that holds the temporary directory. One refusal skips the
  // whole test, including the part on default ACLs below.
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) !=
          0 ||
      ::setxattr(path.c_str(), "user.origin", "probe", 5, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no ACLs or user attributes here";
  }
  ASSERT_TRUE(save_data_csv({}, path, "T1ZRK").ok());
  EXPECT_EQ(read_file(path), "timestamp;T1ZRK");
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(path, "user.origin"), "probe");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Owner 6, mask 6, others 0. The owning group's own entry is 0, but the mode does not show it.
  EXPECT_EQ(info.st_mode & 07777, 0660u);  // the group bits are the mask

  // A file without an ACL gets none from its directory's default ACL.
  const std::string plain = dir / "plain.csv";
  // This file must exist before the directory gets its default ACL, or it would inherit one at its
  // creation and the check below would prove nothing.
  write_file(plain, "old");
  ::chmod(plain.c_str(), 0640);
  const std::string inherited = acl_value({{0x01, 7, kNoId},
                                           {0x02, 7, 65534},
                                           {0x04, 7, kNoId},
                                           {0x10, 7, kNoId},
                                           {0x20, 7, kNoId}});
  ASSERT_EQ(::setxattr(dir.path().c_str(), "system.posix_acl_default", inherited.data(),
                       inherited.size(), 0),
            0);
  ASSERT_TRUE(save_data_csv({}, plain, "T1ZRK").ok());
  EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(none)");
  ASSERT_EQ(::stat(plain.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// With a mask in the ACL, the group bits of the mode show the mask. Kept on a file without the
// ACL, they would give the owning group all that the mask allows. Only the bits that the group's
// own entry has too may stay: 0664 with a group entry of 0 becomes 0604, while 02640 with an entry
// of 6 stays whole, its set-group-ID bit included.
TEST(SaveDataCsv, WithoutItsAclAFileGivesItsGroupOnlyWhatTheAclDid) {
  struct Case {
    std::string_view what = "";
    std::string acl = "";
    mode_t mode = 0;
    mode_t narrowed = 0;
  };
  // The last two values cannot be read as an ACL, one being a single byte and the other having
  // version 0; they leave the mode as it was.
  const Case cases[] = {
      {.what = "group none, mask rw",
       .acl = acl_value(
           {{0x01, 6, kNoId}, {0x04, 0, kNoId}, {0x10, 6, kNoId}, {0x20, 4, kNoId}}),
       .mode = 0664,
       .narrowed = 0604},
      {.what = "group rw, mask r",
       .acl = acl_value(
           {{0x01, 6, kNoId}, {0x04, 6, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}}),
       .mode = 02640,
       .narrowed = 02640},
      {.what = "no mask",
       .acl = acl_value({{0x01, 6, kNoId}, {0x04, 4, kNoId}, {0x20, 0, kNoId}}),
       .mode = 0640,
       .narrowed = 0640},
      {.what = "too short for an ACL", .acl = "\x02", .mode = 0666, .narrowed = 0666},
      {.what = "another version",
       .acl = std::string(12, '\0'),
       .mode = 0666,
       .narrowed = 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zrk_tm_temp::mode_within_acl(c.mode, c.acl), c.narrowed);
  }
}

TEST(SaveDataCsv, ReportsWhatTheSystemRefused) {
  TempDir dir;
  const std::string occupied = dir / "ZRK_data_T1ZRK.csv";
  // A directory in the place of the output file makes the save fail, whatever the rights of the
  // user who runs the test.
  ASSERT_EQ(::mkdir(occupied.c_str(), 0755), 0);
  auto status = save_data_csv({reading("x", 1)}, occupied, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + occupied +
                                  ": Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_empty(occupied));

  const std::string nowhere = dir / "missing/out.csv";
  status = save_data_csv({}, nowhere, "T1ZRK");
  EXPECT_EQ(status.message(), "Error writing data to csv file " + nowhere +
                                  ": No such file or directory (os error 2)");
  EXPECT_FALSE(file_exists(nowhere));

  // This device opens like a file and refuses each write for lack of space, so here the failure
  // comes from writing and not from opening.
  status = save_data_csv({reading("x", 1)}, "/dev/full", "T1ZRK");
  EXPECT_EQ(
      status.message(),
      "Error writing data to csv file /dev/full: No space left on device (os error 28)");
}

}  // namespace
