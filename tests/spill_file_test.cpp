// The spill file: what is appended is read back at its offset, and the file
// has no name in the working directory, made either way.
#include <gtest/gtest.h>

#include <string>

#include "store/spill_file.hpp"
#include "test_support.hpp"

namespace {

using test_support::InDirectory;
using test_support::sorted_names;
using test_support::TempDir;
using zrk_tm_temp::SpillFile;

// Both rounds make the same checks, once for each way of making the file.
TEST(SpillFile, ReadsBackWhatWasAppendedAndLeavesNoName) {
  for (const bool named_only : {false, true}) {
    SCOPED_TRACE(named_only ? "named, then unlinked" : "unnamed");
    TempDir dir;
    InDirectory in(dir.path());
    SpillFile spill(named_only);
    // Starts at 1 so that the 0 expected below can only have been set by append.
    std::uint64_t first = 1;
    std::uint64_t second = 0;
    ASSERT_TRUE(spill.append("runs of readings", first).ok());
    ASSERT_TRUE(spill.append(std::string(100000, 'z'), second).ok());
    EXPECT_EQ(first, 0u);
    // The first text is 16 bytes long, so the second begins at offset 16 and the size comes to 16
    // + 100000.
    EXPECT_EQ(second, 16u);
    EXPECT_EQ(spill.size(), 100016u);
    char buffer[8];
    std::size_t got = 0;
    // Offset 5 skips "runs " and the 8-byte buffer ends inside the word "readings", so nothing
    // lines up with what was appended.
    ASSERT_TRUE(spill.read_at(5, buffer, sizeof buffer, got).ok());
    EXPECT_EQ(std::string(buffer, got), "of readi");
    ASSERT_TRUE(spill.read_at(100010, buffer, sizeof buffer, got).ok());
    EXPECT_EQ(got, 6u);  // the end of what was written
    EXPECT_TRUE(sorted_names(dir.path().string()).empty());
  }
}

TEST(SpillFile, NamesTheDirectoryWhenItCannotBeMade) {
  if (test_support::running_as_root()) GTEST_SKIP() << "root writes any directory";
  TempDir dir;
  // Without the write bit no entry can be made here, while entering the directory still works.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
  InDirectory in(dir.path());
  SpillFile spill;
  std::uint64_t offset = 0;
  EXPECT_EQ(spill.append("x", offset).message(),
            "Error keeping readings in " +
                std::filesystem::canonical(dir.path()).string() +
                ": Permission denied (os error 13)");
}

TEST(SpillFile, SaysWhenTheWorkingDirectoryWasRemoved) {
  TempDir parent;
  const std::filesystem::path gone = parent.path() / "gone";
  std::filesystem::create_directory(gone);
  // Resolved while the directory still exists, since canonical fails on a path that is gone.
  const std::string shown = std::filesystem::canonical(gone).string();
  InDirectory in(gone);
  // Linux lets an empty directory be removed while it is a process's working directory.
  std::filesystem::remove(gone);
  SpillFile spill;
  std::uint64_t offset = 0;
  EXPECT_EQ(spill.append("x", offset).message(),
            "Error keeping readings in " + shown + ": the working directory was removed");
}

}  // namespace
