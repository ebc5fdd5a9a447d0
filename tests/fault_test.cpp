// Hostile input and failing surroundings, end to end, through the built program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <optional>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::clock_time;
using test_support::file_exists;
using test_support::listing_order;
using test_support::read_file;
using test_support::run_varnok;
using test_support::RunOptions;
using test_support::sensor_line;
using test_support::sorted_names;
using test_support::TempDir;
using test_support::write_file;

// Content and modification time, to show that a job left a file alone.
struct FileState {
  // A failed read and an empty file are not told apart here; state_of records a failed stat as a
  // test failure instead.
  std::string content;
  // Kept to the nanosecond, so a file rewritten with the very same bytes still counts as changed.
  // Access time is left out, because reading an input may alter it.
  timespec modified{};
  bool operator==(const FileState& other) const {
    // timespec has no comparison of its own, so its two parts are compared by hand.
    return content == other.content && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// Follows links: given a symbolic link, both the time and the bytes are those of the file it leads
// to. If stat fails, the test is marked as failed but goes on with a zero time.
FileState state_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return FileState{read_file(path), info.st_mtim};
}

TEST(Faults, AnUnreadableInputIsReported) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", sensor_line(1, "1"));
  ::chmod((work / "ZRK_1_A-1.txt").c_str(), 0);
  ::chmod(work.path().c_str(), 0777);
  // Root may read a file whatever its mode, so a run as root gives up that identity; otherwise the
  // mode 0 set above would stop nothing. The directory is opened to everybody, so that the refusal
  // comes from the file and not from the way to it.
  const auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string(),
                                           .as_nobody = test_support::running_as_root()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "Error opening data file ZRK_1_A-1.txt: Permission denied (os error 13)\n");
  // An input that cannot be opened must end the job before any output is made, so the input is
  // still the sole entry.
  EXPECT_EQ(listing_order(work.path().string()),
            std::vector<std::string>{"ZRK_1_A-1.txt"});
}

TEST(Faults, TwentyThousandFilesInOneDirectoryAreReadInWalkOrder) {
  TempDir work;
  TempDir tree;
  // The index serves as both the file's name and its temperature, so a row in the output tells
  // which file it came from. The timestamps are all equal and give no order of their own.
  for (int i = 0; i < 20000; ++i) {
    write_file(tree / ("ZRK_" + std::to_string(i) + "_A-1.txt"),
               sensor_line(1, std::to_string(i)));
  }
  // With 32 descriptors for 20,000 files, a walk that opened the files first and read them later
  // would fail.
  const auto r =
      run_varnok({"-d", tree.path().string()},
                 {.working_directory = work.path().string(), .open_file_limit = 32});
  ASSERT_EQ(r.exit_status, 0) << r.out;
  std::string expected = "timestamp;T1ZRK";
  // The expected order is taken from the directory itself, since it depends on the file system and
  // is not numeric or alphabetic.
  for (const std::string& name : listing_order(tree.path().string())) {
    // Cuts out what lies between the first two underscores. For ZRK_123_A-1.txt the second one is
    // at 7, so 7 - 4 = 3 characters from position 4 give "123".
    const std::string number = name.substr(4, name.find('_', 4) - 4);
    expected += "\n01.01.2025 00:00:00;" + number;
  }
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);
}

TEST(Faults, ATreeAThousandLevelsDeepIsWalkedUnderALowOpenFileLimit) {
  TempDir work;
  TempDir tree;
  std::string path = tree.path().string();
  // Two bytes a level make about 2,000 bytes at the bottom, still short enough to create by full
  // path. Deeper trees need make_deep_tree. A data file goes into each hundredth level, ten in
  // all.
  for (int depth = 1; depth <= 1000; ++depth) {
    path += "/d";
    std::filesystem::create_directory(path);
    if (depth % 100 == 0) {
      write_file(path + "/ZRK_" + std::to_string(depth) + "_A-1.txt",
                 sensor_line(1, std::to_string(depth)));
    }
  }
  const auto r =
      run_varnok({"-d", tree.path().string()},
                 {.working_directory = work.path().string(), .open_file_limit = 32});
  ASSERT_EQ(r.exit_status, 0) << r.out;
  std::string expected = "timestamp;T1ZRK";
  // The rows share one timestamp, so their order is the order of reading: a file at level 100
  // comes before the one at level 200, although its directory also holds the subdirectory that
  // leads there.
  for (int depth = 100; depth <= 1000; depth += 100) {
    expected += "\n01.01.2025 00:00:00;" + std::to_string(depth);
  }
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);
}

TEST(Faults, NulBytesAndControlsInLines) {
  TempDir work;
  using namespace std::string_literals;
  // NUL and U+001F are not white space: "a\0b" and "\0T3MBH\0" are fields.
  const std::string content =
      "\0\0\0garbage\x01\x02\x7f\x1b[31m\n"s
      "T1MBH 1.5 a\0b \x1f 01.01.2025 00:00:00\n"s
      "\x00T3MBH\x00 2.5 x y 01.01.2025 00:00:01\n"s;
  // The s suffix on the literals carries their full length into the string. As plain character
  // pointers they would end at the first NUL, and the file would lack most of what is tested.
  write_file(work / "ZRK_1_A-1.txt", content);
  auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  // The sensor line has exactly six fields: T1MBH, 1.5, a\0b, U+001F, the date and the time. Were
  // the NUL or the control taken for white space, the count would change. The garbage line names
  // no sensor and is passed over without an error.
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:00;1.5");
  // The sensor name is found although NUL bytes stand on both sides of it within its field.
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T3ZRK.csv"),
            "timestamp;T3ZRK\n01.01.2025 00:00:01;2.5");

  // Adds a fourth line, reported as string 3 because lines are counted from 0. Its fields are
  // T2MBH\0, 1\0a, b, the date and the time, which makes five. If a NUL parted fields, "1\0a"
  // would be two and the line would pass with six.
  write_file(work / "ZRK_2_A-1.txt", content + "T2MBH\0 1\0a b 01.01.2025 00:00:02\n"s);
  r = run_varnok({"-f", "ZRK_2_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error parsing file ZRK_2_A-1.txt (string: 3). Can not read sensor line: expected "
      "at least 6 fields, found 5\n");
}

