// The directory search: the name test, the walk order, links and what ends it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job/search.hpp"
#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::TempDir;
using test_support::write_file;
using zrk_tm_temp::find_files_regex;
using zrk_tm_temp::pattern_fname;

// Turns a result into plain strings, in the order found, so that tests can compare both the paths
// and their order with one vector equality.
std::vector<std::string> paths_of(const zrk_tm_temp::FoundFiles& found) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < found.files.size(); ++i)
    paths.push_back(zrk_tm_temp::path_text_of(found, i));
  return paths;
}

// The path texts of what the search finds.
std::vector<std::string> find(const std::string& directory,
                              std::string_view pattern = pattern_fname) {
  zrk_tm_temp::FoundFiles found;
  const auto status = find_files_regex(directory, pattern, found);
  // A failed search is recorded but does not end the caller: it still gets the paths held so far,
  // so one fault may show up twice, here and in the caller's own comparison.
  EXPECT_TRUE(status.ok()) << status.message();
  return paths_of(found);
}

TEST(FindFilesRegex, TestsNamesAgainstTheDataFilePattern) {
  struct Case {
    std::string_view name;
    bool passes = false;
  };
  // The pattern may match anywhere in a name, so text before "ZRK_" or after "txt" does no harm.
  // Its last dot takes any character, which lets "000_txt" pass. "ZRK_A-000.txt" fails because
  // "ZRK_" uses up the one underscore that "_A-" needs too, and "A-txt" fails because the dot must
  // take one character between "A-" and "txt".
  const Case cases[] = {
      {"ZRK_010125_A-000.txt", true},
      {"old_ZRK_010125_A-000.txt.bak", true},
      {"ZRK_010125_A-000_txt", true},
      {"ZRK__A-0.txt", true},
      {"ZRK_1_A-\r.txt", true},  // "." takes a carriage return
      {"ZRK_A-000.txt", false},
      {"ZRK_010125_A-txt", false},
      {"ZRK_010125_A-000.TXT", false},
      {"ZRK_data_T1ZRK.csv", false},
      {"zrk_010125_a-000.txt", false},
      {"ZRK_1_A-\n.txt", false},  // "." never takes a line feed
      {"ZRK_1\n_A-0.txt", false},
  };
  TempDir dir;
  for (const Case& c : cases) write_file(dir / c.name, "");
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Walk order is the system's listing order.
    const std::string name = entry.path().filename().string();
    for (const Case& c : cases) {
      if (c.name == name && c.passes) expected.push_back(dir / name);
    }
  }
  EXPECT_EQ(find(dir.path().string()), expected);
}

TEST(FindFilesRegex, WalksDepthFirstInListingOrderWithoutFollowingLinks) {
  TempDir dir;
  const std::string root = dir / "tree";
  std::filesystem::create_directories(root + "/a/b/c");
  // A directory whose own name matches is itself a result and is still entered, so this line and
  // the file put in "inner" below account for two of the six expected paths.
  std::filesystem::create_directories(root + "/ZRK_dir_A-1.txt/inner");
  write_file(root + "/ZRK_1_A-1.txt", "");
  write_file(root + "/a/ZRK_2_A-1.txt", "");
  write_file(root + "/a/b/c/ZRK_3_A-1.txt", "");
  write_file(root + "/ZRK_dir_A-1.txt/inner/ZRK_4_A-1.txt", "");
  write_file(root + "/a/b/notes.txt", "");
  // Were this link followed, the matches under "a" would be found twice. Its own name does not
  // match, so it adds nothing, while the file link made next matches by name and is a result
  // without regard to its target.
  std::filesystem::create_directory_symlink(root + "/a", root + "/link_to_a");
  std::filesystem::create_symlink(root + "/ZRK_1_A-1.txt", root + "/a/ZRK_link_A-1.txt");

  // Reference walk: the system's listing order, directories entered at once,
  // links never entered.
  std::vector<std::string> expected;
  // Held in a std::function because the lambda calls itself. A match is stored before the descent,
  // which puts a directory ahead of what it holds.
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      const std::string child = path + "/" + entry.path().filename().string();
      const std::string name = entry.path().filename().string();
      // Two plain string tests are enough for the names made above, and they keep the reference
      // independent of the regex being tested.
      if (name.starts_with("ZRK_") && name.ends_with("_A-1.txt")) {
        expected.push_back(child);
      }
      // is_directory() follows links and is true for link_to_a, so the second condition is what
      // keeps the reference out of it.
      if (entry.is_directory() && !entry.is_symlink()) walk(child);
    }
  };
  walk(root);
  EXPECT_EQ(find(root), expected);
  EXPECT_EQ(expected.size(), 6u);  // 4 files, the matching directory, the link

  // A trailing "/" is not doubled; the start path is its own first entry.
  const auto with_slash = find(root + "/");
  ASSERT_EQ(with_slash.size(), expected.size());
  // The substr drops the root and the slash after it, so exactly one slash is expected between the
  // root and the rest.
  EXPECT_EQ(with_slash[0], root + "/" + expected[0].substr(root.size() + 1));

  // A start path that is a link to a directory is entered.
  EXPECT_EQ(find(root + "/link_to_a").size(), 3u);
}

