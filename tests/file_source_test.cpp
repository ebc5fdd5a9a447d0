// A data file as a byte source: its bytes in pieces of any size, and what
// the system refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "read/file_source.hpp"
#include "test_support.hpp"

namespace {

using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::FileSource;

TEST(FileSource, GivesEveryByteInPiecesOfAnySize) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i % 251);
  write_file(dir / "data", content);
  // Opened as a tree's file too, without waiting.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
    for (const bool in_tree : {false, true}) {
      FileSource source;
      ASSERT_TRUE(source.open("shown", dir / "data", in_tree).ok());
      EXPECT_FALSE(source.passed_over());
      struct stat info {};
      ASSERT_EQ(::stat((dir / "data").c_str(), &info), 0);
      ASSERT_TRUE(source.identity().has_value());
      EXPECT_EQ(*source.identity(), zrk_tm_temp::identity_of(info));
      std::string read;
      std::string buffer(piece, '\0');
      for (;;) {
        std::size_t got = 0;
        ASSERT_TRUE(source.read(buffer.data(), piece, got).ok());
        if (got == 0) break;
        read.append(buffer, 0, got);
      }
      EXPECT_EQ(read, content) << piece;
    }
}

// A regular file ends where a short read brings it to the size it had when
// it was opened; what it grew by before is read too.
TEST(FileSource, ReadsARegularFileToItsSizeOrToWhatItGrewToBefore) {
  TempDir dir;
  const std::string path = dir / "data";
  char buffer[64];
  std::size_t got = 0;
  write_file(path, "abc");
  FileSource read_first;
  ASSERT_TRUE(read_first.open("data", path, false).ok());
  ASSERT_TRUE(read_first.read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), "abc");
  write_file(path, "abcdef");
  ASSERT_TRUE(read_first.read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0u);

  write_file(path, "abc");
  FileSource grown;
  ASSERT_TRUE(grown.open("data", path, false).ok());
  std::ofstream(path, std::ios::app) << "def";
  std::string read;
  do {
    ASSERT_TRUE(grown.read(buffer, sizeof buffer, got).ok());
    read.append(buffer, got);
  } while (got != 0);
  EXPECT_EQ(read, "abcdef");
}

TEST(FileSource, NamesTheFileAsShownInItsErrors) {
  TempDir dir;
  FileSource missing;
  EXPECT_EQ(missing.open("shown.txt", dir / "missing", false).message(),
            "Error opening data file shown.txt: No such file or directory (os error 2)");
  // Linux opens a directory for reading without complaint, so the error appears at the first read.
  FileSource directory;
  ASSERT_TRUE(directory.open("shown/", dir.path().string(), false).ok());
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(directory.read(&byte, 1, got).message(),
            "Error reading file shown/: Is a directory (os error 21)");
}

TEST(FileSource, PassesOverAFifoWithoutWaitingWhenAsked) {
  TempDir dir;
  // No process writes to this FIFO, so a plain blocking open for reading would wait for one.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ::alarm(30);  // an open that waited would hang the test
  FileSource source;
  ASSERT_TRUE(source.open("fifo", dir / "fifo", true).ok());
  ::alarm(0);
  EXPECT_TRUE(source.passed_over());
}

}  // namespace