TEST(Faults, AHundredMegabyteLineAndAFileOfLineFeeds) {
  TempDir work;
  // Six fields make a whole sensor line; the hundred megabytes of x that follow are a seventh
  // field, which must not disturb the reading.
  std::string content = "T4MBH -2 C OK 01.01.2025 00:00:00 ";
  content.append(100u << 20, 'x');
  content += "\n";
  // A second long line, this one without a sensor name, lies between two good ones. The last line
  // has no line feed at its end and must still be read.
  content.append(100u << 20, 'y');
  content += "\nT4MBH -1 C OK 01.01.2025 00:00:01";
  write_file(work / "ZRK_1_A-1.txt", content);
  // About ten million empty lines. They hold no reading and are no error either.
  write_file(work / "ZRK_2_A-1.txt", std::string(10u << 20, '\n'));
  auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T4ZRK.csv"),
            "timestamp;T4ZRK\n01.01.2025 00:00:00;-2\n01.01.2025 00:00:01;-1");
  r = run_varnok({"-f", "ZRK_2_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  // A job without readings succeeds and still writes a file for all four sensors, holding the
  // header alone with no line feed after it.
  for (std::string_view sensor : {"T1ZRK", "T2ZRK", "T3ZRK", "T4ZRK"}) {
    EXPECT_EQ(read_file(work / ("ZRK_2_A-1_" + std::string(sensor) + ".csv")),
              "timestamp;" + std::string(sensor));
  }
}

TEST(Faults, ALongLineCostsNoMoreThanTheBuffer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  TempDir work;
  // One line of zero bytes, plain and compressed, and a sensor line whose
  // seventh field is as long, each twice the address space the job may
  // use: what is held of them is the read buffer.
  constexpr std::size_t kLong = std::size_t{128} << 20;
  // 128 MB of NULs with no line feed is one unfinished line, twice the 64 MB of address space
  // given below. A reader that gathered whole lines would run out of memory.
  const std::string zeros(kLong, '\0');
  write_file(work / "ZRK_1_A-1.txt", zeros);
  write_file(work / "ZRK_2_A-1.txt.gz", test_support::gzip_of(zeros));
  std::string tail = "T2MBH 1.5 C OK 01.01.2025 00:00:00 ";
  tail.append(kLong, 'x');
  // T4MBH stands at the very end of the long field, so finding it takes a search through the whole
  // line, piece by piece. The short line after it shows that reading picks up again at the right
  // place.
  write_file(work / "ZRK_3_A-1.txt", tail + "T4MBH\n" + sensor_line(1, "2"));
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"-f", "ZRK_1_A-1.txt"},
                                             {"-z", "-f", "ZRK_2_A-1.txt.gz"},
                                             {"-f", "ZRK_3_A-1.txt"}}) {
    SCOPED_TRACE(args.back());
    const auto r = run_varnok(args, {.working_directory = work.path().string(),
                                     .address_space_limit = 64l << 20});
    EXPECT_EQ(r.exit_status, 0) << r.out;
  }
  // A line of zero bytes holds no sensor, so success here means a bare header, for the plain and
  // the compressed input alike.
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), "timestamp;T1ZRK");
  EXPECT_EQ(read_file(work / "ZRK_2_A-1_T4ZRK.csv"), "timestamp;T4ZRK");
  EXPECT_EQ(read_file(work / "ZRK_3_A-1_T2ZRK.csv"),
            "timestamp;T2ZRK\n01.01.2025 00:00:00;1.5");
  // One line that names two sensors gives its temperature to both, so T4 gets the 1.5 of T2, found
  // 128 MB further on.
  EXPECT_EQ(read_file(work / "ZRK_3_A-1_T4ZRK.csv"),
            "timestamp;T4ZRK\n01.01.2025 00:00:00;1.5");
  EXPECT_EQ(read_file(work / "ZRK_3_A-1_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:00;2");
}

TEST(Faults, TenMillionSensorLines) {
  TempDir work;
  const std::string line = "T2MBH 1.5 C OK 01.01.2025 00:00:00\n";
  std::string content;
  // Room for 10,000,000 lines of 35 bytes, 350 MB, is taken at once, so that the string is not
  // copied over and over as it grows.
  content.reserve(line.size() * 10'000'000);
  for (int i = 0; i < 10'000'000; ++i) content += line;
  write_file(work / "ZRK_1_A-1.txt", content);
  content = {};
  const auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  const std::string csv = read_file(work / "ZRK_1_A-1_T2ZRK.csv");
  const std::string row = "\n01.01.2025 00:00:00;1.5";
  // The header "timestamp;T2ZRK" is 15 bytes and a row is 24, so the file must have 240,000,015
  // bytes. Size, start and end are compared instead of building a second string of that size.
  // Equal rows must all be kept, since one merged duplicate would change the size.
  ASSERT_EQ(csv.size(), 15 + 10'000'000 * row.size());
  EXPECT_TRUE(csv.starts_with("timestamp;T2ZRK" + row + row));
  EXPECT_TRUE(csv.ends_with(row + row));
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), "timestamp;T1ZRK");
}

TEST(Faults, ReadingsBeyondTheAddressSpaceGoToDisk) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  TempDir unlimited;
  TempDir limited;
  // Four readings a line: 64 MB of readings from a 48 MB file, with times
  // that go back and forth so that the runs on disk must be merged.
  std::string content;
  for (int i = 0; i < 1'000'000; ++i) {
    content += "T1MBH " + std::to_string(i % 97) + " T2MBH_T3MBH_T4MBH b 01.01.2024 " +
               clock_time(static_cast<int>(i * 7919LL % 3600)) + "\n";
  }
  write_file(unlimited / "ZRK_1_A-1.txt", content);
  write_file(limited / "ZRK_1_A-1.txt", content);
  // The same input without a memory limit sets the standard. The test therefore asks that both
  // ways agree and does not itself say what the rows must be.
  const auto full = run_varnok({"-f", "ZRK_1_A-1.txt"},
                               {.working_directory = unlimited.path().string()});
  ASSERT_EQ(full.exit_status, 0) << full.out;
  const auto r = run_varnok(
      {"-f", "ZRK_1_A-1.txt"},
      {.working_directory = limited.path().string(), .address_space_limit = 64l << 20});
  // Checked apart from the exit status, so that a run killed for want of memory is told from one
  // that reported an error.
  EXPECT_EQ(r.signal, 0);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out, full.out);
  for (const char* sensor : {"T1ZRK", "T2ZRK", "T3ZRK", "T4ZRK"}) {
    const std::string name = std::string("ZRK_1_A-1_") + sensor + ".csv";
    // Compared byte for byte, which covers the order of rows with equal times after the merge as
    // well.
    EXPECT_EQ(read_file(limited / name), read_file(unlimited / name)) << name;
  }
  // Whatever was put on disk along the way must be gone: the working directory holds the input and
  // the four outputs, nothing hidden or temporary.
  EXPECT_EQ(sorted_names(limited.path().string()),
            (std::vector<std::string>{"ZRK_1_A-1.txt", "ZRK_1_A-1_T1ZRK.csv",
                                      "ZRK_1_A-1_T2ZRK.csv", "ZRK_1_A-1_T3ZRK.csv",
                                      "ZRK_1_A-1_T4ZRK.csv"}));
}