TEST(FindFilesRegex, TheStartEntryIsTestedByItsOwnName) {
  TempDir dir;
  const std::string start = dir / "ZRK_top_A-1.txt";
  std::filesystem::create_directory(start);
  write_file(start + "/ZRK_1_A-1.txt", "");
  EXPECT_EQ(find(start), (std::vector<std::string>{start, start + "/ZRK_1_A-1.txt"}));
  // The start path is given back as typed, slash included, although its name is tested without the
  // slash.
  EXPECT_EQ(find(start + "/").front(), start + "/");
  // Two results, the start entry and its file: a trailing "/." does not keep the directory from
  // being tested by its real name.
  EXPECT_EQ(find(start + "/.").size(), 2u);
  // A file as start path is the walk's only entry.
  EXPECT_EQ(find(start + "/ZRK_1_A-1.txt"),
            (std::vector<std::string>{start + "/ZRK_1_A-1.txt"}));
}

TEST(FindFilesRegex, FilesShareTheirDirectoriesEntriesWithinTheListsAllowance) {
  TempDir dir;
  std::string deep = dir.path().string();
  // Fourteen levels, 'a' to 'n', of 201 bytes with the slash make about 2.8 kB. A name of 200
  // bytes stays under the usual limit of 255, and the whole path under Linux's 4096.
  for (char level = 'a'; level < 'o'; ++level) deep += "/" + std::string(200, level);
  std::filesystem::create_directories(deep + "/side");
  for (int i = 0; i < 50; ++i)
    write_file(deep + "/ZRK_" + std::to_string(i) + "_A-1.txt", "");
  write_file(deep + "/side/ZRK_x_A-1.txt", "");
  std::vector<std::string> want;
  for (const std::string& name : test_support::listing_order(deep)) {
    // "side" does not match by name, but the walk enters it where it is listed, so its file takes
    // that place in the order.
    want.push_back(deep + "/" + name + (name == "side" ? "/ZRK_x_A-1.txt" : ""));
  }
  zrk_tm_temp::FoundFiles found;
  ASSERT_TRUE(find_files_regex(dir.path().string(), pattern_fname, found).ok());
  EXPECT_EQ(paths_of(found), want);
  // Each level's name is held once, not in each of 51 paths of 3 kB.
  EXPECT_LT(found.held_bytes, 10'000u);

  // One byte less than the finished list held must already fail, which ties held_bytes to the very
  // amount checked against the allowance.
  for (const std::uint64_t allowance : {found.held_bytes - 1, std::uint64_t{0}}) {
    zrk_tm_temp::FoundFiles short_of_memory;
    short_of_memory.allowance = allowance;
    EXPECT_EQ(
        find_files_regex(dir.path().string(), pattern_fname, short_of_memory).message(),
        "Error converting data: out of memory");
  }
}

TEST(FindFilesRegex, FailsWhenNothingIsFoundOrThePatternIsBad) {
  TempDir dir;
  write_file(dir / "other.txt", "");
  for (const std::string& start :
       {dir.path().string(), dir / "missing", std::string(), dir / "other.txt"}) {
    zrk_tm_temp::FoundFiles found;
    const auto status = find_files_regex(start, pattern_fname, found);
    // The message spells out the default pattern, so a change to pattern_fname must be made here
    // as well.
    EXPECT_EQ(status.message(),
              "Error searching files for pattern (ZRK_.*_A-.*.txt): files not found in "
              "directory " +
                  start);
  }
  zrk_tm_temp::FoundFiles found;
  const auto status = find_files_regex(dir.path().string(), "ZRK_(", found);
  EXPECT_EQ(status.message(), "Error create regex template (ZRK_(): missing ): ZRK_(");
}

TEST(FindFilesRegex, NamesThatAreNotUtf8AreTestedWithReplacementCharacters) {
  TempDir dir;
  // A lone 0xE9 is not valid UTF-8. It becomes U+FFFD, the bytes EF BF BD, in the tested name and
  // in the path text, so that text no longer names the file on disk.
  write_file(dir / "ZRK_\xE9_A-1.txt", "");
  write_file(dir / "\xFF\xFE", "");
  EXPECT_EQ(find(dir.path().string()),
            (std::vector<std::string>{dir / "ZRK_\xEF\xBF\xBD_A-1.txt"}));
}

TEST(FindFilesRegex, PassesOverDirectoriesItCannotList) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory; covered end to end";
  TempDir dir;
  std::filesystem::create_directory(dir / "closed");
  // Written before the mode is cleared, since afterwards the directory could not be entered.
  write_file(dir / "closed/ZRK_1_A-1.txt", "");
  write_file(dir / "ZRK_2_A-1.txt", "");
  ::chmod((dir / "closed").c_str(), 0);
  EXPECT_EQ(find(dir.path().string()), (std::vector<std::string>{dir / "ZRK_2_A-1.txt"}));
}