TEST(Faults, ASmallFileConvertsUnderSmallLimitsAndNoRoomIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", sensor_line(1, "1.5"));
  // What the libraries map counts for the address space, not for the data.
  for (const long data_kib : {11000l, 12000l}) {
    SCOPED_TRACE(data_kib);
    // The output of the round before must go first, or a run that wrote nothing would pass on the
    // old file.
    std::filesystem::remove(work / "ZRK_1_A-1_T1ZRK.csv");
    const auto r = run_varnok(
        {"-q", "-f", "ZRK_1_A-1.txt"},
        {.working_directory = work.path().string(), .data_limit = data_kib << 10});
    // Under these limits the conversion has to succeed: 11000 KiB, for instance, is 11,264,000
    // bytes of data. The address-space rounds further down leave the outcome open.
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
              "timestamp;T1ZRK\n01.01.2025 00:00:00;1.5");
  }
  // Where even the buffers do not fit: a message, never a signal.
  for (long mib = 10; mib <= 16; ++mib) {
    SCOPED_TRACE(mib);
    std::filesystem::remove(work / "ZRK_1_A-1_T1ZRK.csv");
    // Where memory runs out depends on the system and its libraries, so no single limit is said to
    // fail. For 10 to 16 MiB either result will do, provided it is complete: the right output, or
    // the exact message with no output at all.
    const auto r = run_varnok(
        {"-q", "-f", "ZRK_1_A-1.txt"},
        {.working_directory = work.path().string(), .address_space_limit = mib << 20});
    EXPECT_EQ(r.signal, 0);
    if (r.exit_status == 0) {
      EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
                "timestamp;T1ZRK\n01.01.2025 00:00:00;1.5");
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "Error converting data: out of memory\n");
      // A job that ran out of memory must not leave an empty or partial CSV file behind.
      EXPECT_FALSE(file_exists(work / "ZRK_1_A-1_T1ZRK.csv"));
    }
  }
}

// Memory that runs out while an output is written is that output's
// failure, named as any other: a job that wrote its CSV files and then
// ran out in the chart says so.
TEST(Faults, AnOutputThatRunsOutOfMemoryIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", sensor_line(1, "1.5"));
  // Counts the rounds in which an output ran out of memory and was named, to prove that the loop
  // met the case at all.
  int named = 0;
  // Fifteen limits from 12 to 40 MiB, because the point at which the chart no longer fits while
  // the CSV files do cannot be known beforehand.
  for (long mib = 12; mib <= 40; mib += 2) {
    SCOPED_TRACE(mib);
    // All three outputs are removed, since the presence of the CSV file is used below to tell how
    // far the run got.
    for (const char* name : {"ZRK_1_A-1_T1ZRK.csv", "t.csv", "p.png"})
      std::filesystem::remove(work / name);
    const auto r = run_varnok(
        {"-q", "-f", "ZRK_1_A-1.txt", "--table", "t.csv", "--plot", "p.png"},
        {.working_directory = work.path().string(), .address_space_limit = mib << 20});
    EXPECT_EQ(r.signal, 0);
    // A run that succeeded has nothing to name, and one that failed before the first CSV file
    // failed in the conversion, which has another message. Both are passed over.
    if (r.exit_status == 0 || !file_exists(work / "ZRK_1_A-1_T1ZRK.csv")) continue;
    EXPECT_TRUE(r.out.starts_with("Error writing ")) << r.out;
    named += r.out.ends_with(": out of memory\n") ? 1 : 0;
  }
  // Without this, the test would pass with nothing checked if no limit fell between the two needs.
  EXPECT_GT(named, 0);
}

TEST(Faults, ControlCharactersInNamesAreShownEscapedOnATerminal) {
  // A name that would set the terminal's title and hide the rest of the line.
  TempDir work;
  TempDir tree;
  const std::string name = "ZRK_\x1b]0;pwned\x07\r_A-1.txt";
  // "x" is no temperature, so the run must print an error that contains the file's name.
  write_file(tree / name, "T1MBH x C OK 01.01.2025 00:00:00\n");
  const std::string message =
      "Error parsing file " + (tree / name) +
      " (string: 0). Temperature string can not convert to float: "
      "invalid float literal\n";
  // The line announcing the directory comes first on the same output, so both expected texts begin
  // with it.
  const std::string start = "parsing data from directory: " + tree.path().string() + "\n";
  const auto on_terminal =
      run_varnok({"-d", tree.path().string()},
                 {.working_directory = work.path().string(), .stdout_terminal = true});
  EXPECT_EQ(on_terminal.exit_status, 1);
  // On the terminal, escape becomes \033, the bell \a and the carriage return \r, each as visible
  // characters; the doubled backslashes in the source stand for one. The rest of the message is
  // the same as in the pipe.
  const std::string shown =
      "Error parsing file " + tree.path().string() +
      "/ZRK_\\033]0;pwned\\a\\r_A-1.txt (string: 0). Temperature string "
      "can not convert to float: invalid float literal\n";
  EXPECT_EQ(on_terminal.out, start + shown);
  EXPECT_EQ(on_terminal.out.find('\x1b'), std::string::npos);
  // Into a pipe or a file the bytes stay as they are.
  const auto piped = run_varnok({"-d", tree.path().string()},
                                {.working_directory = work.path().string()});
  EXPECT_EQ(piped.out, start + message);
}

TEST(Faults, UnusualNamesInTheTreeAndOnTheCommandLine) {
  TempDir work;
  TempDir tree;
  const std::vector<std::string> names = {
      "ZRK_a b_A-1.txt",   // a space
      "ZRK_c\rd_A-1.txt",  // a carriage return: "." takes it
      "ZRK_e\nf_A-1.txt",  // a line feed: never matches
      "ZRK_\xE9_A-1.txt",  // Latin-1, not UTF-8: tested and read all the same
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The temperature is the index of the name, so a row says which file it came from: a row with
    // 2 would mean that the name with the line feed had been taken.
    write_file(tree / names[i], sensor_line(1, std::to_string(i)));
  }
  std::vector<FileState> before;
  for (const std::string& name : names) before.push_back(state_of(tree / name));

  const auto r = run_varnok({"-d", tree.path().string()},
                            {.working_directory = work.path().string()});
  ASSERT_EQ(r.exit_status, 0) << r.out;
  std::string expected = "timestamp;T1ZRK";
  for (const std::string& name : listing_order(tree.path().string())) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Index 2 is the name with the line feed, which the walk leaves out. The rest are expected
      // in the order in which the directory lists them.
      if (name == names[i] && i != 2)
        expected += "\n01.01.2025 00:00:00;" + std::to_string(i);
    }
  }
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);

  // On the command line the name is used as typed, in the output names too.
  for (std::size_t i = 0; i < 3; ++i) {
    // The pattern for names applies to the walk alone: index 2, passed over above, is read when
    // named with -f.
    const auto file =
        run_varnok({"-f", tree / names[i]}, {.working_directory = work.path().string()});
    EXPECT_EQ(file.exit_status, 0) << file.out;
    // Drops the four characters of ".txt", so "ZRK_a b_A-1.txt" gives "ZRK_a b_A-1_T1ZRK.csv",
    // with space, carriage return or line feed kept.
    const std::string stem = names[i].substr(0, names[i].size() - 4);
    EXPECT_EQ(read_file(work / (stem + "_T1ZRK.csv")),
              "timestamp;T1ZRK\n01.01.2025 00:00:00;" + std::to_string(i));
  }
  // Inputs are never changed.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(state_of(tree / names[i]) == before[i]) << names[i];
  }
}

TEST(Faults, InputsAreLeftAloneByEveryJob) {
  TempDir work;
  const std::string input = work / "ZRK_1_A-1.txt";
  // A good line followed by one whose temperature is not a number: the job fails after it has
  // begun to read, and the input must be untouched all the same.
  write_file(input, sensor_line(1, "1") + sensor_line(2, "x"));
  const FileState before = state_of(input);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "ZRK_1_A-1.txt", "-s"},
        std::vector<std::string>{"-d", ".", "-s"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(state_of(input) == before);
  }
  write_file(input, sensor_line(1, "1"));
  // The rewrite gave the file new content and a new time, so the state has to be taken afresh
  // before the jobs that succeed.
  const FileState good = state_of(input);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "ZRK_1_A-1.txt", "-s"},
        std::vector<std::string>{"-d", ".", "-s"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(state_of(input) == good);
  }
}

// The CSV line of sensor_line(1, temp, clock_time(second)).
std::string csv_line_at(int second, std::string_view temp) {
  // The line feed leads the row, because the CSV files end without one. The header followed by any
  // number of these rows is then the whole content of a file.
  return "\n01.01.2025 " + clock_time(second) + ";" + std::string(temp);
}

// `levels` nested directories below `root`, each name `name_length` bytes
// long, with a data file holding `sensor_line(1, depth, clock_time(depth))`
// at every `every`-th level, and `copies` files named ZRK_bad_A-1.txt,
// ZRK_bad1_A-1.txt, ... holding `bad_file_at_bottom`, if given, in the
// deepest. Made through descriptors, since the paths grow past what the
// system takes in one call. Returns the deepest path.
std::string make_deep_tree(const std::string& root, int levels, std::size_t name_length,
                           int every, std::string_view bad_file_at_bottom = {},
                           int copies = 1) {
  // Holds the directory reached so far, one level at a time. All names below are given relative to
  // it, so no call sees more than a single name.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = root;
  for (int depth = 1; depth <= levels; ++depth) {
    // The letter changes with the depth, b at level 1, z at 25 and a at 26, so neighbouring levels
    // never share a name and a wrongly joined path would show.
    const std::string name(name_length, static_cast<char>('a' + depth % 26));
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // a string.
    EXPECT_EQ(::mkdirat(dir, name.c_str(), 0777), 0);
    // The child must be opened before its parent is closed, because its name means something only
    // relative to the parent.
    const int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    dir = child;
    path += "/" + name;
    // With `every` greater than `levels` this is never true, which gives a tree whose files are
    // all at the bottom.
    if (depth % every == 0) {
      const std::string file = "ZRK_" + std::to_string(depth) + "_A-1.txt";
      // Temperature and time both come from the depth, so the rows can be expected in order of
      // depth and a missing level is seen at once.
      const std::string content =
          sensor_line(1, std::to_string(depth), clock_time(depth));
      const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT, 0666);
      EXPECT_EQ(::write(fd, content.data(), content.size()),
                static_cast<ssize_t>(content.size()));
      ::close(fd);
    }
  }
  // With no content given the loop does not run, whatever `copies` says. `dir` is by now the
  // deepest directory.
  for (int copy = 0; copy < copies && !bad_file_at_bottom.empty(); ++copy) {
    const std::string name =
        "ZRK_bad" + (copy == 0 ? std::string() : std::to_string(copy)) + "_A-1.txt";
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT, 0666);
    EXPECT_EQ(::write(fd, bad_file_at_bottom.data(), bad_file_at_bottom.size()),
              static_cast<ssize_t>(bad_file_at_bottom.size()));
    ::close(fd);
  }
  ::close(dir);
  // Built as text for comparing with messages. It may be longer than PATH_MAX, so it is not fit
  // for handing to open or stat.
  return path;
}