// A listing that breaks off with `kError` (EIO, as on a failing disk) where
// it would give an entry named "ZRK_break_A-1.txt".
template <int kError>
const dirent* failing_read_directory(DIR* directory, std::string_view /*path*/) {
  const dirent* entry = ::readdir(directory);
  if (entry != nullptr && std::string_view(entry->d_name) == "ZRK_break_A-1.txt") {
    // readdir returns null both at the end and on failure, and errno alone tells the two apart.
    errno = kError;
    return nullptr;
  }
  return entry;
}

TEST(FindFilesRegex, PassesOverTheRestOfADirectoryOnlyWhereTheTreeAllowsIt) {
  // Every directory breaks off somewhere. For a lack of permission or an
  // entry that vanished, what it listed before is found and the walk goes
  // on; any other failure would lose data files, and ends the search.
  TempDir dir;
  for (int i = 0; i < 5; ++i) {
    const std::string sub = dir / ("sub" + std::to_string(i));
    std::filesystem::create_directory(sub);
    for (int j = 0; j < 3; ++j)
      write_file(sub + "/ZRK_" + std::to_string(j) + "_A-1.txt", "");
    write_file(sub + "/ZRK_break_A-1.txt", "");
  }
  std::vector<std::string> want;
  for (const std::string& sub : test_support::listing_order(dir.path().string())) {
    for (const std::string& name : test_support::listing_order(dir / sub)) {
      // Leaves this subdirectory's loop only; the next one still adds its names. If the breaking
      // entry is listed first, the directory gives nothing.
      if (name == "ZRK_break_A-1.txt") break;
      want.push_back(dir / (sub + "/" + name));
    }
  }
  // The walk enters the first listed subdirectory at once and breaks off there, so a fatal error
  // names this one.
  const std::string first_sub = dir / test_support::listing_order(dir.path().string())[0];
  const struct Case {
    zrk_tm_temp::ReadDirectory read;
    std::string message;  // empty: the walk went on
  } cases[] = {
      {failing_read_directory<EACCES>, ""},
      {failing_read_directory<ENOENT>, ""},
      {failing_read_directory<EIO>, "Input/output error (os error 5)"},
      {failing_read_directory<ESTALE>, "Stale file handle (os error 116)"},
      {failing_read_directory<ENOMEM>, "Cannot allocate memory (os error 12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    zrk_tm_temp::FoundFiles found;
    const auto status =
        zrk_tm_temp::find_files_regex(dir.path().string(), pattern_fname, found, c.read);
    if (!c.message.empty()) {
      EXPECT_EQ(status.message(),
                "Error searching files in directory " + first_sub + ": " + c.message);
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(paths_of(found), want);
  }
  // The starting directory's own listing too, which no other message hides.
  TempDir top;
  write_file(top / "ZRK_1_A-1.txt", "");
  write_file(top / "ZRK_break_A-1.txt", "");
  zrk_tm_temp::FoundFiles found;
  EXPECT_EQ(zrk_tm_temp::find_files_regex(top.path().string(), pattern_fname, found,
                                          failing_read_directory<EIO>)
                .message(),
            "Error searching files in directory " + top.path().string() +
                ": Input/output error (os error 5)");
}

TEST(FindFilesRegex, FailsWhenNoDescriptorIsLeftForTheWalk) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub/ZRK_1_A-1.txt", "");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The limit is lowered in a child process, so the tests that follow keep their descriptors.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every descriptor the limit allows is taken before the walk starts.
    ::alarm(30);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Runs until dup fails at the limit. The pipe was opened earlier, so the child can still
    // report; _exit then skips destructors, leaving the directory for the parent to remove.
    while (::dup(0) >= 0) {
    }
    zrk_tm_temp::FoundFiles found;
    const auto status = find_files_regex(dir.path().string(), pattern_fname, found);
    const std::string& message = status.message();
    ::_exit(::write(report[1], message.data(), message.size()) >= 0 ? 0 : 1);
  }
  ::close(report[1]);
  std::string message;
  char buffer[512];
  // Ends when the child's exit closes the last write end, which is why the parent closes its own
  // copy first.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(message, "Error searching files in directory " + dir.path().string() +
                         ": Too many open files (os error 24)");
}

}  // namespace