TEST(Faults, TreesDeeperThanAnyPathAndUnderFewDescriptorsAreWalkedInFull) {
  struct Case {
    int levels;
    std::size_t name_length;
    int every;
    // Left empty, the case asks for no limit; the trace below then shows 0.
    std::optional<long> open_file_limit;
  };
  const Case cases[] = {
      {25, 200, 5, std::nullopt},  // paths of over 5000 bytes
      {25, 200, 5, 8},
      {20, 1, 1, 8},
      {20, 1, 1, 5},  // two beside the standard three; sanitizers need one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name_length) + "-byte names, open file limit " +
                 std::to_string(c.open_file_limit.value_or(0)));
    TempDir work;
    TempDir tree;
    // Levels of 200-byte names take 201 bytes with the slash, 5,025 for 25 of them, beyond the
    // 4,096 of PATH_MAX on Linux. Such files can be reached only step by step through directories,
    // which becomes hard when just a few may be open.
    const std::string deepest =
        make_deep_tree(tree.path().string(), c.levels, c.name_length, c.every);
    const auto r = run_varnok({"-d", tree.path().string()},
                              {.working_directory = work.path().string(),
                               .open_file_limit = c.open_file_limit,
                               .timeout_seconds = 60});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    std::string expected = "timestamp;T1ZRK";
    // For 25 levels and a file at each fifth, the rows are those of 5, 10, 15, 20 and 25. A walk
    // that gave up on a long path or a lack of descriptors would lose the later ones.
    for (int depth = c.every; depth <= c.levels; depth += c.every) {
      expected += csv_line_at(depth, std::to_string(depth));
    }
    EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);

    // A message about a file that deep names it by its whole path.
    if (deepest.size() > PATH_MAX) {
      TempDir bad_tree;
      const std::string bad_deepest =
          make_deep_tree(bad_tree.path().string(), c.levels, c.name_length, c.every,
                         "T1MBH x C OK 01.01.2025 00:00:00\n");
      const auto bad = run_varnok({"-d", bad_tree.path().string()},
                                  {.working_directory = work.path().string(),
                                   .open_file_limit = c.open_file_limit,
                                   .timeout_seconds = 60});
      EXPECT_EQ(bad.exit_status, 1);
      // The leading line feed ties the message to the start of a line, after the one that
      // announces the directory. The match ends after the position, so the wording of the reason
      // is left open.
      EXPECT_NE(bad.out.find("\nError parsing file " + bad_deepest +
                             "/ZRK_bad_A-1.txt (string: 0). "),
                std::string::npos)
          << bad.out;
    }
  }
}

TEST(Faults, AWalkTakesMemoryInProportionToTheDepth) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  // 2,500 levels of 250-byte names: a path of 625 kB at the bottom. Were
  // every level to keep its own path, the walk would take 800 MB; were each
  // of the 300 files found there to keep its path, the list would take
  // 190 MB.
  TempDir work;
  TempDir tree;
  // 2501 is one more than the levels, so no numbered files are made. The parameter for a bad file
  // carries a good sensor line here, which puts 300 readable files into the deepest directory.
  make_deep_tree(tree.path().string(), 2500, 250, 2501,
                 sensor_line(1, "1.5", clock_time(1)), 300);
  const auto r =
      run_varnok({"-d", tree.path().string()}, {.working_directory = work.path().string(),
                                                .address_space_limit = 200l << 20,
                                                .timeout_seconds = 120});
  // Cut to 200 characters, since a message naming a file down there would hold a path of over 600
  // kB.
  ASSERT_EQ(r.exit_status, 0) << r.out.substr(0, 200);
  std::string expected = "timestamp;T1ZRK";
  // The 300 files hold the same reading, and all 300 rows must appear: equal rows are not merged.
  for (int copy = 0; copy < 300; ++copy) expected += csv_line_at(1, "1.5");
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);
}

// The writer of a FIFO: waits for a reader, hands it `content`, and dies
// on its own if none comes.
pid_t feed_fifo(const std::string& path, const std::string& content) {
  // The caller has to wait for the process returned, and to check for the -1 of a failed fork.
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::alarm(60);
    // Opening a FIFO for writing blocks until somebody opens it for reading. The alarm set before
    // it ends the process after 60 seconds if that never happens.
    const int fd = ::open(path.c_str(), O_WRONLY);
    // _exit leaves at once, without flushing the buffers or running the exit handlers that the
    // fork copied from the test program.
    if (fd >= 0 && ::write(fd, content.data(), content.size()) > 0) ::_exit(0);
    ::_exit(1);
  }
  return writer;
}

TEST(Faults, FifosAndDevicesInATreeArePassedOverAndAFifoNamedIsRead) {
  TempDir work;
  TempDir tree;
  write_file(tree / "ZRK_1_A-1.txt", sensor_line(1, "1", clock_time(1)));
  // Opening a FIFO that has no writer blocks, so a walk that tried to read this one would hang
  // until the time limit.
  ASSERT_EQ(::mkfifo((tree / "ZRK_2_A-2.txt").c_str(), 0666), 0);
  // /dev/zero never comes to an end, so reading it through this link would not finish either.
  std::filesystem::create_symlink("/dev/zero", tree / "ZRK_3_A-3.txt");
  std::filesystem::create_symlink("/dev/null", tree / "ZRK_4_A-4.txt");
  // Leads to the FIFO through a link with a fitting name, so the kind of file has to be judged
  // after the link is followed.
  std::filesystem::create_symlink(tree / "ZRK_2_A-2.txt", tree / "ZRK_5_A-5.txt");
  const auto r =
      run_varnok({"-d", tree.path().string()},
                 {.working_directory = work.path().string(), .timeout_seconds = 60});
  EXPECT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"),
            "timestamp;T1ZRK" + csv_line_at(1, "1"));

  // Named with -f, a FIFO is waited on, as a stream from zcat is.
  const pid_t writer =
      feed_fifo(tree / "ZRK_2_A-2.txt", sensor_line(1, "2", clock_time(2)));
  ASSERT_GT(writer, 0);
  const auto fed =
      run_varnok({"-f", tree / "ZRK_2_A-2.txt"},
                 {.working_directory = work.path().string(), .timeout_seconds = 60});
  // The writer is ended and waited for before the checks, because a failing ASSERT leaves the test
  // and would leave the process behind. Killing one that has already ended does no harm: its
  // number stays taken until it is waited for.
  int writer_status = 0;
  ::kill(writer, SIGKILL);  // in case the program never opened the FIFO
  ::waitpid(writer, &writer_status, 0);
  EXPECT_FALSE(fed.timed_out);
  ASSERT_EQ(fed.exit_status, 0) << fed.out;
  EXPECT_EQ(read_file(work / "ZRK_2_A-2_T1ZRK.csv"),
            "timestamp;T1ZRK" + csv_line_at(2, "2"));
}

TEST(Faults, ALinkPlantedInASharedDirectoryIsNotFollowed) {
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "giving a link another owner needs root";
  }
  TempDir shared;
  TempDir elsewhere;
  // The input lies outside the shared directory, so what is planted there concerns the outputs
  // alone.
  write_file(elsewhere / "in.txt", sensor_line(1, "1", clock_time(1)));
  write_file(elsewhere / "victim", "precious");
  const std::string link = shared / "in_T1ZRK.csv";
  std::filesystem::create_symlink(elsewhere / "victim", link);
  // Runs with the shared directory as the working directory, where the outputs go by their short
  // names, in_T1ZRK.csv and so on.
  const auto run = [&] {
    return run_varnok({"-f", elsewhere / "in.txt"},
                      {.working_directory = shared.path().string()});
  };
  // Planted by another user in a sticky directory everybody may write to.
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  // lchown changes the owner of the link itself; chown would follow it and give away the victim.
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  auto r = run();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error writing data to csv file in_T1ZRK.csv: Permission denied (os error 13)\n");
  EXPECT_EQ(read_file(elsewhere / "victim"), "precious");
  // The job stops at the first output it cannot write, so the file of the next sensor is not made.
  EXPECT_FALSE(file_exists(shared / "in_T2ZRK.csv"));
  // A file planted there, which anybody may write, is not written either.
  const std::string planted = shared / "in_T2ZRK.csv";
  write_file(planted, "planted");
  ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  // With the link gone the first output can be written, and the run gets as far as the planted
  // second one.
  std::filesystem::remove(link);
  r = run();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "save csv data to file in_T1ZRK.csv\n"
      "Error writing data to csv file in_T2ZRK.csv: Permission denied (os error 13)\n");
  struct stat info {};
  ASSERT_EQ(::stat(planted.c_str(), &info), 0);
  // The owner is checked with the content, because a new file renamed over the planted one would
  // also be a change.
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(read_file(planted), "planted");
  std::filesystem::remove(planted);
  // The last run wrote this file, and create_symlink fails where the name is already taken.
  std::filesystem::remove(shared / "in_T1ZRK.csv");
  std::filesystem::create_symlink(elsewhere / "victim", link);
  // Such a link of the running user is followed, and so is another user's
  // where the directory is not sticky.
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own link" : "directory not sticky");
    // Put back in each round, since the round before has written through the link.
    write_file(elsewhere / "victim", "precious");
    // The two rounds change one condition at a time: the user's own link in a sticky directory,
    // then another owner's link in a directory without the sticky bit. Only both together are
    // refused, as above.
    const uid_t owner = own ? ::geteuid() : 65534;
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(shared.path().c_str(), own ? 01777 : 0777), 0);
    r = run();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(read_file(elsewhere / "victim"), "timestamp;T1ZRK" + csv_line_at(1, "1"));
  }
}

// The checks of the outputs hold in an output directory (-o) as in the
// working directory: a planted link is not followed, an input not written.
TEST(Faults, AnOutputDirectoryKeepsEveryCheckOfTheOutputs) {
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "giving a link another owner needs root";
  }
  TempDir work;
  TempDir shared;
  TempDir elsewhere;
  write_file(elsewhere / "in.txt", sensor_line(1, "1", clock_time(1)));
  write_file(elsewhere / "victim", "precious");
  const std::string link = shared / "in_T1ZRK.csv";
  std::filesystem::create_symlink(elsewhere / "victim", link);
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  auto r = run_varnok({"-f", elsewhere / "in.txt", "-o", shared.path().string()},
                      {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  // The message names the output with the directory given by -o in front, not by its bare name.
  EXPECT_EQ(r.out, "Error writing data to csv file " + link +
                       ": Permission denied (os error 13)\n");
  EXPECT_EQ(read_file(elsewhere / "victim"), "precious");
  // An output name there that leads to the input leaves the input alone.
  std::filesystem::remove(link);
  // Made anew, the link belongs to the running user, so its owner is no longer a reason to refuse
  // it. What must stop the job now is that it leads to the input.
  std::filesystem::create_symlink(elsewhere / "in.txt", link);
  r = run_varnok({"-f", elsewhere / "in.txt", "-o", shared.path().string()},
                 {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Error writing data to csv file " + link +
                       ": is the same file as the input " + elsewhere / "in.txt" + "\n");
  EXPECT_EQ(read_file(elsewhere / "in.txt"), sensor_line(1, "1", clock_time(1)));
}

TEST(Faults, NoOutputFileOverwritesAnEarlierOne) {
  // Two output names linked to one file: the later sensor would replace the
  // earlier one's readings.
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    TempDir work;
    write_file(work / "in.txt",
               sensor_line(1, "1", clock_time(1)) + sensor_line(2, "2", clock_time(2)));
    // The first output exists already and the second is made another name for it, so the clash is
    // there before the job starts.
    write_file(work / "in_T1ZRK.csv", "old");
    if (hard) {
      std::filesystem::create_hard_link(work / "in_T1ZRK.csv", work / "in_T2ZRK.csv");
    } else {
      // A relative target is looked up from the directory of the link, so the bare name is enough.
      std::filesystem::create_symlink("in_T1ZRK.csv", work / "in_T2ZRK.csv");
    }
    const auto r =
        run_varnok({"-f", "in.txt"}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    // The first sensor's file is saved and the clash found only at the second, which ends the job
    // there.
    EXPECT_EQ(
        r.out,
        "save csv data to file in_T1ZRK.csv\n"
        "Error writing data to csv file in_T2ZRK.csv: is the same file as the output "
        "in_T1ZRK.csv\n");
    // Holds the reading of the first sensor, not "old" and not the row of the second.
    EXPECT_EQ(read_file(work / "in_T1ZRK.csv"), "timestamp;T1ZRK" + csv_line_at(1, "1"));
    EXPECT_FALSE(file_exists(work / "in_T3ZRK.csv"));
  }
}

TEST(Faults, NoOutputFileOverwritesAnInput) {
  enum class Link { kSymbolic, kHard };
  struct Case {
    std::vector<std::string> args;
    std::string output;  // made a link to `target` before the run
    // Relative to the working directory, as the program is given it; the messages repeat it in
    // that form.
    std::string target;
    Link link;
    // Lists the outputs saved before the refused one, which shows that the check is made as each
    // output's turn comes.
    std::string out;
  };
  const Case cases[] = {
      {{"-f", "in.txt"},
       "in_T1ZRK.csv",
       "in.txt",
       Link::kSymbolic,
       "Error writing data to csv file in_T1ZRK.csv: is the same file as the input "
       "in.txt\n"},
      {{"-f", "in.txt"},
       "in_T3ZRK.csv",
       "in.txt",
       Link::kHard,
       "save csv data to file in_T1ZRK.csv\nsave csv data to file in_T2ZRK.csv\n"
       "Error writing data to csv file in_T3ZRK.csv: is the same file as the input "
       "in.txt\n"},
      {{"-d", "data"},
       "ZRK_data_T2ZRK.csv",
       "data/ZRK_1_A-1.txt",
       Link::kSymbolic,
       "parsing data from directory: data\nsave csv data to file ZRK_data_T1ZRK.csv\n"
       "Error writing data to csv file ZRK_data_T2ZRK.csv: is the same file as the input "
       "data/ZRK_1_A-1.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir work;
    std::filesystem::create_directory(work / "data");
    write_file(work / "in.txt", sensor_line(1, "1", clock_time(1)));
    write_file(work / "data/ZRK_1_A-1.txt", sensor_line(1, "1", clock_time(1)));
    if (c.link == Link::kSymbolic) {
      // The symbolic link stores the text of the target, which is resolved from the directory of
      // the link. The hard link below is made from a path that this process must find, so it needs
      // the directory in front.
      std::filesystem::create_symlink(c.target, work / c.output);
    } else {
      std::filesystem::create_hard_link(work / c.target, work / c.output);
    }
    // Taken after the link is made and before the run. The time in it would betray a file that was
    // emptied and refilled with the same bytes.
    const FileState before = state_of(work / c.target);
    const auto r = run_varnok(c.args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(state_of(work / c.target) == before);
  }

  // A link to any other file is written through.
  TempDir work;
  write_file(work / "in.txt", sensor_line(1, "1", clock_time(1)));
  write_file(work / "old.csv", "old");
  // Shows that a link as such is no ground for refusal: the content goes to the file behind it.
  std::filesystem::create_symlink("old.csv", work / "in_T1ZRK.csv");
  const auto r =
      run_varnok({"-f", "in.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(read_file(work / "old.csv"), "timestamp;T1ZRK" + csv_line_at(1, "1"));
}

// A run of the program in `directory` that `signal` ends after `delay`
// microseconds, if it has not ended by then.
void run_and_end(const std::string& directory, const std::vector<std::string>& args,
                 int signal, useconds_t delay) {
  const std::string program = test_support::varnok_path();
  // execv wants writable character pointers, so the arguments are copied into strings that live
  // here. `texts` must not grow or change once the pointers are taken, or they would dangle.
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // The argument list is complete before the fork, which leaves the child nothing to do but a few
  // system calls.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::usleep(delay);
  ::kill(child, signal);
  int status = 0;
  // Looks once a millisecond whether the child has ended, so that a program deaf to the signal
  // cannot hang the test. The child is always waited for, and its status is not reported: callers
  // judge the files alone.
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 10'000) ::kill(child, SIGKILL);  // ten seconds, then for sure
    ::usleep(1000);
  }
}

TEST(Faults, AnOutputIsItsOldOrItsWholeNewContentWhateverEndsTheJob) {
  TempDir work;
  std::string content;
  for (int i = 0; i < 400'000; ++i) {
    content += sensor_line(1 + i % 4, std::to_string(i % 1000) + ".25",
                           clock_time(i / 4 % 3600));
  }
  write_file(work / "in.txt", content);
  std::vector<std::string> names;
  for (const char* sensor : {"T1ZRK", "T2ZRK", "T3ZRK", "T4ZRK"})
    names.push_back(std::string("in_") + sensor + ".csv");
  // In sorted order, where the dot of in.txt comes before the underscore of the outputs.
  const std::vector<std::string> listing{"in.txt", names[0], names[1], names[2],
                                         names[3]};
  // The whole new content, from a run nothing stops.
  std::vector<std::string> whole;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_varnok({"-f", "in.txt"}, {.working_directory = work.path().string()})
                .exit_status,
            0);
  // Length of an undisturbed job in microseconds; the signals below are sent at moments within it.
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
  for (const std::string& name : names) whole.push_back(read_file(work / name));
  // Gives each output an old content of its own, so one file's content under another's name would
  // be noticed, and a mode of 0640, which the replacement has to keep.
  const auto write_old = [&] {
    for (const std::string& name : names) {
      write_file(work / name, "old " + name);
      ASSERT_EQ(::chmod((work / name).c_str(), 0640), 0);
    }
  };

  // A write that fails: the file-size limit cuts the first CSV file.
  write_old();
  // 4,096 bytes are far fewer than 100,000 rows need, so the first write breaks off with part of
  // the content on disk.
  const auto r = run_varnok({"-f", "in.txt"}, {.working_directory = work.path().string(),
                                               .file_size_limit = 4096});
  EXPECT_EQ(
      r.out,
      "Error writing data to csv file in_T1ZRK.csv: File too large (os error 27)\n");
  for (const std::string& name : names)
    EXPECT_TRUE(read_file(work / name) == "old " + name) << name;
  // The partial new content must not remain either, not even under a hidden name.
  EXPECT_EQ(sorted_names(work.path().string()), listing);

  // Signals at moments spread over the whole job.
  test_support::Random random(2718);
  for (std::size_t trial = 0; trial < 24; ++trial) {
    // The three signals take turns, eight trials each. SIGKILL is the one the program can neither
    // catch nor tidy up after.
    const int signal = std::array{SIGTERM, SIGINT, SIGKILL}[trial % 3];
    SCOPED_TRACE("trial " + std::to_string(trial) + ", signal " + std::to_string(signal));
    write_old();
    for (const std::string& name : sorted_names(work.path().string())) {
      // Removes what a killed run may have left, so that a hidden file found after this trial
      // comes from this trial.
      if (name.starts_with(".")) std::filesystem::remove(work / name);
    }
    // Between 0 and took - 1 microseconds. The seed is fixed, yet the moments still vary with the
    // measured time.
    const auto delay = static_cast<useconds_t>(random() % static_cast<unsigned>(took));
    run_and_end(work.path().string(), {"-f", "in.txt"}, signal, delay);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string now = read_file(work / names[i]);
      // Judged file by file, since the outputs are replaced one after another: a job stopped
      // midway may leave the first ones new and the others old. A mixture or a cut within one file
      // is what must not occur.
      EXPECT_TRUE(now == "old " + names[i] || now == whole[i]) << names[i];
      struct stat info {};
      ASSERT_EQ(::stat((work / names[i]).c_str(), &info), 0);
      // The mask takes off the file type and keeps the permission bits. A file put in the old
      // one's place would otherwise have whatever mode it was created with.
      EXPECT_EQ(info.st_mode & 07777, 0640u) << names[i];
    }
    // SIGKILL can fall between naming the new file and renaming it: then its
    // hidden name stays, and only then.
    std::vector<std::string> left = sorted_names(work.path().string());
    if (signal == SIGKILL) {
      // Removes from the listing only hidden names of the form .in_T...csv.varnok-..., so any
      // other stray file still fails the comparison.
      std::erase_if(left, [](const std::string& name) {
        return name.starts_with(".in_T") &&
               name.find(".csv.varnok-") != std::string::npos;
      });
    }
    EXPECT_EQ(left, listing);
  }
}

// A run killed between naming its new content and renaming it over the
// output leaves a hidden file; the next run that writes that output
// removes it, when its process is gone and it is the user's own.
TEST(Faults, HiddenFilesThatKilledRunsLeftAreRemovedByTheNextRun) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", sensor_line(1, "1", "00:00:01"));
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Once the child has been waited for, its number belongs to no process. Before that it would
  // still count as existing, though ended.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".ZRK_1_A-1_T1ZRK.csv.varnok-12345-" + std::to_string(gone);
  // The test's own process number, which is sure to be alive while the program runs.
  const std::string alive =
      ".ZRK_1_A-1_T2ZRK.csv.varnok-12345-" + std::to_string(::getpid());
  // Has an x where the others have a number. The run writes the T3 output as well, so it is the
  // form of the name alone that spares this file.
  const std::string other = ".ZRK_1_A-1_T3ZRK.csv.varnok-x-" + std::to_string(gone);
  // Belongs to the --table output, which shows that the tidying is not confined to the CSV files
  // of the sensors.
  const std::string table = ".t.csv.varnok-7-" + std::to_string(gone);
  for (const std::string& name : {dead, alive, other, table})
    write_file(work / name, "part");
  const auto r = run_varnok({"-q", "-f", "ZRK_1_A-1.txt", "--table", "t.csv"},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_FALSE(file_exists(work / dead));
  EXPECT_FALSE(file_exists(work / table));
  EXPECT_TRUE(file_exists(work / alive));  // its run may still rename it
  EXPECT_TRUE(file_exists(work / other));  // not a name of ours
}

TEST(Faults, AnInterruptionTakesTheProgressLineOffTheTerminal) {
  TempDir work;
  const std::string fifo = work / "ZRK_1_A-1.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The controlling side of a pseudo-terminal, through which the test reads what the program
  // draws. O_CLOEXEC keeps it out of the program. The other side can be opened only after grantpt
  // and unlockpt.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  // Copied at once, because ptsname returns a buffer that a later call may overwrite.
  const std::string terminal_name = ::ptsname(terminal);
  const std::string program = test_support::varnok_path();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // This side becomes the standard error of the program while its standard output goes to
    // /dev/null, so what the test reads is the progress line and not the messages.
    const int side = ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    const int null = ::open("/dev/null", O_WRONLY);
    if (side < 0 || null < 0 || ::chdir(work.path().c_str()) != 0) ::_exit(126);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(side, STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), "-f", "ZRK_1_A-1.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Lines trickle in, so that the job runs long enough to draw its line.
  const int feed = ::open(fifo.c_str(), O_WRONLY);
  // The open before this waits until the program has opened the FIFO for reading, so from here on
  // the job is known to be under way.
  ASSERT_GE(feed, 0);
  const std::string line = sensor_line(1, "1.5");
  // Forty lines at 25 ms make about one second. The FIFO stays open afterwards, so the program
  // sees no end of input and is still at work when SIGINT comes.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(::write(feed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::usleep(25'000);
  }
  ::kill(child, SIGINT);
  int status = 0;
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 10'000) ::kill(child, SIGKILL);
    ::usleep(1000);
  }
  ::close(feed);
  std::string seen;
  char buffer[4096];
  ::fcntl(terminal, F_SETFL, O_NONBLOCK);
  // Made non-blocking just before, the terminal gives back an error instead of waiting once all
  // that was drawn has been read, and that ends the loop.
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(got));
  ::close(terminal);
  // The program has to die of the signal itself and not exit with a status, so that its caller can
  // see it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_NE(seen.find("\rvarnok: "), std::string::npos) << seen;
  // A carriage return and the sequence that erases to the end of the line must come last, leaving
  // the line empty for whatever is written next.
  EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
  // Only the FIFO is left: an interrupted job leaves neither outputs nor hidden files.
  EXPECT_EQ(sorted_names(work.path().string()),
            std::vector<std::string>{"ZRK_1_A-1.txt"});
}

TEST(Faults, OutputsThatCannotBeWrittenAreReportedNotWaitedOnOrDiedOf) {
  std::string many;
  // A hundred rows of 25 bytes make about 2,500 bytes of CSV, well over the limit of 512 in the
  // second case.
  for (int i = 0; i < 100; ++i) many += sensor_line(1, "21.5", clock_time(i));
  struct Case {
    std::string name;
    bool fifo_as_output;
    RunOptions options;
    std::string out;
  };
  const Case cases[] = {
      {"a FIFO nobody reads",
       true,
       {.timeout_seconds = 60},
       "Error writing data to csv file in_T1ZRK.csv: No such device or address (os error "
       "6)\n"},
      {"the file-size limit",
       false,
       {.file_size_limit = 512, .timeout_seconds = 60},
       "Error writing data to csv file in_T1ZRK.csv: File too large (os error 27)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    write_file(work / "in.txt", many);
    if (c.fifo_as_output) {
      // Opening a FIFO for writing normally waits for a reader. The expected error 6 is what a
      // non-blocking open gives when there is none, so the job ends instead of hanging.
      ASSERT_EQ(::mkfifo((work / "in_T1ZRK.csv").c_str(), 0666), 0);
    }
    // Copied, since the cases are constant and the working directory is new for each.
    RunOptions options = c.options;
    options.working_directory = work.path().string();
    const auto r = run_varnok({"-f", "in.txt"}, options);
    EXPECT_FALSE(r.timed_out);
    // Going over the file-size limit raises SIGXFSZ, which by default kills the process. The
    // program must survive it to see the failed write and report error 27.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
