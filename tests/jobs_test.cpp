// The two conversion jobs, run end to end through the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "output/summary.hpp"
#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::run_varnok;
using test_support::RunOptions;
using test_support::sensor_line;
using test_support::sorted_names;
using test_support::TempDir;
using test_support::write_file;

// Runs whole conversions of sensor logs and compares the exit status, the printed text and the
// bytes of the files left behind. Many tests start the built program through run_varnok in a
// temporary working directory; others call parse_data_file and parse_data_dir in this process,
// where run_in gathers what a call printed, returned and wrote. The sample kData and the texts kT1
// to kT4 belong together, so a reading changed in one must be changed in the other. Several tests
// run the program repeatedly in one directory, so the order of their runs and checks matters.
const std::string kData =
    "# header\n"
    "U28V 28.12 V OK 01.01.2025 00:00:00.000\n"
    "T1MBH 21.53 C OK 01.01.2025 00:00:10.125\n"
    "T2MBH 19.8 C OK 01.01.2025 00:00:10.125\n"
    "T1MBH 21.5 C OK 01.01.2025 00:00:05.500\n"
    "T3MBH -3.5 C OK 01.01.2025 00:00:10.125\n";

// The reading at 00:00:05.500 stands after the one at 00:00:10.125 in kData, yet comes first here,
// since a series is written in time order. The text ends with the last temperature and no line
// break, so a writer that closed its last row with one would fail the byte comparisons. The
// fraction keeps its trailing zeros as read, 05.500 and not 05.5.
const std::string kT1 =
    "timestamp;T1ZRK\n01.01.2025 00:00:05.500;21.5\n01.01.2025 00:00:10.125;21.53";
const std::string kT2 = "timestamp;T2ZRK\n01.01.2025 00:00:10.125;19.8";
const std::string kT3 = "timestamp;T3ZRK\n01.01.2025 00:00:10.125;-3.5";
// kData has no T4MBH line, so the fourth series is empty. An empty series still gets its file,
// which holds the header alone, without a line break.
const std::string kT4 = "timestamp;T4ZRK";

// The input lies in a directory of its own, so the names found in the working directory afterwards
// are the outputs alone. With -s the listing of the four series is printed before the first file
// is reported as saved. The listing separates with tabs and ends its rows with line breaks, while
// the CSV files use semicolons and leave the last row open, so the two texts are spelled out
// separately.
TEST(ParseDataFile, TheTypicalRoadWithListing) {
  TempDir work;
  TempDir input;
  std::filesystem::create_directory(input / "data");
  write_file(input / "data/ZRK_010125_A-000.txt", kData);
  const auto r = run_varnok({"-f", input / "data/ZRK_010125_A-000.txt", "-s"},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "timestamp\tT1ZRK\n"
            "01.01.2025 00:00:05.500\t21.5\n"
            "01.01.2025 00:00:10.125\t21.53\n"
            "timestamp\tT2ZRK\n"
            "01.01.2025 00:00:10.125\t19.8\n"
            "timestamp\tT3ZRK\n"
            "01.01.2025 00:00:10.125\t-3.5\n"
            "timestamp\tT4ZRK\n"
            "save csv data to file ZRK_010125_A-000_T1ZRK.csv\n"
            "save csv data to file ZRK_010125_A-000_T2ZRK.csv\n"
            "save csv data to file ZRK_010125_A-000_T3ZRK.csv\n"
            "save csv data to file ZRK_010125_A-000_T4ZRK.csv\n");
  EXPECT_EQ(sorted_names(work.path().string()),
            (std::vector<std::string>{
                "ZRK_010125_A-000_T1ZRK.csv", "ZRK_010125_A-000_T2ZRK.csv",
                "ZRK_010125_A-000_T3ZRK.csv", "ZRK_010125_A-000_T4ZRK.csv"}));
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T1ZRK.csv"), kT1);
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T2ZRK.csv"), kT2);
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T3ZRK.csv"), kT3);
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T4ZRK.csv"), kT4);
  EXPECT_EQ(read_file(input / "data/ZRK_010125_A-000.txt"), kData);
}

// Each row's time is later than the row before, so the rows keep their
// order; equal timestamps keep the order of the file.
// The plain forms over TMseries and the job over its store give the same
// listing and the same files.
TEST(ParseDataFile, TheJobAndThePlainFormsOverASeriesAgree) {
  TempDir work;
  // Two lines with unusual spelling join the sample: one has one-digit date and time fields, the
  // other a leap second and a temperature of -0. Both ways of converting must print them alike.
  std::string data = kData + "T2MBH 7 C OK 1.1.2025 0:0:9.5\n" +
                     "T4MBH -0 C OK 31.12.2024 23:59:60.25\n";
  // Multiplying by 37 scatters the times: i = 16 gives 592, and i = 17 gives 629 % 600 = 29. As 37
  // and 600 share no factor, the 300 rounds yield 300 different values. They are dealt out in turn
  // to four sensors, so the series do not arrive in time order and sorting has real work to do.
  for (int i = 0; i < 300; ++i)
    data += sensor_line(1 + i % 4, std::to_string(i % 17) + ".25",
                        test_support::clock_time((i * 37) % 600));
  write_file(work / "ZRK_1_A-1.txt", data);
  zrk_tm_temp::Status status;
  // The job gets a bare file name and writes relative to the working directory, so it runs inside
  // InDirectory, which lives until the lambda ends. With quiet set the progress lines are left
  // out, and the captured text is the listing alone, which can then be compared with what
  // disp_data prints.
  const std::string job_listing = test_support::capture_stdout([&] {
    test_support::InDirectory in(work.path());
    status = zrk_tm_temp::parse_data_file(
        "ZRK_1_A-1.txt", zrk_tm_temp::JobOptions{.show = true, .quiet = true});
  });
  ASSERT_EQ(status.message(), "");
  zrk_tm_temp::TMseries series;
  ASSERT_TRUE(zrk_tm_temp::read_data(work / "ZRK_1_A-1.txt", series).ok());
  // Sorting has to come before disp_data and save_data_csv. The lines of the file are not in time
  // order, while the job's listing and files are, so without this step neither comparison could
  // hold.
  zrk_tm_temp::sort_data(series);
  const std::string plain_listing =
      test_support::capture_stdout([&] { (void)zrk_tm_temp::disp_data(series); });
  EXPECT_EQ(plain_listing, job_listing);
  for (std::size_t i = 0; i < zrk_tm_temp::kSensorCount; ++i) {
    const std::string name =
        std::string("ZRK_1_A-1_") + std::string(zrk_tm_temp::tm_idx_write[i]);
    // The plain form saves beside the job's file under the ending .plain. With the ending .csv it
    // would overwrite the very file it is to be compared with.
    ASSERT_TRUE(zrk_tm_temp::save_data_csv(series[i], work / (name + ".plain"),
                                           zrk_tm_temp::tm_idx_write[i])
                    .ok());
    EXPECT_EQ(read_file(work / (name + ".plain")), read_file(work / (name + ".csv")))
        << name;
  }
}

// The rows are given in the order in which they must come out, so one loop can build the input and
// both expected texts. The year 25 is taken literally and sorts between the years 0 and 1999. The
// readings at 23:59:60, 23:59:60.5 and 23:59:59.75 keep their file order, because a leap second
// sorts with second 59 of its minute and fractions do not count in the default order.
TEST(ParseDataFile, WritesIso8601TimestampsWithTheFractionAsRead) {
  struct Row {
    const char* date;
    const char* time;
    // The expected text. Years from 0000 to 9999 stand bare with four digits, others get a sign
    // and six digits, as in +012345. The fraction is copied digit for digit, trailing zeros
    // included, and one-digit fields are padded to two.
    const char* iso;
  };
  const std::vector<Row> rows = {
      {"15.03.-44", "12:00:00", "-000044-03-15T12:00:00"},
      {"01.01.0000", "00:00:00", "0000-01-01T00:00:00"},
      {"01.01.25", "00:00:00.1234567", "0025-01-01T00:00:00.1234567"},
      {"31.12.1999", "23:59:60", "1999-12-31T23:59:60"},
      {"31.12.1999", "23:59:60.5", "1999-12-31T23:59:60.5"},
      // Of the leap second's timestamp, read after it: second 59 again.
      {"31.12.1999", "23:59:59.75", "1999-12-31T23:59:59.75"},
      {"1.2.2025", "3:4:5", "2025-02-01T03:04:05"},
      {"01.02.2025", "03:04:05.000", "2025-02-01T03:04:05.000"},
      {"01.02.2025", "03:04:06.125", "2025-02-01T03:04:06.125"},
      {"01.02.2025", "03:04:07.00000000000000000000000000000000000001",
       "2025-02-01T03:04:07.00000000000000000000000000000000000001"},
      {"01.01.+12345", "00:00:00", "+012345-01-01T00:00:00"},
  };
  std::string data;
  std::string csv = "timestamp;T1ZRK";
  std::string listing = "timestamp\tT1ZRK\n";
  for (const Row& row : rows) {
    data += sensor_line(1, "1.5", row.time, row.date);
    csv += std::string("\n") + row.iso + ";1.5";
    listing += std::string(row.iso) + "\t1.5\n";
  }
  TempDir work;
  write_file(work / "ZRK_010125_A-000.txt", data);
  const auto r = run_varnok({"--iso-8601", "-s", "-f", "ZRK_010125_A-000.txt"},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  // The header of the second series is part of the expected beginning. It shows that T1ZRK's
  // listing stops after the last expected row; what follows for the other sensors is left open.
  EXPECT_TRUE(r.out.starts_with(listing + "timestamp\tT2ZRK\n")) << r.out;
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T1ZRK.csv"), csv);
  EXPECT_EQ(read_file(work / "ZRK_010125_A-000_T2ZRK.csv"), "timestamp;T2ZRK");
}

TEST(ParseDataFile, ReadsACompressedFileAndNamesTheOutputsWithoutItsSuffix) {
  TempDir work;
  write_file(work / "ZRK_010125_A-000.txt.gz", test_support::gzip_of(kData));
  write_file(work / "ZRK_010125_A-001.txt.zst", test_support::zstd_of(kData));
  for (const std::string name : {"ZRK_010125_A-000", "ZRK_010125_A-001"}) {
    // The last digit of the name picks the suffix matching the file written above: the name ending
    // in 000 is the gzip file, the one ending in 001 the zstd file. Both .txt and the suffix
    // behind it must be gone from the output names checked below.
    const std::string input = name + (name.ends_with('0') ? ".txt.gz" : ".txt.zst");
    const auto r =
        run_varnok({"-z", "-f", input}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(read_file(work / (name + "_T1ZRK.csv")), kT1);
    EXPECT_EQ(read_file(work / (name + "_T4ZRK.csv")), kT4);
  }
  // Without -z the file is read as it is.
  const auto plain = run_varnok({"-f", "ZRK_010125_A-000.txt.gz"},
                                {.working_directory = work.path().string()});
  // A gzip stream begins with the bytes 1f 8b, and 8b cannot begin a UTF-8 character, so reading
  // the file as plain text fails at once with the error for bad text.
  EXPECT_EQ(plain.out,
            "Error reading file ZRK_010125_A-000.txt.gz: stream did not contain valid "
            "UTF-8\n");
}

// Shows how output names are made from the input's name. The directory part is dropped, so
// in/deeper/ZRK_010125_A-000.txt writes into the working directory itself. Within the base name
// .txt is replaced wherever it stands: a.txt.bak becomes a_T1ZRK.csv.bak, and a.txt.txt becomes
// a_T1ZRK.csv_T1ZRK.csv. A base name that is nothing but .txt leaves an empty stem.
TEST(ParseDataFile, NamesOutputFilesAfterTheBaseName) {
  struct Case {
    std::string input;  // relative to the working directory
    std::string first_output;
  };
  const Case cases[] = {
      {"ZRK_010125_A-000.txt", "ZRK_010125_A-000_T1ZRK.csv"},
      {"in/deeper/ZRK_010125_A-000.txt", "ZRK_010125_A-000_T1ZRK.csv"},
      {"in/a.txt.bak", "a_T1ZRK.csv.bak"},
      {"in/a.txt.txt", "a_T1ZRK.csv_T1ZRK.csv"},
      {"in/.txt", "_T1ZRK.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir work;
    std::filesystem::create_directories(work / "in/deeper");
    write_file(work / c.input, kData);
    const auto r =
        run_varnok({"-f", c.input}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0);
    std::string expected_out;
    for (std::string_view sensor : {"T1ZRK", "T2ZRK", "T3ZRK", "T4ZRK"}) {
      std::string name = c.first_output;
      // Puts the sensor's name in place of T1ZRK throughout, since a name such as
      // a_T1ZRK.csv_T1ZRK.csv holds it twice. The step past the replacement is needed: when the
      // sensor is T1ZRK itself the text does not change, and a search from the same place would
      // find it again without end.
      for (std::size_t at = 0; (at = name.find("T1ZRK", at)) != std::string::npos;
           at += sensor.size()) {
        name.replace(at, 5, sensor);
      }
      expected_out += "save csv data to file " + name + "\n";
      EXPECT_TRUE(file_exists(work / name)) << name;
    }
    EXPECT_EQ(r.out, expected_out);
    EXPECT_EQ(read_file(work / c.first_output), kT1);
  }
}

// The check looks for the exact text .txt in lower case, so .TXT and .tx.gz are refused too. The
// input holds good data, and still the directory contains nothing but that input afterwards,
// unchanged, which places the refusal ahead of the conversion.
TEST(ParseDataFile, RefusesABaseNameWithoutTxtBeforeReading) {
  for (const std::string name : {"ZRK_010125_A-000.TXT", "data", "a.csv", "a.tx.gz"}) {
    TempDir work;
    write_file(work / name, kData);
    const auto r = run_varnok({"-f", name}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out,
              "Error naming csv files for " + name + ": file name contains no .txt\n");
    EXPECT_EQ(sorted_names(work.path().string()), std::vector<std::string>{name});
    EXPECT_EQ(read_file(work / name), kData);
  }
  // Nothing is read: a FIFO's writer finds no reader, with -z or without,
  // and a file that cannot be read is not opened.
  for (const bool decompress : {false, true}) {
    TempDir work;
    const std::string fifo = work / "data.gz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = {"-f", fifo};
    if (decompress) args.push_back("-z");
    // Opening a FIFO for reading waits until some process opens it for writing, and here none
    // does. A program that opened its input before checking the name would hang, and the
    // ten-second limit turns that hang into a failed check on timed_out.
    const auto r = run_varnok(
        args, {.working_directory = work.path().string(), .timeout_seconds = 10});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out,
              "Error naming csv files for " + fifo + ": file name contains no .txt\n");
    // Opened without waiting for writing only, a FIFO that no process has open for reading gives
    // -1 with ENXIO. The call therefore returns at once instead of blocking the test.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
  }
  // A path ending in "/" names no file: the reader's error comes first.
  TempDir work;
  std::filesystem::create_directory(work / "in");
  const auto r = run_varnok({"-f", "in/"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Error reading file in/: Is a directory (os error 21)\n");
}

// The string number in the message counts from 0: kData has six lines, 0 to 5, so the appended
// line is string 6. Its hour of 25 is what gets reported, while the words a and b in place of unit
// and state draw no complaint. The good readings before it produce no file, and neither does the
// run whose input is missing, so the directory still holds just the input.
TEST(ParseDataFile, ReaderErrorsWriteNothing) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData + "T4MBH 1 a b 01.01.2025 25:00:00\n");
  auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error parsing file ZRK_1_A-1.txt (string: 6). Can not decode datetime: input is "
      "out of range\n");
  r = run_varnok({"-f", "missing.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error opening data file missing.txt: No such file or directory (os error 2)\n");
  EXPECT_EQ(sorted_names(work.path().string()),
            std::vector<std::string>{"ZRK_1_A-1.txt"});
}

// A directory at the name of the third output makes that write fail. The files are written in
// sensor order, so the first two are complete, the third is the error and the fourth is not begun.
// The listing ends before the first save is reported. The old first output is 500 bytes long,
// longer than its successor, so bytes left over from it would show in the comparison with kT1.
TEST(ParseDataFile, AWriteFailureStopsAfterTheFilesBeforeIt) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  write_file(work / "ZRK_1_A-1_T1ZRK.csv", std::string(500, 'o'));  // replaced
  std::filesystem::create_directory(work / "ZRK_1_A-1_T3ZRK.csv");
  const auto r = run_varnok({"-f", "ZRK_1_A-1.txt", "-s"},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      r.out.ends_with("timestamp\tT4ZRK\n"
                      "save csv data to file ZRK_1_A-1_T1ZRK.csv\n"
                      "save csv data to file ZRK_1_A-1_T2ZRK.csv\n"
                      "Error writing data to csv file ZRK_1_A-1_T3ZRK.csv: Is a "
                      "directory (os error 21)\n"))
      << r.out;
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), kT1);
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T2ZRK.csv"), kT2);
  EXPECT_FALSE(file_exists(work / "ZRK_1_A-1_T4ZRK.csv"));
}

// Writing to /dev/full fails with "No space left on device", so a link to it at the second
// output's name plays the full disk. The progress line of the first file is printed, the second
// gets an error in place of one, and the third is not created.
TEST(ParseDataFile, AFullDiskIsReported) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  std::filesystem::create_symlink("/dev/full", work / "ZRK_1_A-1_T2ZRK.csv");
  const auto r =
      run_varnok({"-f", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "save csv data to file ZRK_1_A-1_T1ZRK.csv\n"
            "Error writing data to csv file ZRK_1_A-1_T2ZRK.csv: No space left on device "
            "(os error 28)\n");
  EXPECT_FALSE(file_exists(work / "ZRK_1_A-1_T3ZRK.csv"));
}

TEST(ParseDataFile, AnUnwritableWorkingDirectoryIsReported) {
  TempDir work;
  TempDir input;
  write_file(input / "ZRK_1_A-1.txt", kData);
  ::chmod(work.path().c_str(), 0555);
  // Permission bits do not hold root back, so when the tests run as root the program is started as
  // another user. Without that, the write into a directory of mode 0555 would succeed and no error
  // would be seen.
  const bool root = test_support::running_as_root();
  const auto r =
      run_varnok({"-f", input / "ZRK_1_A-1.txt"},
                 {.working_directory = work.path().string(), .as_nobody = root});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error writing data to csv file ZRK_1_A-1_T1ZRK.csv: Permission denied (os error "
      "13)\n");
  // An output the user may write is still replaced through a new entry,
  // which the directory refuses: the message says so.
  ::chmod(work.path().c_str(), 0777);
  write_file(work / "ZRK_1_A-1_T1ZRK.csv", "old");
  ::chmod((work / "ZRK_1_A-1_T1ZRK.csv").c_str(), 0666);
  ::chmod(work.path().c_str(), 0555);
  const auto again =
      run_varnok({"-f", input / "ZRK_1_A-1.txt"},
                 {.working_directory = work.path().string(), .as_nobody = root});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(
      again.out,
      "Error writing data to csv file ZRK_1_A-1_T1ZRK.csv: replacing it needs a new "
      "entry in the directory .: Permission denied (os error 13)\n");
  // The failed replacement leaves the old content whole: the file was neither emptied nor partly
  // written before the directory refused the new entry.
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), "old");
  ::chmod(work.path().c_str(), 0777);
}

TEST(ParseDataFile, WritesOutputsOfEveryLegalNameLength) {
  // The longest names leave no room for a temporary name made by adding to
  // them.
  TempDir work;
  // The subtracted numbers are the lengths of the endings: _T1ZRK.csv has 10 characters, .json has
  // 5 and .svg has 4, so the three outputs have names of exactly the length under test. With 255
  // the stem has 245 characters. The input's name is shorter, as .txt takes fewer characters than
  // _T1ZRK.csv.
  for (std::size_t length = 200; length <= NAME_MAX; ++length) {
    SCOPED_TRACE(length);
    const std::string stem(length - 10, 'a');
    const std::string input = stem + ".txt";
    const std::string csv = stem + "_T1ZRK.csv";
    const std::string summary = std::string(length - 5, 's') + ".json";
    const std::string plot = std::string(length - 4, 'p') + ".svg";
    ASSERT_EQ(csv.size(), length);
    write_file(work / input, kData);
    // Old files stand at the three names, so the outputs have to replace something at each length
    // rather than just be created.
    for (const std::string& old : {csv, summary, plot}) write_file(work / old, "old");
    const auto r = run_varnok({"-q", "-f", input, "--summary", summary, "--plot", plot},
                              {.working_directory = work.path().string()});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(read_file(work / csv), kT1);
    EXPECT_TRUE(read_file(work / summary).starts_with("{"));
    EXPECT_TRUE(read_file(work / plot).starts_with("<?xml"));
    // The directory serves for the whole loop. Clearing it after each length keeps files of one
    // round from being taken for results of the next and stops them from piling up.
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
      std::filesystem::remove(entry.path());
  }
}

TEST(ParseDataFile, GoesOnWhenStandardOutputCannotBeWrittenAndSaysSo) {
  // A reader that went away, or no standard output at all, is no failure;
  // a write that fails is, once the files are written.
  const std::string failed =
      "varnok: error writing standard output: No space left on device (os error 28)\n";
  // One state of standard output with what the program should make of it. The defaults describe a
  // run that succeeds in silence, status 0 and nothing on standard error, so the first two cases
  // name just their state and the full one adds its status and message.
  const struct Case {
    const char* name = "";
    test_support::RunOptions options = {};
    int status = 0;
    std::string err = {};
  } cases[] = {
      {.name = "closed", .options = {.close_stdout = true}},
      {.name = "broken pipe", .options = {.stdout_broken_pipe = true}},
      {.name = "full", .options = {.stdout_full = true}, .status = 1, .err = failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    write_file(work / "ZRK_1_A-1.txt", kData);
    test_support::RunOptions options = c.options;
    options.working_directory = work.path().string();
    auto r = run_varnok({"-f", "ZRK_1_A-1.txt", "-s"}, options);
    EXPECT_EQ(r.exit_status, c.status) << "signal " << r.signal;
    EXPECT_EQ(r.err, c.err);
    // The first and the last of the four files are compared in each state, so a listing that
    // cannot be printed must not cut the conversion short, even where the run ends with status 1.
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), kT1);
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T4ZRK.csv"), kT4);
    // The same states apply to --version, which converts nothing: a closed or broken output still
    // gives status 0, a full one gives status 1 and the same message.
    r = run_varnok({"--version"}, options);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// --- directory job ---------------------------------------------------------

TEST(ParseDataDir, MergesEveryDataFileOfTheTree) {
  TempDir work;
  TempDir tree;
  std::filesystem::create_directories(tree / "sd/2025/01");
  // The first reading of the first file lies at second 2, the one of the file further down at 1.5,
  // so the merged T1ZRK series must interleave the files and not just join them. The two other
  // files hold readings at 00:00:00 with temperatures 99 and 98. Had notes.txt or the .csv file
  // been taken for data, those rows would stand at the top of the listing.
  write_file(tree / "sd/ZRK_010125_A-000.txt",
             sensor_line(1, "1", "00:00:02") + sensor_line(2, "5", "00:00:01"));
  write_file(tree / "sd/2025/01/ZRK_010125_A-001.txt", sensor_line(1, "2", "00:00:01.5"));
  write_file(tree / "sd/2025/notes.txt", sensor_line(1, "99", "00:00:00"));
  write_file(tree / "sd/2025/ZRK_data_T1ZRK.csv", sensor_line(1, "98", "00:00:00"));
  const std::string start = tree / "sd";
  const auto r =
      run_varnok({"-d", start, "-s"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "parsing data from directory: " + start + "\n" +
                       "timestamp\tT1ZRK\n"
                       "01.01.2025 00:00:01.5\t2\n"
                       "01.01.2025 00:00:02\t1\n"
                       "timestamp\tT2ZRK\n"
                       "01.01.2025 00:00:01\t5\n"
                       "timestamp\tT3ZRK\n"
                       "timestamp\tT4ZRK\n"
                       "save csv data to file ZRK_data_T1ZRK.csv\n"
                       "save csv data to file ZRK_data_T2ZRK.csv\n"
                       "save csv data to file ZRK_data_T3ZRK.csv\n"
                       "save csv data to file ZRK_data_T4ZRK.csv\n");
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:01.5;2\n01.01.2025 00:00:02;1");
  EXPECT_EQ(read_file(work / "ZRK_data_T4ZRK.csv"), "timestamp;T4ZRK");
}

// Half the files compressed, with gzip or zstd: -z gives exactly the bytes
// of the same tree decompressed.
TEST(ParseDataDir, ATreeOfCompressedFilesConvertsAsTheSameTreeDecompressed) {
  TempDir plain;
  TempDir packed;
  // Builds two trees with the same 200 data files, spread over the directories a to g by i % 7.
  // The neighbouring lines of a file go to different sensors, as the sensor follows from (i + k) %
  // 4, so each file adds to all four series.
  for (int i = 0; i < 200; ++i) {
    const std::string dir(1, static_cast<char>('a' + i % 7));
    std::filesystem::create_directories(plain / dir);
    std::filesystem::create_directories(packed / dir);
    std::string data;
    for (int k = 0; k < 30; ++k) {
      data += sensor_line(1 + (i + k) % 4, std::to_string(i) + "." + std::to_string(k),
                          test_support::clock_time((i * 7 + k * 13) % 3600));
    }
    const std::string name = dir + "/ZRK_" + std::to_string(i) + "_A-0.txt";
    write_file(plain / name, data);
    if (i % 2 == 0) {
      write_file(packed / name, data);
    } else {
      // Odd files are compressed, gzip where i % 4 is 1 and zstd where it is 3. That leaves 100
      // plain files, 50 of gzip and 50 of zstd, so the run with -z must also read plain files as
      // they are. The suffix is added behind .txt, which keeps the name recognisable as a data
      // file.
      write_file(packed / (name + (i % 4 == 1 ? ".gz" : ".zst")),
                 i % 4 == 1 ? test_support::gzip_of(data) : test_support::zstd_of(data));
    }
  }
  TempDir want_dir;
  TempDir got_dir;
  // The walk visits the two trees in different orders, but every time of
  // the data is distinct per sensor, so the bytes do not depend on it.
  const auto want = run_varnok({"-d", plain.path().string()},
                               {.working_directory = want_dir.path().string()});
  const auto got = run_varnok({"-z", "-d", packed.path().string()},
                              {.working_directory = got_dir.path().string()});
  ASSERT_EQ(want.exit_status, 0) << want.out;
  ASSERT_EQ(got.exit_status, 0) << got.out;
  for (const char* name : {"ZRK_data_T1ZRK.csv", "ZRK_data_T2ZRK.csv",
                           "ZRK_data_T3ZRK.csv", "ZRK_data_T4ZRK.csv"}) {
    EXPECT_EQ(read_file(got_dir / name), read_file(want_dir / name)) << name;
  }
  // Without -z the first compressed file ends the job, as before.
  const auto refused = run_varnok({"-d", packed.path().string()},
                                  {.working_directory = got_dir.path().string()});
  // Which compressed file is met first depends on the walk, so the test looks for the end of the
  // message and not for a file name.
  EXPECT_NE(refused.out.find(": stream did not contain valid UTF-8\n"),
            std::string::npos);
  EXPECT_EQ(refused.exit_status, 1);
}

// The times 1.9, 1.1 and 1 all lie in second 1, which is the sort key, so the fractions do not
// reorder them and the rows come out as the files were read. The link to a file is read like a
// file of its own, which puts temperature 1 in the output twice. The link to a directory is not
// followed: temperature 3 is expected once.
TEST(ParseDataDir, EqualTimesFromTwoFilesKeepTheWalkOrderAndLinksReadTwice) {
  TempDir work;
  TempDir tree;
  write_file(tree / "ZRK_1_A-1.txt", sensor_line(1, "1", "00:00:01.9"));
  write_file(tree / "ZRK_2_A-1.txt", sensor_line(1, "2", "00:00:01.1"));
  std::filesystem::create_symlink(tree / "ZRK_1_A-1.txt", tree / "ZRK_link_A-1.txt");
  std::filesystem::create_directory(tree / "dir");
  write_file(tree / "dir/ZRK_3_A-1.txt", sensor_line(1, "3", "00:00:01"));
  std::filesystem::create_directory_symlink(tree / "dir", tree / "dirlink");

  // The order in which a directory lists its entries is up to the file system, so it is asked here
  // and not assumed. The tree does not change between this walk and the program's, so both see the
  // same order. The entry dirlink is left out, as no reading is expected from it.
  std::vector<std::string> walk_order;  // the top directory's listing order
  for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "ZRK_1_A-1.txt" || name == "ZRK_link_A-1.txt") walk_order.push_back("1");
    if (name == "ZRK_2_A-1.txt") walk_order.push_back("2");
    if (name == "dir") walk_order.push_back("3");
  }
  const auto r = run_varnok({"-d", tree.path().string()},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  std::string expected = "timestamp;T1ZRK";
  for (const std::string& temp : walk_order) {
    // The temperature tells which file a row came from, and so which fraction belongs to it: .9
    // for 1, .1 for 2 and none for 3.
    expected += "\n01.01.2025 00:00:01" +
                std::string(temp == "1"   ? ".9"
                            : temp == "2" ? ".1"
                                          : "") +
                ";" + temp;
  }
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), expected);
}

TEST(ParseDataDir, ReportsWhatEndsTheSearchOrTheReading) {
  TempDir work;
  TempDir tree;
  // A directory whose name fits the pattern of data files. Given as the start path it is taken for
  // a file, and the error comes from reading it.
  std::filesystem::create_directory(tree / "ZRK_dir_A-1.txt");
  struct Case {
    std::string start;
    std::string error;
  };
  const std::string not_found =
      "Error searching files for pattern (ZRK_.*_A-.*.txt): files not found in "
      "directory ";
  // A start path that does not exist and an empty one give the same kind of message, a search that
  // found no files, with the path as given at its end. The line naming the directory is printed
  // first in all three cases, before the error is known.
  const Case cases[] = {
      {tree / "missing", not_found + tree / "missing"},
      {"", not_found},
      {tree / "ZRK_dir_A-1.txt", "Error reading file " + tree / "ZRK_dir_A-1.txt" +
                                     ": Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const auto r =
        run_varnok({"-d", c.start}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "parsing data from directory: " + c.start + "\n" + c.error + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// The kind of job decides the output names: -d on a single file writes ZRK_data_T1ZRK.csv, where
// -f on the same file would name the output after it.
TEST(ParseDataDir, AStartPathNamingADataFileConvertsThatFile) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  const auto r =
      run_varnok({"-d", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), kT1);
}

// With mode 0 the subdirectory cannot be listed. The search goes on without it and the run ends
// with status 0, although no -k is given. The reading in the open part of the tree has temperature
// 2, so a 1 in the output would mean that the closed part had been read. As root ignores the mode,
// the program runs as another user in that case.
TEST(ParseDataDir, PassesOverAnUnreadableSubdirectory) {
  TempDir work;
  TempDir tree;
  std::filesystem::create_directory(tree / "closed");
  write_file(tree / "closed/ZRK_1_A-1.txt", sensor_line(1, "1", "00:00:01"));
  write_file(tree / "ZRK_2_A-1.txt", sensor_line(1, "2", "00:00:01"));
  ::chmod((tree / "closed").c_str(), 0);
  const bool root = test_support::running_as_root();
  const auto r =
      run_varnok({"-d", tree.path().string()},
                 {.working_directory = work.path().string(), .as_nobody = root});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:01;2");
}

// Several -f, and standard input: one set of series under the tree's names.
// The halves of a file, given in either order, convert as the whole file
// does; so does the file through a pipe, compressed or not.
TEST(ParseDataFiles, SeveralFilesAndStandardInputConvertAsOneSet) {
  TempDir work;
  TempDir input;
  const std::string whole =
      kData + sensor_line(1, "7", "00:00:01") + sensor_line(4, "-0.5", "00:00:03.25");
  // The blank after 21.5 matters, since the earlier line with 21.53 would match without it. The
  // cut falls at the start of a line, so both halves hold whole lines. Within each sensor the
  // readings lie in different seconds, which is why the halves give the same result in either
  // order.
  const std::size_t half = whole.find("T1MBH 21.5 ");
  write_file(input / "a.txt", whole.substr(0, half));
  write_file(input / "b.txt", whole.substr(half));
  write_file(input / "ZRK_1_A-1.txt", whole);
  const RunOptions in_work{.working_directory = work.path().string()};
  ASSERT_EQ(run_varnok({"-f", input / "ZRK_1_A-1.txt", "-q"}, in_work).exit_status, 0);
  // The reference comes from a run with a single -f, whose outputs are named after the input. They
  // are read into memory and removed, so the cases below work in an empty directory and must
  // produce files under the ZRK_data names.
  std::vector<std::string> want;
  for (int sensor = 1; sensor <= 4; ++sensor) {
    const std::string name = "ZRK_1_A-1_T" + std::to_string(sensor) + "ZRK.csv";
    want.push_back(read_file(work / name));
    std::filesystem::remove(work / name);
  }
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> stdin_bytes;
  };
  // Where stdin_bytes is empty the data comes from files alone. The last case mixes both sources:
  // the first half from a file, the second through the pipe. With -z the piped bytes are gzip data
  // and must be unpacked although there is no file name whose suffix could tell.
  const Case cases[] = {
      {{"-f", input / "a.txt", "-f", input / "b.txt"}, std::nullopt},
      {{"-f", input / "b.txt", "--filename", input / "a.txt"}, std::nullopt},
      {{"-f", "-"}, whole},
      {{"-z", "-f", "-"}, test_support::gzip_of(whole)},
      {{"-f", input / "a.txt", "-f", "-"}, whole.substr(half)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    std::vector<std::string> args = c.args;
    args.push_back("-s");
    const auto r = run_varnok(
        args, {.working_directory = work.path().string(), .stdin_bytes = c.stdin_bytes});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("save csv data to file ZRK_data_T4ZRK.csv\n")) << r.out;
    for (int sensor = 1; sensor <= 4; ++sensor) {
      EXPECT_EQ(read_file(work / ("ZRK_data_T" + std::to_string(sensor) + "ZRK.csv")),
                want[static_cast<std::size_t>(sensor - 1)])
          << sensor;
    }
  }
}

// What cannot be read ends the job, or is passed over with -k as in a tree;
// standard input is named so in messages.
TEST(ParseDataFiles, AnUnreadableFileEndsTheJobOrIsPassedOver) {
  TempDir work;
  TempDir input;
  write_file(input / "a.txt", sensor_line(1, "1", "00:00:01"));
  const std::string missing = input / "missing.txt";
  const RunOptions in_work{.working_directory = work.path().string()};
  // The good file comes first, so its reading is already taken when the second one fails to open.
  // Still nothing is written: outputs follow only after the whole input has been read.
  const auto failed = run_varnok({"-f", input / "a.txt", "-f", missing}, in_work);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, "Error opening data file " + missing +
                            ": No such file or directory (os error 2)\n");
  EXPECT_TRUE(sorted_names(work.path().string()).empty());
  const auto kept =
      run_varnok({"-k", "-q", "-f", missing, "-f", input / "a.txt"}, in_work);
  // Status 3 marks a job that finished but passed something over. With -q both the error and the
  // closing count are still printed, since there was something to report, and the good file is
  // converted.
  EXPECT_EQ(kept.exit_status, 3);
  EXPECT_EQ(kept.out, "Error opening data file " + missing +
                          ": No such file or directory (os error 2)\n"
                          "passed over: bad lines 0, unreadable files 1\n");
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:01;1");
  // The bad temperature stands on the first line, so the message has string 0. Bytes from the pipe
  // are reported under the words standard input in place of a file name.
  const auto bad = run_varnok({"-f", "-", "-q"},
                              {.working_directory = work.path().string(),
                               .stdin_bytes = "T1MBH x C OK 01.01.2025 00:00:01\n"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.out,
            "Error parsing file standard input (string: 0). Temperature string can not "
            "convert to float: invalid float literal\n");
}

// A closed standard input is no empty input: reading it fails as a closed
// descriptor does, and the outputs of an earlier run stay as they were.
TEST(ParseDataFiles, AClosedStandardInputIsAnErrorThatLeavesTheOutputsAlone) {
  TempDir work;
  write_file(work / "ZRK_data_T1ZRK.csv", kT1);
  for (const bool decompress : {false, true}) {
    SCOPED_TRACE(decompress);
    std::vector<std::string> args = {"-q", "-f", "-"};
    if (decompress) args.push_back("-z");
    const auto r = run_varnok(
        args, {.working_directory = work.path().string(), .close_stdin = true});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out,
              "Error reading file standard input: Bad file descriptor (os error 9)\n");
    // The first output still has its old content and the second does not exist. If the closed
    // input had passed for an empty one, the run would have written four files with headers alone
    // over them.
    EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), kT1);
    EXPECT_FALSE(file_exists(work / "ZRK_data_T2ZRK.csv"));
  }
}

// The long table: every series in one file, readings of one second by
// sensor and then as read, or by instant; ISO 8601 and the sensors asked
// for as in the series' own files; written after them, under their rules.
TEST(Table, HoldsEverySeriesInTimeOrderAfterTheirFiles) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  // Three readings fall in second 2: T2 at 2.5, T1 at 2.25 and T2 at 2, in the order of the file.
  // By default the sensor decides within a second, so T1 comes first, then T2 with 2.5 before 2 as
  // read. With the order by instant the fractions decide: 2, then 2.25, then 2.5. In second 1 the
  // two orders swap T1 and T4 in the same way.
  write_file(file, sensor_line(2, "1", "00:00:02.5") +
                       sensor_line(1, "2", "00:00:02.25") +
                       sensor_line(4, "3", "00:00:01") + sensor_line(2, "4", "00:00:02") +
                       sensor_line(1, "5", "00:00:01.123456789"));
  struct Case {
    std::vector<std::string> options;
    std::string table;
  };
  const Case cases[] = {
      {{},
       "timestamp;sensor;temperature\n"
       "01.01.2025 00:00:01.123456789;T1ZRK;5\n01.01.2025 00:00:01;T4ZRK;3\n"
       "01.01.2025 00:00:02.25;T1ZRK;2\n01.01.2025 00:00:02.5;T2ZRK;1\n"
       "01.01.2025 00:00:02;T2ZRK;4"},
      {{"--order=instant"},
       "timestamp;sensor;temperature\n"
       "01.01.2025 00:00:01;T4ZRK;3\n01.01.2025 00:00:01.123456789;T1ZRK;5\n"
       "01.01.2025 00:00:02;T2ZRK;4\n01.01.2025 00:00:02.25;T1ZRK;2\n"
       "01.01.2025 00:00:02.5;T2ZRK;1"},
      {{"--iso-8601", "--sensors", "T2MBH,T4MBH"},
       "timestamp;sensor;temperature\n"
       "2025-01-01T00:00:01;T4ZRK;3\n2025-01-01T00:00:02.5;T2ZRK;1\n"
       "2025-01-01T00:00:02;T2ZRK;4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "plain" : c.options[0]);
    std::vector<std::string> args = {"-f", file, "--table", "all.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(
        r.out.ends_with("save csv data to file ZRK_1_A-1_T4ZRK.csv\n"
                        "save table to file all.csv\n"))
        << r.out;
    EXPECT_EQ(read_file(work / "all.csv"), c.table);
  }
  // The table is an output as the others are: never the input, and its
  // directory is looked for before anything is read.
  const auto input = run_varnok({"-q", "-f", file, "--table", file},
                                {.working_directory = work.path().string()});
  EXPECT_EQ(input.exit_status, 1);
  EXPECT_NE(input.out.find("Error writing data to csv file " + file), std::string::npos)
      << input.out;
  EXPECT_EQ(read_file(file).substr(0, 5), "T2MBH");
  const auto nowhere = run_varnok({"-q", "-f", file, "--table", "no/all.csv"},
                                  {.working_directory = work.path().string()});
  EXPECT_EQ(nowhere.exit_status, 1);
  EXPECT_EQ(nowhere.out,
            "Error writing data to csv file no/all.csv: No such file or directory (os "
            "error 2)\n");
}

// --every: each CSV file, the listing and the table hold an interval a
// line; the summary still counts every reading.
TEST(Every, ResamplesTheCsvFilesTheListingAndTheTable) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  // The readings at 23:59:59.5 and 23:59:60.25 share the minute 23:59, which gives T1ZRK a mean of
  // (1 + 4) / 2 = 2.5 with count 2. The second sensor has only a NaN in that minute, so its line
  // says NaN with a count of 0. The infinite reading stands alone in its minute and is the mean,
  // the minimum and the maximum there.
  write_file(file, sensor_line(1, "1", "23:59:59.5", "31.12.2016") +
                       sensor_line(1, "4", "23:59:60.25", "31.12.2016") +
                       sensor_line(2, "nan", "23:59:00", "31.12.2016") +
                       sensor_line(1, "-2", "00:00:30", "01.01.2017") +
                       sensor_line(1, "inf", "00:01:00", "01.01.2017") +
                       sensor_line(2, "7", "00:00:01", "01.01.2017"));
  const auto r = run_varnok({"-f", file, "--every", "1min", "-s", "--table", "t.csv",
                             "--summary", "s.json", "--sensors", "T1MBH,T2MBH"},
                            {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            "timestamp\tT1ZRK_mean\tT1ZRK_min\tT1ZRK_max\tT1ZRK_count\n"
            "31.12.2016 23:59:00\t2.5\t1\t4\t2\n"
            "01.01.2017 00:00:00\t-2\t-2\t-2\t1\n"
            "01.01.2017 00:01:00\tinf\tinf\tinf\t1\n"
            "timestamp\tT2ZRK_mean\tT2ZRK_min\tT2ZRK_max\tT2ZRK_count\n"
            "31.12.2016 23:59:00\tNaN\tNaN\tNaN\t0\n"
            "01.01.2017 00:00:00\t7\t7\t7\t1\n"
            "save csv data to file ZRK_1_A-1_T1ZRK.csv\n"
            "save csv data to file ZRK_1_A-1_T2ZRK.csv\n"
            "save table to file t.csv\n");
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
            "timestamp;T1ZRK_mean;T1ZRK_min;T1ZRK_max;T1ZRK_count\n"
            "31.12.2016 23:59:00;2.5;1;4;2\n01.01.2017 00:00:00;-2;-2;-2;1\n"
            "01.01.2017 00:01:00;inf;inf;inf;1");
  // The table orders its lines by the start of the interval and then by sensor. An interval in
  // which a sensor has no reading gets no line for it, as with T2ZRK at 00:01:00, while one with
  // nothing but NaN does.
  EXPECT_EQ(
      read_file(work / "t.csv"),
      "timestamp;sensor;mean;min;max;count\n"
      "31.12.2016 23:59:00;T1ZRK;2.5;1;4;2\n31.12.2016 23:59:00;T2ZRK;NaN;NaN;NaN;0\n"
      "01.01.2017 00:00:00;T1ZRK;-2;-2;-2;1\n01.01.2017 00:00:00;T2ZRK;7;7;7;1\n"
      "01.01.2017 00:01:00;T1ZRK;inf;inf;inf;1");
  const std::string summary = read_file(work / "s.json");
  // The summary is taken from the readings and not from the intervals: T1ZRK counts four readings
  // although its file has three lines, and its first timestamp keeps the fraction.
  EXPECT_NE(summary.find("\"every\":\"1min\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"T1ZRK\":{\"readings\":4,\"first\":\"2016-12-31T23:59:59.5\","
                         "\"last\":\"2017-01-01T00:01:00\""),
            std::string::npos)
      << summary;
  const auto iso = run_varnok({"-q", "-f", file, "--every", "1d", "--iso-8601"},
                              {.working_directory = work.path().string()});
  EXPECT_EQ(iso.exit_status, 0);
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T2ZRK.csv"),
            "timestamp;T2ZRK_mean;T2ZRK_min;T2ZRK_max;T2ZRK_count\n"
            "2016-12-31T00:00:00;NaN;NaN;NaN;0\n2017-01-01T00:00:00;7;7;7;1");
}

// The widest temperature texts there are, in every output that writes
// them: each interval line holds three of them beside its start and count.
TEST(Every, WritesTheWidestTemperaturesInEveryOutput) {
  // A temperature as it stands in the input and the text expected for it in the outputs. Exponents
  // are written out in full, so 1e38 becomes a one followed by 38 zeros, and the smallest value
  // here needs 45 digits after the point.
  const struct {
    const char* temp;
    const char* text;
  } cases[] = {
      {"1e38", "100000000000000000000000000000000000000"},
      {"-3.4028234e38", "-340282350000000000000000000000000000000"},
      {"1e-45", "0.000000000000000000000000000000000000000000001"},
      {"-1.1754942e-38", "-0.000000000000000000000000000000000000011754942"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temp);
    TempDir work;
    const std::string file = work / "ZRK_1_A-1.txt";
    write_file(file, sensor_line(1, c.temp, "00:00:00", "01.01.-99999"));
    const std::string t = c.text;
    // The single reading is the whole of its interval, for one second as for 100000 days. Mean,
    // minimum and maximum are therefore the same text, three times in a row with a count of 1, and
    // a buffer for the line has to hold all three at once.
    for (const char* every : {"1s", "100000d"}) {
      const auto r = run_varnok({"-f", file, "--every", every, "-s", "--table", "t.csv",
                                 "--summary", "s.json", "--sensors", "T1MBH"},
                                {.working_directory = work.path().string()});
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
      const std::string figures = t + "\t" + t + "\t" + t + "\t1\n";
      EXPECT_NE(r.out.find(figures), std::string::npos) << r.out;
      const std::string csv = read_file(work / "ZRK_1_A-1_T1ZRK.csv");
      EXPECT_TRUE(csv.ends_with(";" + t + ";" + t + ";" + t + ";1")) << csv;
      EXPECT_TRUE(
          read_file(work / "t.csv").ends_with(";T1ZRK;" + t + ";" + t + ";" + t + ";1"));
    }
    // The same reading without intervals. This run replaces the CSV file of the runs above, so
    // their contents had to be checked before it.
    const auto plain = run_varnok({"-q", "-f", file, "-s", "--table", "t.csv"},
                                  {.working_directory = work.path().string()});
    EXPECT_EQ(plain.out, "timestamp\tT1ZRK\n01.01.-99999 00:00:00\t" + t +
                             "\ntimestamp\tT2ZRK\ntimestamp\tT3ZRK\ntimestamp\tT4ZRK\n");
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
              "timestamp;T1ZRK\n01.01.-99999 00:00:00;" + t);
  }
}

// Each form of timestamp in the CSV files, the listing, the table and the
// intervals; the summary and the chart are the same whatever the form.
TEST(Timestamps, EveryFormInEveryOutputTheSummaryAndTheChartAsBefore) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  write_file(file, sensor_line(1, "1.5", "23:59:59.9", "31.12.2016") +
                       sensor_line(1, "2", "23:59:60.25", "31.12.2016") +
                       sensor_line(1, "3", "00:00:00", "01.01.2017") +
                       sensor_line(2, "4", "0:0:1.5", "1.1.2025") +
                       sensor_line(2, "5", "00:00:02.123456789012345678", "01.01.2025"));
  // The texts expected for one form: the three readings of T1ZRK, the end of T2ZRK and the start
  // of the minute 23:59. In epoch seconds the leap second counts as the second after 59, so
  // 23:59:60.25 is 1483228800.25 and midnight right after it is 1483228800. The rows keep their
  // order even though that number is smaller. The minute starts 60 before midnight, at 1483228740.
  const struct Case {
    const char* form = "";
    std::vector<std::string> t1 = {};
    std::string t2_last = "";
    std::string minute = "";
  } cases[] = {
      {.form = "as-read",
       .t1 = {"31.12.2016 23:59:59.9", "31.12.2016 23:59:60.25", "01.01.2017 00:00:00"},
       .t2_last = "01.01.2025 00:00:02.123456789012345678",
       .minute = "31.12.2016 23:59:00"},
      {.form = "iso",
       .t1 = {"2016-12-31T23:59:59.9", "2016-12-31T23:59:60.25", "2017-01-01T00:00:00"},
       .t2_last = "2025-01-01T00:00:02.123456789012345678",
       .minute = "2016-12-31T23:59:00"},
      {.form = "iso-utc",
       .t1 = {"2016-12-31T23:59:59.9Z", "2016-12-31T23:59:60.25Z",
              "2017-01-01T00:00:00Z"},
       .t2_last = "2025-01-01T00:00:02.123456789012345678Z",
       .minute = "2016-12-31T23:59:00Z"},
      {.form = "epoch",
       .t1 = {"1483228799.9", "1483228800.25", "1483228800"},
       .t2_last = "1735689602.123456789012345678",
       .minute = "1483228740"},
  };
  std::optional<std::string> summary;
  std::optional<std::string> chart;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const auto r = run_varnok({"-f", file, "--timestamps", c.form, "-s", "--table",
                               "t.csv", "--summary", "s.json", "--plot", "p.svg"},
                              {.working_directory = work.path().string()});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("timestamp\tT1ZRK\n" + c.t1[0] + "\t1.5\n" + c.t1[1] +
                                  "\t2\n" + c.t1[2] + "\t3\n"))
        << r.out;
    EXPECT_EQ(
        read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
        "timestamp;T1ZRK\n" + c.t1[0] + ";1.5\n" + c.t1[1] + ";2\n" + c.t1[2] + ";3");
    EXPECT_TRUE(
        read_file(work / "ZRK_1_A-1_T2ZRK.csv").ends_with("\n" + c.t2_last + ";5"));
    EXPECT_TRUE(read_file(work / "t.csv").ends_with("\n" + c.t2_last + ";T2ZRK;5"));
    const std::string json = read_file(work / "s.json");
    // The part compared runs from the counts of files up to the running time. The options in front
    // of it name the form and so differ between the runs, and the time behind it differs by
    // chance.
    const std::string figures = json.substr(json.find("\"files\""));
    const std::string without_time = figures.substr(0, figures.find("\"wall_seconds\""));
    // The first form has nothing to be compared with and just leaves its summary and chart behind.
    // Each later form is held against the one before it, so all the forms agree if no comparison
    // fails.
    if (summary) {
      EXPECT_EQ(without_time, *summary);
    }
    summary = without_time;
    if (chart) {
      EXPECT_EQ(read_file(work / "p.svg"), *chart);
    }
    chart = read_file(work / "p.svg");
    // This run writes ZRK_1_A-1_T1ZRK.csv anew, with intervals, so the checks on the plain series
    // have to stand above it. The leap second falls in the minute 23:59: (1.5 + 2) / 2 gives 1.75
    // with a count of 2. The next minute starts at midnight, which is the text of the third
    // reading.
    const auto every = run_varnok({"-q", "-f", file, "--timestamps", c.form, "--every",
                                   "1min", "--sensors", "T1MBH"},
                                  {.working_directory = work.path().string()});
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"),
              "timestamp;T1ZRK_mean;T1ZRK_min;T1ZRK_max;T1ZRK_count\n" + c.minute +
                  ";1.75;1.5;2;2\n" + c.t1[2] + ";3;3;3;1");
  }
  EXPECT_NE(summary->find("\"first\":\"2016-12-31T23:59:59.9\""), std::string::npos);
}

// Over a long series, whose readings mostly go the quick ways, each form
// is the ISO 8601 text: marked UTC with its "Z", or in epoch seconds
// worked out here from it.
TEST(Timestamps, TheFormsOfALongSeriesAgreeWithItsIso8601) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  std::string data;
  for (int i = 0; i < 6000; ++i) {
    // From 23:59:00 on, across midnight; late ones now and then.
    const int second = i / 3 - (i % 50 == 0 ? 5 : 0) + 86'340;
    const int of_day = second % 86'400;
    char clock[32];
    // A quarter of the times have no fraction, the others one of three digits, from 100 to 999.
    // Starting at 100 keeps the number of digits the same, so no padding is needed.
    if (i % 4 != 0) {
      std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%d", of_day / 3600,
                    of_day / 60 % 60, of_day % 60, 100 + i % 900);
    } else {
      std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", of_day / 3600,
                    of_day / 60 % 60, of_day % 60);
    }
    data += sensor_line(1 + i % 2, "1." + std::to_string(i % 10), clock,
                        second < 86'400 ? "31.12.2016" : "01.01.2017");
  }
  // Two lines out of the ordinary: a leap second, which stands among the usual readings of
  // 23:59:59, and a time with one-digit fields on the next day.
  data += sensor_line(1, "2", "23:59:60.5", "31.12.2016") +
          sensor_line(2, "3", "1:2:3.4", "2.1.2017");
  write_file(file, data);
  // Converts the file in one form and returns the timestamps of the first series followed by those
  // of the second. The files are read into memory before the lambda returns, because the next call
  // overwrites them. Since the form does not change the order of the rows, the same index means
  // the same reading in the three lists.
  const auto timestamps = [&](const char* form) {
    const auto r = run_varnok({"-q", "-f", file, "--timestamps", form},
                              {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    std::vector<std::string> fields;
    for (const char* name : {"ZRK_1_A-1_T1ZRK.csv", "ZRK_1_A-1_T2ZRK.csv"}) {
      std::istringstream lines(read_file(work / name));
      std::string line;
      std::getline(lines, line);  // the header
      while (std::getline(lines, line)) fields.push_back(line.substr(0, line.find(';')));
    }
    return fields;
  };
  const std::vector<std::string> iso = timestamps("iso");
  const std::vector<std::string> utc = timestamps("iso-utc");
  const std::vector<std::string> epoch = timestamps("epoch");
  ASSERT_EQ(iso.size(), 6002u);
  ASSERT_EQ(utc.size(), iso.size());
  ASSERT_EQ(epoch.size(), iso.size());
  for (std::size_t i = 0; i < iso.size(); ++i) {
    SCOPED_TRACE(iso[i]);
    EXPECT_EQ(utc[i], iso[i] + "Z");
    // The first 19 characters are the date and time up to the second; what follows is the
    // fraction, or nothing. timegm takes the broken-down time as UTC, so the time zone of the
    // machine has no part in the result.
    std::tm civil{};
    ASSERT_TRUE(strptime(iso[i].substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &civil) !=
                nullptr);
    // For a leap second the sum is made from second 59 plus one. 2016-12-31T23:59:60 thus becomes
    // 1483228799 + 1 = 1483228800, the same number as the midnight after it. The fraction is then
    // added as text, so no digit of it is lost to rounding.
    const bool leap = iso[i].substr(17, 2) == "60";
    if (leap) civil.tm_sec = 59;
    const std::int64_t seconds =
        static_cast<std::int64_t>(timegm(&civil)) + (leap ? 1 : 0);
    EXPECT_EQ(epoch[i], std::to_string(seconds) + iso[i].substr(19));
  }
}

// A dialect changes nothing but its delimiter and its decimal point: the
// files of each are those of the default with the one put for the other,
// in the quick loops of the usual lines as in the others.
TEST(Dialect, DelimiterAndDecimalCommaAreTheOnlyChange) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  std::string data;
  // Four lines in turn share a second and go to four sensors. Where i is a multiple of 7 there is
  // no fraction; otherwise it is .5 for multiples of 5 and three digits for the rest. The mixture
  // brings lines of different widths next to one another, in both the series and the table.
  for (int i = 0; i < 3000; ++i) {
    std::string time = test_support::clock_time(i / 4 % 3600);
    if (i % 7 != 0)
      time += i % 5 == 0 ? std::string(".5") : "." + std::to_string(100 + i % 900);
    data += sensor_line(1 + i % 4, std::to_string(i % 40) + "." + std::to_string(i % 10),
                        time);
  }
  data += sensor_line(1, "1e-7", "23:59:60.25", "31.12.2016");
  write_file(file, data);
  // Runs the conversion with further options and returns the bytes of the first series, the last
  // series and the table, in that order. As with other runs in one directory, the contents are
  // taken before the next call replaces them.
  const auto files = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-q", "-f", file, "--table", "t.csv"};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    std::vector<std::string> bytes;
    for (const char* name : {"ZRK_1_A-1_T1ZRK.csv", "ZRK_1_A-1_T4ZRK.csv", "t.csv"})
      bytes.push_back(read_file(work / name));
    return bytes;
  };
  // The default's text with its delimiter and the decimal points of its
  // temperatures (the fields after the timestamp) put as the dialect has them.
  const auto as_dialect = [](const std::string& text, char delimiter, char point) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The field before the first delimiter is the timestamp, whose own decimal point must stay
      // even with --decimal-comma. The rest of the line is rewritten. Header lines pass through
      // the same way and change just in their delimiter, as the column names contain no point.
      const std::size_t first = line.find(';');
      std::string rest = line.substr(first);
      std::replace(rest.begin(), rest.end(), '.', point);
      std::replace(rest.begin(), rest.end(), ';', delimiter);
      // The line break goes between lines and not after them, because the CSV files end without
      // one.
      if (!out.empty()) out += '\n';
      out += line.substr(0, first);
      out += rest;
    }
    return out;
  };
  for (const std::vector<std::string>& every :
       {std::vector<std::string>{}, std::vector<std::string>{"--every", "1min"}}) {
    // The default is produced with the same interval option as the cases compared with it, so the
    // dialect is the one difference between the two sets of files.
    const std::vector<std::string> plain = files(every);
    const struct Case {
      std::vector<std::string> options;
      char delimiter;
      char point;
    } cases[] = {
        {{"--delimiter", ","}, ',', '.'},
        {{"--delimiter", "tab"}, '\t', '.'},
        {{"--decimal-comma"}, ';', ','},
        {{"--delimiter", "\t", "--decimal-comma"}, '\t', ','},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.options) + testing::PrintToString(every));
      std::vector<std::string> options = c.options;
      options.insert(options.end(), every.begin(), every.end());
      const std::vector<std::string> got = files(options);
      for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], as_dialect(plain[i], c.delimiter, c.point)) << i;
    }
  }
}

// The wide table: a line an instant, a column a sensor kept, empty cells
// where a sensor has no reading of the instant; a sensor's second reading
// of one instant on the instant's second line; means of intervals.
TEST(Wide, ALineAnInstantAndAColumnASensor) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  write_file(file,
             sensor_line(1, "1", "00:00:01.125") + sensor_line(2, "2", "00:00:01.125") +
                 sensor_line(4, "4", "00:00:01.125") +
                 sensor_line(1, "5", "00:00:01.125") + sensor_line(3, "3", "00:00:01.5") +
                 sensor_line(1, "nan", "00:00:02") + sensor_line(2, "7.5", "00:01:02") +
                 sensor_line(3, "6", "00:00:01.50"));
  const struct Case {
    // The first case shows how a line fills: at 00:00:01.125 the temperatures 1, 2 and 4 share a
    // line, and T1's second reading, 5, opens another. The fractions .5 and .50 name one instant,
    // so T3's 3 and 6 are two lines of it. A NaN is written as NaN, which keeps it apart from an
    // empty cell. By the minute T1 has the mean (1 + 5) / 2 = 3, its NaN left out, and T3 has 4.5.
    std::vector<std::string> options;
    std::string wide;
  } cases[] = {
      {{},
       "timestamp;T1ZRK;T2ZRK;T3ZRK;T4ZRK\n"
       "01.01.2025 00:00:01.125;1;2;;4\n01.01.2025 00:00:01.125;5;;;\n"
       "01.01.2025 00:00:01.5;;;3;\n01.01.2025 00:00:01.5;;;6;\n"
       "01.01.2025 00:00:02;NaN;;;\n01.01.2025 00:01:02;;7.5;;"},
      {{"--sensors", "T2ZRK,T3MBH", "--timestamps", "epoch", "--decimal-comma"},
       "timestamp;T2ZRK;T3ZRK\n1735689601.125;2;\n1735689601.5;;3\n1735689601.5;;6\n"
       "1735689662;7,5;"},
      {{"--every", "1min", "--delimiter", ","},
       "timestamp,T1ZRK_mean,T2ZRK_mean,T3ZRK_mean,T4ZRK_mean\n"
       "01.01.2025 00:00:00,3,2,4.5,4\n01.01.2025 00:01:00,,7.5,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = {"-f", file, "--wide", "w.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("save wide table to file w.csv\n")) << r.out;
    EXPECT_EQ(read_file(work / "w.csv"), c.wide);
  }
  // Under a budget whose readings go to disk, the same bytes.
  std::string many;
  for (int i = 0; i < 20'000; ++i)
    many +=
        sensor_line(1 + i % 4, std::to_string(i % 97),
                    test_support::clock_time(i / 9 % 3600) + "." + std::to_string(i % 3));
  write_file(file, many);
  std::string in_memory;
  // The first round, 0, leaves the limits at their default and stores the result; the second sets
  // a budget of 4096 bytes and is compared with it. The rounds cannot be swapped, since the
  // comparison needs in_memory to be filled.
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{4096}}) {
    test_support::InDirectory in(work.path());
    zrk_tm_temp::JobOptions options{.quiet = true, .wide_file = std::string("w.csv")};
    if (budget != 0) options.limits = zrk_tm_temp::StoreLimits{.memory_budget = budget};
    zrk_tm_temp::Status status;
    test_support::capture_stdout(
        [&] { status = zrk_tm_temp::parse_data_file(file, options); });
    ASSERT_EQ(status.message(), "");
    if (budget == 0) {
      in_memory = read_file(work / "w.csv");
    } else {
      EXPECT_EQ(read_file(work / "w.csv"), in_memory);
    }
  }
  // Instants that several sensors share are one line.
  EXPECT_EQ(std::count(in_memory.begin(), in_memory.end(), '\n'), 10'000);
}

}  // namespace

// ---------------------------------------------------------------------------
// The jobs in this process, under memory budgets so small that nearly all
// readings go to disk and back.

namespace budget {
namespace {

using test_support::capture_stdout;
using test_support::InDirectory;
using zrk_tm_temp::StoreLimits;

// The budget of the reference runs, the largest number the field can be given here, against which
// the runs with a tiny budget are compared.
const StoreLimits kUnlimited{.memory_budget = UINT64_MAX};
// The same 4096 bytes twice, the second time with named_spill_file set, so tests that go through
// this list cover both ways of keeping readings on disk. Tests elsewhere pick the named kind as
// kTiny[1], so the order of the entries matters.
const StoreLimits kTiny[] = {{.memory_budget = 4096},
                             {.memory_budget = 4096, .named_spill_file = true}};

// Lines of one file: seconds that repeat within and across files and go
// back now and then, a few texts that have no code, other channels between.
std::string data_file(int file, int lines) {
  std::string content;
  for (int i = 0; i < lines; ++i) {
    const int second = (i / 3 + file * 7) % 50 + (i % 40 == 0 ? -5 : 0) + 5;
    // The fraction is the file's number and the temperature begins with it as well, so a row in a
    // merged output can be traced back to its file.
    std::string time = test_support::clock_time(second) + "." + std::to_string(file);
    if (i % 97 == 0) time += "123456789012";  // more fraction digits than a code holds
    content += sensor_line(1 + i % 4, std::to_string(file) + "." + std::to_string(i),
                           time, i % 89 == 0 ? "1.1.+2025" : "01.01.2025");
    if (i % 5 == 0) content += "U28V 28.1 V OK 01.01.2025 00:00:00\n";
    if (i % 11 == 0) content += "T1MBH_T3MBH 7 C OK 01.01.2025 " + time + "\n";
  }
  return content;
}

// What one job left behind, in a form that two runs can be compared by. The message is empty when
// the job succeeded.
struct Outcome {
  std::string out;
  std::string message;
  std::vector<std::string> names;  // of the working directory, sorted
  std::vector<std::string> csv;    // the four files, where written
};

// Runs a job that returns a Status in the directory work and collects its traces. Names given in
// csv_names that do not exist are recorded as (none), so a file lacking in one run shows up as a
// difference and not as a failed read. An empty list skips the contents, for jobs that are
// expected to write nothing or to write elsewhere.
template <typename Job>
Outcome run_in(const std::filesystem::path& work,
               const std::vector<std::string>& csv_names, Job job) {
  Outcome outcome;
  {
    // The inner block ends the stay in the directory before the names and files are looked at. It
    // surrounds the job alone, so relative output names land in work.
    InDirectory in(work);
    zrk_tm_temp::Status status;
    outcome.out = capture_stdout([&] { status = job(); });
    outcome.message = status.message();
  }
  outcome.names = sorted_names(work.string());
  for (const std::string& name : csv_names) {
    outcome.csv.push_back(file_exists((work / name).string())
                              ? read_file((work / name).string())
                              : "(none)");
  }
  return outcome;
}

// The four output names for a prefix, in the order of the sensors. That is also their alphabetical
// order, so the result can be compared with sorted_names directly.
std::vector<std::string> names_of(const std::string& prefix) {
  std::vector<std::string> names;
  for (const char* sensor : {"T1ZRK", "T2ZRK", "T3ZRK", "T4ZRK"})
    names.push_back(prefix + sensor + ".csv");
  return names;
}

// The files get 400, 450 and 500 lines and the one further down 300, each too much for a budget of
// 4096 bytes, at the 16 bytes a reading that the disk test below counts with. Their seconds
// overlap, so merging what went to disk must keep readings of one second in the order read, within
// a file and across files. A reference run in memory supplies the listing, the names and the
// contents to match.
TEST(JobsUnderABudget, WriteTheSameBytesAsInMemory) {
  TempDir input;
  std::filesystem::create_directories(input / "tree/deeper");
  for (int file = 0; file < 3; ++file) {
    write_file(input / ("tree/ZRK_" + std::to_string(file) + "_A-0.txt"),
               data_file(file, 400 + 50 * file));
  }
  write_file(input / "tree/deeper/ZRK_9_A-0.txt", data_file(9, 300));
  const std::string one = input / "tree/ZRK_1_A-0.txt";
  const std::string tree = input / "tree";

  // Gives back a job for run_in to call later. The limits are copied into the inner lambda, as the
  // outer parameter is a reference that ends with the outer call, while the path is a local of the
  // test and outlives both.
  const auto file_job = [&](const StoreLimits& limits) {
    return [&one, limits] {
      return zrk_tm_temp::parse_data_file(one, {.show = true, .limits = limits});
    };
  };
  const auto dir_job = [&](const StoreLimits& limits) {
    return [&tree, limits] {
      return zrk_tm_temp::parse_data_dir(tree, {.show = true, .limits = limits});
    };
  };
  // Round 0 converts one file and round 1 the whole tree. The tree is not touched between the
  // runs, so the walk meets its files in the same order and equal seconds from different files
  // fall the same way in the reference and under the budgets.
  for (int dir = 0; dir < 2; ++dir) {
    const std::vector<std::string> names = names_of(dir ? "ZRK_data_" : "ZRK_1_A-0_");
    TempDir reference;
    const Outcome want = dir ? run_in(reference.path(), names, dir_job(kUnlimited))
                             : run_in(reference.path(), names, file_job(kUnlimited));
    ASSERT_EQ(want.message, "");
    ASSERT_EQ(want.names, names);
    for (const StoreLimits& limits : kTiny) {
      SCOPED_TRACE(std::string(dir ? "-d" : "-f") +
                   (limits.named_spill_file ? " named" : ""));
      TempDir work;
      const Outcome got = dir ? run_in(work.path(), names, dir_job(limits))
                              : run_in(work.path(), names, file_job(limits));
      EXPECT_EQ(got.message, "");
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.names, names);  // nothing else left behind
      EXPECT_EQ(got.csv, want.csv);
    }
  }
}

// A budget that holds a small part of the readings still takes them to
// disk once each: 16 bytes a reading, without a second pass of merges.
TEST(JobsUnderABudget, EachReadingGoesToDiskOnce) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  std::string data;
  const int readings = 200'000;
  for (int i = 0; i < readings; ++i) {
    // A late reading lies seven seconds, 7000 milliseconds, behind its neighbours, with 0 as the
    // lower end for the first ones. Multiples of 20 are also multiples of 4, so the late readings
    // all belong to the first sensor, where they make up one in five; the other sensors advance
    // without such steps back.
    const int late = i % 20 == 0 ? 7 : 0;  // a reading in twenty comes late
    const int millisecond = std::max(0, i * 3 - late * 1000);
    data += sensor_line(1 + i % 4, std::to_string(i % 1000),
                        test_support::clock_time(millisecond / 1000 % 3600) + "." +
                            std::to_string(100 + millisecond % 900));
  }
  write_file(file, data);
  const std::string json = work / "s.json";
  // The readings take 200000 * 16 = 3.2 million bytes, about three times the budget of one
  // mebibyte. The count of bytes on disk is taken from the summary file, as the Status does not
  // carry it.
  zrk_tm_temp::Status status;
  {
    InDirectory in(work.path());
    test_support::capture_stdout([&] {
      status = zrk_tm_temp::parse_data_file(
          file, {.quiet = true,
                 .limits = StoreLimits{.memory_budget = std::uint64_t{1} << 20},
                 .summary_file = json});
    });
  }
  ASSERT_EQ(status.message(), "");
  const std::string text = read_file(json);
  const std::string key = "\"bytes_kept_on_disk\":";
  // The text after the key begins with the number, and stoull stops at the first character that is
  // no digit, so the rest of the JSON does not disturb it.
  const std::uint64_t on_disk = std::stoull(text.substr(text.find(key) + key.size()));
  // The bounds are 8 and 17 bytes a reading, 1.6 and 3.4 million in total. More than the lower one
  // means that over half of the readings, at 16 bytes, did go to disk. Writing them twice would
  // come to 32 bytes a reading and break the upper bound, which leaves one byte a reading for
  // anything kept beside them.
  EXPECT_GT(on_disk, std::uint64_t{8} * readings);
  EXPECT_LE(on_disk, std::uint64_t{17} * readings);
}

TEST(JobsUnderABudget, AReadErrorAfterRunsWentToDiskWritesNothing) {
  TempDir input;
  std::filesystem::create_directory(input / "tree");
  write_file(input / "tree/ZRK_1_A-0.txt", data_file(1, 500));
  // Invalid UTF-8 on the last line, after hundreds of readings.
  write_file(input / "tree/ZRK_2_A-0.txt", data_file(2, 500) + "\xff\n");
  const std::string bad = input / "tree/ZRK_2_A-0.txt";
  for (const StoreLimits& limits : kTiny) {
    TempDir work;
    // No file names are asked for, as none may exist. The same directory serves the file job and
    // then the directory job, which is possible because the first leaves it empty.
    const Outcome f = run_in(work.path(), {}, [&] {
      return zrk_tm_temp::parse_data_file(bad, {.show = false, .limits = limits});
    });
    EXPECT_EQ(f.message,
              "Error reading file " + bad + ": stream did not contain valid UTF-8");
    EXPECT_EQ(f.out, "");
    EXPECT_TRUE(f.names.empty());
    const std::string tree = input / "tree";
    const Outcome d = run_in(work.path(), {}, [&] {
      return zrk_tm_temp::parse_data_dir(tree, {.show = false, .limits = limits});
    });
    EXPECT_TRUE(d.message.starts_with("Error reading file ")) << d.message;
    EXPECT_TRUE(d.names.empty());
  }
}

// The disk that holds the runs fills up: the job says where, and writes no
// CSV file. Run in a child process, which the file-size limit then binds.
TEST(JobsUnderABudget, ADiskTooSmallForTheRunsIsReported) {
  TempDir input;
  TempDir work;
  write_file(input / "ZRK_1_A-0.txt", data_file(1, 3000));
  const std::string path = input / "ZRK_1_A-0.txt";
  // Parent and child share no memory after the fork, so the child sends the message of its Status
  // through this pipe.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // a child that hangs fails the test instead of stalling it
    ::signal(SIGXFSZ, SIG_IGN);
    // A file may not grow past 8192 bytes, which the 3000 readings exceed under the tiny budget.
    // With SIGXFSZ ignored, a write beyond the limit fails with "File too large" instead of
    // killing the process, so the job can report it. The limit stays with the child; in the test
    // process it would bind the tests that follow.
    const rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::chdir(work.path().c_str()) != 0)
      ::_exit(2);
    // The child ends with _exit, which runs no destructors. The TempDir objects it got as copies
    // through the fork are thus not destroyed there, and the directories stay for the parent to
    // examine.
    const zrk_tm_temp::Status status = zrk_tm_temp::parse_data_file(
        path, {.show = false, .limits = StoreLimits{.memory_budget = 4096}});
    (void)!::write(pipe_ends[1], status.message().data(), status.message().size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  // Reading ends when no process has the writing end open any more. The parent therefore closes
  // its own copy before this loop; otherwise it would wait for itself after the child has gone.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child leaves with 2 if the limit or the change of directory failed, and with a signal if
  // the alarm went off. Requiring status 0 keeps such a failure of the setup from passing for a
  // result of the job.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(message, "Error keeping readings in " +
                         std::filesystem::canonical(work.path()).string() +
                         ": File too large (os error 27)");
  EXPECT_TRUE(sorted_names(work.path().string()).empty());
}

}  // namespace
}  // namespace budget

namespace budget {
namespace {

// Only what the options ask for: the outputs elsewhere, some sensors, a
// window of time, and no progress lines.
TEST(JobOptions, OutputDirectorySensorsTimesAndQuiet) {
  TempDir input;
  const std::string file = input / "ZRK_1_A-0.txt";
  // The filter decides what is even looked at: the temperature "bad" belongs to a sensor not asked
  // for and does not end the job. At the edges of the window, 1.250 lies before the start and 5
  // after the end, and the line at exactly 4.5 is dropped as well, since the end itself is
  // outside.
  write_file(file, sensor_line(1, "1.5", "00:00:01.250") +
                       sensor_line(2, "bad", "00:00:02") +  // no T2MBH asked for
                       sensor_line(3, "3.5", "00:00:02.999") +
                       sensor_line(1, "4.5", "00:00:03") +
                       "T1MBH_T3MBH 5.5 C OK 01.01.2025 00:00:04.5\n" +
                       sensor_line(1, "6.5", "00:00:05"));
  TempDir work;
  TempDir out;
  // Takes the value out of the optional without a test, so it is meant for texts that are known to
  // parse.
  const auto instant = [](std::string_view text) {
    return *zrk_tm_temp::parse_instant(text);
  };
  // The sensors are a bit mask with the first sensor in the lowest bit: 0b0101 selects the first
  // and the third, T1 and T3. The sensors left out get no file at all, where a selected sensor
  // without readings would get one with its header. The two ends of the window are written in
  // different forms, both of which parse_instant reads.
  const zrk_tm_temp::JobOptions options{
      .quiet = true,
      .output_directory = out.path().string(),
      .filter = {.sensors = 0b0101,
                 .from = instant("01.01.2025 00:00:01.5"),
                 .to = instant("2025-01-01T00:00:04.5")}};
  const Outcome got = run_in(work.path(), {},
                             [&] { return zrk_tm_temp::parse_data_file(file, options); });
  EXPECT_EQ(got.message, "");
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.names.empty());  // nothing in the working directory
  EXPECT_EQ(sorted_names(out.path().string()),
            (std::vector<std::string>{"ZRK_1_A-0_T1ZRK.csv", "ZRK_1_A-0_T3ZRK.csv"}));
  EXPECT_EQ(read_file(out / "ZRK_1_A-0_T1ZRK.csv"),
            "timestamp;T1ZRK\n01.01.2025 00:00:03;4.5");
  EXPECT_EQ(read_file(out / "ZRK_1_A-0_T3ZRK.csv"),
            "timestamp;T3ZRK\n01.01.2025 00:00:02.999;3.5");

  // The listing shows the sensors asked for, and only them.
  zrk_tm_temp::JobOptions listed = options;
  listed.show = true;
  const Outcome shown =
      run_in(work.path(), {}, [&] { return zrk_tm_temp::parse_data_file(file, listed); });
  EXPECT_EQ(shown.out,
            "timestamp\tT1ZRK\n01.01.2025 00:00:03\t4.5\n"
            "timestamp\tT3ZRK\n01.01.2025 00:00:02.999\t3.5\n");

  // A date alone is its midnight; the directory job prints nothing either.
  const zrk_tm_temp::JobOptions day{.quiet = true,
                                    .output_directory = out.path().string(),
                                    .filter = {.from = instant("2025-01-02")}};
  // The data lies on the first of January, so a window from the second leaves the series empty.
  // The job still succeeds, and T1ZRK's file holds just its header.
  const Outcome none = run_in(work.path(), {}, [&] {
    return zrk_tm_temp::parse_data_dir(input.path().string(), day);
  });
  EXPECT_EQ(none.message, "");
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(read_file(out / "ZRK_data_T1ZRK.csv"), "timestamp;T1ZRK");

  // An output directory that is not there ends the job before any reading.
  const zrk_tm_temp::JobOptions missing{.output_directory = out / "missing"};
  const Outcome failed = run_in(
      work.path(), {}, [&] { return zrk_tm_temp::parse_data_file(file, missing); });
  EXPECT_EQ(failed.message, "Error opening output directory " + out / "missing" +
                                ": No such file or directory (os error 2)");
}

// Puts the window's ends before, within and after a leap second. The temperatures 1 to 5 are in
// the order of time, so the digits left in the output name the readings that passed.
TEST(JobOptions, TheWindowPutsALeapSecondAfterSecond59) {
  TempDir input;
  const std::string file = input / "ZRK_1_A-0.txt";
  const auto line = [](std::string_view temp, std::string_view date,
                       std::string_view time) {
    return "T1MBH " + std::string(temp) + " C OK " + std::string(date) + " " +
           std::string(time) + "\n";
  };
  write_file(file, line("1", "31.12.2016", "23:59:59.5") +
                       line("2", "31.12.2016", "23:59:59.7") +
                       line("3", "31.12.2016", "23:59:60") +
                       line("4", "31.12.2016", "23:59:60.5") +
                       line("5", "1.1.2017", "0:0:0"));
  struct Case {
    const char* from = nullptr;
    const char* to = nullptr;
    const char* kept = "";
  };
  // The start belongs to the window and the end does not. Thus from 59.7 keeps the reading at
  // 59.7, while to 23:59:60 drops the one at exactly that time and gives 12. The fourth window
  // runs from 60.25 to midnight: 60.5 is inside, and the reading at midnight is not. In the last
  // one, 59.9 comes before 60, so 3 is kept, and 60.5 is the open end.
  const Case cases[] = {
      {.from = "31.12.2016 23:59:59.7", .kept = "2345"},
      {.to = "31.12.2016 23:59:60", .kept = "12"},
      {.from = "2016-12-31T23:59:60", .kept = "345"},
      {.from = "31.12.2016 23:59:60.25", .to = "2017-01-01", .kept = "4"},
      {.from = "31.12.2016 23:59:59.9", .to = "31.12.2016 23:59:60.5", .kept = "3"},
  };
  TempDir work;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from ? c.from : "-") + " to " + (c.to ? c.to : "-"));
    zrk_tm_temp::JobOptions options{.quiet = true};
    if (c.from) options.filter.from = zrk_tm_temp::parse_instant(c.from);
    if (c.to) options.filter.to = zrk_tm_temp::parse_instant(c.to);
    const Outcome got = run_in(
        work.path(), {}, [&] { return zrk_tm_temp::parse_data_file(file, options); });
    ASSERT_EQ(got.message, "");
    // Joins the temperatures of the rows into one text, such as 2345. They have one digit each, so
    // the text can be read without separators, and it shows the order as well as the choice.
    std::string kept;
    std::istringstream csv(read_file(work / "ZRK_1_A-0_T1ZRK.csv"));
    std::string row;
    std::getline(csv, row);  // the header
    while (std::getline(csv, row)) kept += row.substr(row.find(';') + 1);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(JobOptions, TheChartsAndTheSummarysDirectoriesAreCheckedBeforeAnyReading) {
  TempDir work;
  write_file(work / "plain", "");
  struct Case {
    std::vector<std::string> args = {};
    std::string message = "";
  };
  // The input is missing: its message would come first if it were read.
  const Case cases[] = {
      {.args = {"--plot", "nodir/a.png"},
       .message =
           "Error writing plot file nodir/a.png: No such file or directory (os error 2)"},
      {.args = {"--summary", "plain/s.json"},
       .message =
           "Error writing summary file plain/s.json: Not a directory (os error 20)"},
      {.args = {"--plot", "a.svg", "-o", "nodir"},
       .message = "Error opening output directory nodir: No such file or directory (os "
                  "error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-f", "missing.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Both output streams are joined and must hold the one message and nothing else, so an
    // additional complaint about the input would be noticed. In the third case the chart's own
    // place is fine and the output directory is what ends the job.
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out + r.err, c.message + "\n");
  }
  const auto tree = run_varnok({"-d", ".", "--plot", "nodir/a.svg"},
                               {.working_directory = work.path().string()});
  EXPECT_EQ(
      tree.out,
      "parsing data from directory: .\nError writing plot file nodir/a.svg: No such "
      "file or directory (os error 2)\n");
  EXPECT_EQ(sorted_names(work.path().string()), std::vector<std::string>{"plain"});
}

// Readings kept on disk go to the output directory too: the job needs
// nothing of the working directory, not even that it is still there.
TEST(JobOptions, TheSpillFileIsMadeInTheOutputDirectory) {
  TempDir input;
  const std::string file = input / "ZRK_1_A-0.txt";
  write_file(file, data_file(1, 3000));
  TempDir reference;
  const Outcome want = run_in(reference.path(), names_of("ZRK_1_A-0_"), [&] {
    return zrk_tm_temp::parse_data_file(file, {.limits = kUnlimited});
  });
  TempDir out;
  // The job is to run in a directory that is removed once the process has entered it, so a file
  // created there under a relative name would fail. The input and the output directory are given
  // by their full paths and stay reachable.
  const auto gone = input.path() / "gone";
  std::filesystem::create_directory(gone);
  zrk_tm_temp::Status status;
  {
    InDirectory in(gone);
    std::filesystem::remove(gone);
    // kTiny[1] is the budget with a named spill file. The four CSV names are all that the output
    // directory holds afterwards, so that file is gone again when the job ends. The contents are
    // compared with the run that stayed in memory.
    capture_stdout([&] {
      status = zrk_tm_temp::parse_data_file(
          file, {.output_directory = out.path().string(), .limits = kTiny[1]});
    });
  }
  EXPECT_EQ(status.message(), "");
  EXPECT_EQ(sorted_names(out.path().string()), names_of("ZRK_1_A-0_"));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(read_file(out / names_of("ZRK_1_A-0_")[i]), want.csv[i]) << i;
}

}  // namespace
}  // namespace budget

namespace keep_going {
namespace {

// A tree with bad lines and files that cannot be read among good ones: with
// -k every good reading is written, as from the tree without the bad input.
TEST(KeepGoing, PassesOverBadLinesAndUnreadableFilesAndSaysHowMany) {
  // The tree bad holds the readings of good and more: 150 lines with a bad temperature,
  // alternating with the good ones, and two files that cannot be read to their end. Those two
  // begin with or contain readings for T3 and T4 which must not appear, so a series with rows from
  // them would differ from the one of the good tree.
  TempDir bad;
  TempDir good;
  std::string lines;
  for (int i = 0; i < 150; ++i) {
    lines += sensor_line(1, std::to_string(i), test_support::clock_time(i % 50));
    lines += sensor_line(2, std::to_string(i) + "x", "00:00:01");  // bad temperature
  }
  write_file(bad / "ZRK_1_A-1.txt", lines);
  std::string good_lines;
  for (int i = 0; i < 150; ++i)
    good_lines += sensor_line(1, std::to_string(i), test_support::clock_time(i % 50));
  write_file(good / "ZRK_1_A-1.txt", good_lines);
  // Unreadable: not UTF-8 after a good line, and cut-off gzip data.
  write_file(bad / "ZRK_2_A-1.txt", sensor_line(3, "1", "00:00:01") + "\xff\n");
  const std::string packed = test_support::gzip_of(sensor_line(4, "2", "00:00:02"));
  // Half of the compressed bytes are cut away, so unpacking runs out of data before the stream is
  // complete. This counts as a file that cannot be read, just like the one with bytes that are no
  // UTF-8.
  write_file(bad / "ZRK_3_A-1.txt.gz", packed.substr(0, packed.size() / 2));
  for (TempDir* tree : {&bad, &good})
    write_file(*tree / "ZRK_4_A-1.txt", sensor_line(3, "7", "00:00:07"));

  TempDir want_dir;
  const auto want = run_varnok({"-z", "-d", good.path().string()},
                               {.working_directory = want_dir.path().string()});
  ASSERT_EQ(want.exit_status, 0) << want.out;
  // With -q the count is said only when something was passed over.
  const auto quiet = run_varnok({"-q", "-k", "-z", "-d", good.path().string()},
                                {.working_directory = want_dir.path().string()});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out, "");
  TempDir work;
  const auto got = run_varnok({"-k", "-z", "-d", bad.path().string()},
                              {.working_directory = work.path().string()});
  EXPECT_EQ(got.exit_status, 3) << got.out;
  for (const char* name : {"ZRK_data_T1ZRK.csv", "ZRK_data_T2ZRK.csv",
                           "ZRK_data_T3ZRK.csv", "ZRK_data_T4ZRK.csv"}) {
    EXPECT_EQ(read_file(work / name), read_file(want_dir / name)) << name;
  }
  // The first hundred reports, then only the count, after the last CSV.
  std::vector<std::string> out;
  std::istringstream stream(got.out);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  // The lines are the one naming the directory, the first hundred reports, four saved files and
  // the closing count. The reports beyond the hundred are left out, but the count still has all
  // 150 bad lines and both files.
  ASSERT_EQ(out.size(), 1u + 100u + 4u + 1u);
  EXPECT_EQ(out[1], "Error parsing file " + bad / "ZRK_1_A-1.txt" +
                        " (string: 1). Temperature string can not convert to float: "
                        "invalid float literal");
  EXPECT_EQ(out.back(), "passed over: bad lines 150, unreadable files 2");

  // Nothing passed over: status 0, and the count says so.
  const auto clean = run_varnok({"-k", "-d", good.path().string()},
                                {.working_directory = work.path().string()});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_TRUE(clean.out.ends_with("passed over: bad lines 0, unreadable files 0\n"));
  // One file: its bad lines are passed over, but a file that cannot be
  // read is the job's end, as without -k.
  const auto one = run_varnok({"-k", "-f", bad / "ZRK_1_A-1.txt"},
                              {.working_directory = work.path().string()});
  EXPECT_EQ(one.exit_status, 3);
  const auto unreadable = run_varnok({"-k", "-f", bad / "ZRK_2_A-1.txt"},
                                     {.working_directory = work.path().string()});
  EXPECT_EQ(unreadable.exit_status, 1);
  EXPECT_TRUE(unreadable.out.ends_with("stream did not contain valid UTF-8\n"));
}

// Under -k a file that cannot be read counts as one unreadable file, and
// none of its lines counts, wherever its fault lies and whatever its form.
TEST(KeepGoing, AnUnreadableFileCountsNoneOfItsLines) {
  TempDir good;
  const std::string good_lines =
      sensor_line(1, "1", "00:00:01") + sensor_line(2, "2", "00:00:02");
  write_file(good / "ZRK_0_A-1.txt", good_lines);
  TempDir bad;
  write_file(bad / "ZRK_0_A-1.txt", good_lines);
  const std::string bad_line = sensor_line(1, "x", "00:00:03");
  // Bad lines and good readings in turn, until the text has 600 KiB. By then many lines have been
  // taken in before the fault at the end shows, and all of their effects have to be undone.
  std::string long_file;
  while (long_file.size() < (std::size_t{600} << 10))
    long_file += bad_line + sensor_line(3, "3", "00:00:04");
  struct Case {
    const char* name = "";
    std::string content = {};
  };
  // Four places for the fault: after one bad line, after a long text, inside compressed data, and
  // in a last line that has no line break. In each the bad lines before it must not be counted,
  // since the whole file counts once as unreadable.
  const Case cases[] = {
      {.name = "ZRK_1_A-1.txt", .content = bad_line + "\xff\n"},
      {.name = "ZRK_2_A-1.txt", .content = long_file + "\xff\n"},  // past the first read
      {.name = "ZRK_3_A-1.txt.gz", .content = test_support::gzip_of(bad_line + "\xff\n")},
      {.name = "ZRK_4_A-1.txt", .content = bad_line + "T1MBH 1 C OK 01.01.2025 0\xff"},
  };
  std::string reports;
  for (const Case& c : cases) {
    write_file(bad / c.name, c.content);
    reports +=
        "Error reading file " + bad / c.name + ": stream did not contain valid UTF-8\n";
  }
  TempDir work;
  const auto got =
      run_varnok({"-q", "-k", "-z", "-d", bad.path().string(), "--summary", "bad.json"},
                 {.working_directory = work.path().string()});
  EXPECT_EQ(got.exit_status, 3);
  // The reports come in the walk's order.
  const auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sorted_lines(got.out),
            sorted_lines(reports + "passed over: bad lines 0, unreadable files 4\n"));
  const auto want =
      run_varnok({"-q", "-k", "-d", good.path().string(), "--summary", "good.json"},
                 {.working_directory = work.path().string()});
  ASSERT_EQ(want.exit_status, 0);
  // What was read and kept is that of the good file alone.
  const auto counts = [](const std::string& json) {
    const std::size_t from = json.find("\"files\":");
    return json.substr(from, json.find(",\"series\"") - from);
  };
  EXPECT_EQ(counts(read_file(work / "bad.json")), counts(read_file(work / "good.json")));
  EXPECT_EQ(
      counts(read_file(work / "good.json")),
      "\"files\":1,\"bytes\":" + std::to_string(good_lines.size()) + ",\"lines\":2");

  // The readings it sent to disk before its fault were held there all the
  // same: the disk the job took is the most it held at once.
  const auto kept_on_disk = [&](const std::string& tree) -> std::uint64_t {
    const std::string json = work / "spill.json";
    test_support::InDirectory in(work.path());
    const zrk_tm_temp::JobOptions options{
        .quiet = true,
        .passed_over = nullptr,
        .limits = zrk_tm_temp::StoreLimits{.memory_budget = 64 << 10},
        .summary_file = json};
    zrk_tm_temp::PassedOver passed;
    zrk_tm_temp::JobOptions keep_going = options;
    keep_going.passed_over = &passed;
    zrk_tm_temp::Status status;
    test_support::capture_stdout(
        [&] { status = zrk_tm_temp::parse_data_dir(tree, keep_going); });
    EXPECT_EQ(status.message(), "");
    const std::string text = read_file(json);
    const std::string key = "\"bytes_kept_on_disk\":";
    return std::stoull(text.substr(text.find(key) + key.size()));
  };
  std::filesystem::remove(bad / "ZRK_1_A-1.txt");
  std::filesystem::remove(bad / "ZRK_3_A-1.txt.gz");
  std::filesystem::remove(bad / "ZRK_4_A-1.txt");
  const std::uint64_t good_only = kept_on_disk(good.path().string());
  const std::uint64_t with_bad = kept_on_disk(bad.path().string());
  // The two trees now differ just by the long file, whose readings are all dropped in the end. A
  // larger number for the bad tree therefore shows that space taken for dropped readings is
  // counted too.
  EXPECT_GT(with_bad, good_only);
  // Each reading of the long file, 16 bytes, went there once at most.
  EXPECT_LE(with_bad, good_only + 16 * (long_file.size() / bad_line.size()));
}

}  // namespace
}  // namespace keep_going

namespace summary {
namespace {

// The summary agrees with the CSV files it sums up.
// Of a zero and a negative zero, which compare equal, the first read is the
// lowest and the highest, however many readings a step the figures take.
TEST(Summary, KeepsTheFirstOfEqualExtremes) {
  TempDir work;
  // Three readings for the first sensor and four for the second, all in one second, so the order
  // read decides which is first. T1 begins with -0 and T2 with 0, and the expected figures follow:
  // -0 twice for T1, 0 twice for T2.
  std::string data;
  for (const char* temp : {"-0", "0", "-0.0"}) data += sensor_line(1, temp, "00:00:01");
  for (const char* temp : {"0", "-0", "0.0", "-0"})
    data += sensor_line(2, temp, "00:00:01");
  write_file(work / "ZRK_1_A-1.txt", data);
  const auto r = run_varnok({"-q", "-f", "ZRK_1_A-1.txt", "--summary", "-"},
                            {.working_directory = work.path().string()});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\"T1ZRK\":{\"readings\":3,\"first\":\"2025-01-01T00:00:01\","
                       "\"last\":\"2025-01-01T00:00:01\",\"lowest\":-0,\"highest\":-0}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"lowest\":0,\"highest\":0},\"T3ZRK\""), std::string::npos)
      << r.out;
}

// "-" and the process's own descriptors are written through, where the
// shell put them, for every output: appended after ">>", into a pipe.
TEST(Targets, StandardOutputAndDescriptorsAreWrittenThroughNeverReplaced) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  const RunOptions in_work{.working_directory = work.path().string()};
  // The table of kData by second and sensor, without a line break at its end. The runs below must
  // deliver exactly this text on standard output, with the progress lines moved to standard error.
  // The target is named in the message just as it was given.
  const std::string table =
      "timestamp;sensor;temperature\n01.01.2025 00:00:05.500;T1ZRK;21.5\n"
      "01.01.2025 00:00:10.125;T1ZRK;21.53\n01.01.2025 00:00:10.125;T2ZRK;19.8\n"
      "01.01.2025 00:00:10.125;T3ZRK;-3.5";
  for (const char* target : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(target);
    const auto r = run_varnok({"-f", "ZRK_1_A-1.txt", "--table", target}, in_work);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, table);
    EXPECT_TRUE(r.err.ends_with("save table to file " + std::string(target) + "\n"))
        << r.err;
    EXPECT_FALSE(file_exists(work / "-"));
  }
  const auto chart = run_varnok({"-q", "-f", "ZRK_1_A-1.txt", "--plot", "-"}, in_work);
  EXPECT_EQ(chart.exit_status, 0);
  EXPECT_TRUE(chart.out.starts_with("<?xml")) << chart.out.substr(0, 40);
  // Appended to what the file held, its name and inode kept.
  write_file(work / "log", "before\n");
  struct stat old {};
  ASSERT_EQ(::stat((work / "log").c_str(), &old), 0);
  // A shell does the redirection, since the append mode of >> is what is tested and run_varnok
  // collects the output in its own way. The limit of 60 seconds ends a program that hangs.
  const std::string command = "cd '" + work.path().string() + "' && timeout 60 '" +
                              test_support::varnok_path() +
                              "' -q -f ZRK_1_A-1.txt --summary /dev/stdout >> log";
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct stat now {};
  ASSERT_EQ(::stat((work / "log").c_str(), &now), 0);
  // The same inode number shows that the log was written into and not exchanged for a new file,
  // which would also have lost the line "before" at its beginning.
  EXPECT_EQ(now.st_ino, old.st_ino);
  const std::string log = read_file(work / "log");
  EXPECT_TRUE(log.starts_with("before\n{\"version\":")) << log;
  // A terminal is no file an output could destroy: standard input typed
  // at it and a summary written onto it are not "the same file".
  const auto typed = run_varnok({"-q", "-f", "-", "--summary", "/dev/stderr"},
                                {.working_directory = work.path().string(),
                                 .stdout_terminal = true,
                                 .stderr_terminal = true,
                                 .stdin_terminal = true,
                                 .stdin_bytes = sensor_line(1, "1", "00:00:01")});
  EXPECT_EQ(typed.exit_status, 0) << typed.out;
  EXPECT_NE(typed.out.find("{\"version\":"), std::string::npos) << typed.out;
  // A socket at a target's name gets the output through a connection.
  const std::string socket_path = work / "s.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  // The socket has to listen before the program starts. Its connection then waits in the queue
  // while the program writes and ends, and is accepted afterwards. This works without a second
  // thread as the table is small enough to wait in the socket's buffer.
  ASSERT_EQ(::listen(listener, 1), 0);
  const auto onto_socket =
      run_varnok({"-q", "-f", "ZRK_1_A-1.txt", "--table", "s.sock"}, in_work);
  EXPECT_EQ(onto_socket.exit_status, 0) << onto_socket.out;
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string received(4096, '\0');
  // The program has ended by now, so its bytes are there already and MSG_DONTWAIT keeps a failure
  // from blocking the test. An error returns -1, which is turned into a length of 0 and so into an
  // empty text that does not match the table.
  const ssize_t got = ::recv(peer, received.data(), received.size(), MSG_DONTWAIT);
  EXPECT_EQ(received.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            table);
  ::close(peer);
  ::close(listener);
  // Two outputs on standard output could not be told apart.
  const auto both = run_varnok(
      {"-f", "ZRK_1_A-1.txt", "--table", "-", "--summary", "/dev/stdout"}, in_work);
  // Status 2 sets the contradiction in the options apart from status 1, with which a job that
  // failed ends.
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_TRUE(
      both.err.starts_with("varnok: '--table -' and '--summary /dev/stdout' cannot "
                           "both write to standard output\n"))
      << both.err;
}

// The table, the chart and the summary are checked before anything is
// read or written: a name that cannot take an output, or one that is an
// input or another output, leaves the old CSV files as they were.
TEST(Targets, EveryTargetIsCheckedBeforeAnythingIsRead) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  write_file(work / "ZRK_1_A-1_T1ZRK.csv", "old");
  write_file(work / "t.csv", "old table");
  // Two names for one file: a table and a summary sent to them would overwrite each other.
  // Comparing the names would not show it, so the test demands that the files themselves are
  // compared.
  std::filesystem::create_hard_link(work / "t.csv", work / "s.json");
  std::filesystem::create_directory(work / "dir");
  const std::string long_name(256, 'n');
  // The last cases need more than a comparison of spellings. ./ZRK_1_A-1_T1ZRK.csv is one of the
  // job's own CSV files written differently, and new.svg and dir/../new.svg meet in a file that
  // does not exist yet. The long name has 256 characters before its ending, one more than Linux
  // allows for a whole name.
  const struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--table", ""},
       "Error writing data to csv file : No such file or directory (os error 2)"},
      {{"--table", "dir"},
       "Error writing data to csv file dir: Is a directory (os error 21)"},
      {{"--plot", "dir/" + long_name + ".svg"},
       "Error writing plot file dir/" + long_name +
           ".svg: File name too long (os error 36)"},
      {{"--table", "ZRK_1_A-1.txt"},
       "Error writing data to csv file ZRK_1_A-1.txt: is the same file as the input "
       "ZRK_1_A-1.txt"},
      {{"--table", "t.csv", "--summary", "s.json"},
       "Error writing summary file s.json: is the same file as the output t.csv"},
      {{"--summary", "./ZRK_1_A-1_T1ZRK.csv"},
       "Error writing summary file ./ZRK_1_A-1_T1ZRK.csv: is the same file as the output "
       "ZRK_1_A-1_T1ZRK.csv"},
      {{"--table", "new.svg", "--plot", "dir/../new.svg"},
       "Error writing plot file dir/../new.svg: is the same file as the output new.svg"},
  };
  // The cases share one directory. Each must leave the old files as they were, and that is also
  // what lets the next case start from the same state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-f", "ZRK_1_A-1.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), "old");
    EXPECT_FALSE(file_exists(work / "ZRK_1_A-1_T2ZRK.csv"));
    EXPECT_EQ(read_file(work / "t.csv"), "old table");
  }
}

TEST(Summary, SaysWhatWasReadAndWhatEachSeriesHolds) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  // Six lines, the last without a line break but counted all the same. The temperature 1e39 is
  // beyond the range of a float and is read as infinity, so T1ZRK's highest value is null in the
  // summary. Its readings are not in time order, and first and last must follow the sorted series.
  write_file(
      file, "U28V 1 V OK 01.01.2025 00:00:00\n" + sensor_line(1, "21.5", "00:00:03.125") +
                sensor_line(1, "-3.25", "00:00:01") + sensor_line(3, "nan", "00:00:02") +
                sensor_line(3, "7", "00:00:04") + "T1MBH 1e39 C OK 02.01.2025 00:00:00");
  const auto r =
      run_varnok({"-f", file, "--sensors=T1MBH,T3MBH", "--summary", "sum.json"},
                 {.working_directory = work.path().string()});
  ASSERT_EQ(r.exit_status, 0) << r.out;
  const std::string json = read_file(work / "sum.json");
  // A sensor goes by either of its names.
  const auto by_output_names =
      run_varnok({"-f", file, "--sensors=T3ZRK,T1ZRK", "--summary", "by_output.json"},
                 {.working_directory = work.path().string()});
  ASSERT_EQ(by_output_names.exit_status, 0) << by_output_names.out;
  const std::string other = read_file(work / "by_output.json");
  // Makes the two summaries comparable. It drops the end from the running time on and puts the
  // first run's file name in place of the second's, the one option that is meant to differ. The
  // sensors need no such help: T3ZRK,T1ZRK must come out as T1MBH and T3MBH in the summary, in the
  // sensors' own order.
  const auto without_time = [](const std::string& text) {
    return text.substr(0, text.find("\"wall_seconds\""))
        .replace(text.find("by_output.json"), std::string_view("by_output.json").size(),
                 "sum.json");
  };
  EXPECT_EQ(without_time(other), json.substr(0, json.find("\"wall_seconds\"")));
  EXPECT_TRUE(json.starts_with("{\"version\":\"")) << json;
  EXPECT_TRUE(json.ends_with("}\n")) << json;
  EXPECT_NE(
      json.find(
          "\"options\":{\"filename\":" + zrk_tm_temp::json_string(file) +
          ",\"directory\":null,\"output_directory\":null,\"show\":false,"
          "\"sensors\":[\"T1MBH\",\"T3MBH\"],\"from\":null,\"to\":null,"
          "\"order\":\"second\",\"iso_8601\":false,\"timestamps\":null,\"delimiter\":"
          "null,"
          "\"decimal_comma\":false,\"every\":null,"
          "\"decompress\":false,"
          "\"keep_going\":false,\"quiet\":false,\"table\":null,\"wide\":null,\"summary\":"
          "\"sum.json\","
          "\"plot\":null},"),
      std::string::npos)
      << json;
  // A key for every option of the help but help and version, in its order.
  const auto help = run_varnok({"--help"}, {});
  std::string keys;
  // Collects the options from the help text. Each begins after two blanks, and its name runs to
  // the next blank or line end. A short form such as -f with its comma has three characters, and
  // its long form starts four characters after its dash. -s has no long form and goes by show.
  // Replacing the dashes turns the leading two into underscores as well, and these are cut off
  // when the key is made.
  for (std::size_t at = 0; (at = help.out.find("  -", at)) != std::string::npos; ++at) {
    std::string name =
        help.out.substr(at + 2, help.out.find_first_of(" \n", at + 2) - at - 2);
    if (name.size() == 3 && name.back() == ',') {  // "-f, --filename"
      const std::size_t long_at = at + 2 + 4;
      name = help.out.substr(long_at, help.out.find_first_of(" \n", long_at) - long_at);
    }
    if (name == "--help" || name == "--version") continue;
    if (name == "-s") name = "--show";
    std::replace(name.begin(), name.end(), '-', '_');
    keys += "\"" + name.substr(2) + "\":";
  }
  // The keys of the options object: the texts in quotes followed by ':'.
  std::string json_keys;
  // The 11 characters skipped are the key with its quotes, the colon and the opening brace, which
  // leaves the inside of the options object.
  const std::string options =
      json.substr(json.find("\"options\":{") + 11,
                  json.find("},\"files\"") - json.find("\"options\":{") - 11);
  // Goes from one quoted text to the next and keeps those with a colon behind them, which are the
  // keys; texts followed by a comma or a bracket are values. An option added to the help but not
  // to the summary, or in another place, makes the two lists differ.
  for (std::size_t open = 0; (open = options.find('"', open)) != std::string::npos;) {
    const std::size_t close = options.find('"', open + 1);
    if (options[close + 1] == ':') json_keys += options.substr(open, close - open + 2);
    open = close + 1;
  }
  EXPECT_EQ(json_keys, keys);
  EXPECT_NE(json.find("\"files\":1,\"bytes\":" +
                      std::to_string(std::filesystem::file_size(file)) + ",\"lines\":6,"),
            std::string::npos)
      << json;
  // Infinity is no JSON number; NaN counts as a reading but not as a value.
  EXPECT_NE(
      json.find("\"series\":{\"T1ZRK\":{\"readings\":3,\"first\":"
                "\"2025-01-01T00:00:01\",\"last\":\"2025-01-02T00:00:00\","
                "\"lowest\":-3.25,\"highest\":null},\"T3ZRK\":{\"readings\":2,"
                "\"first\":\"2025-01-01T00:00:02\",\"last\":\"2025-01-01T00:00:04\","
                "\"lowest\":7,\"highest\":7}},\"bytes_kept_on_disk\":0,"
                "\"exit_status\":0,\"error\":null,\"wall_seconds\":"),
      std::string::npos)
      << json;
  const std::string t1 = read_file(work / "ZRK_1_A-1_T1ZRK.csv");
  // Three line breaks separate four lines, as the last row has none after it.
  EXPECT_EQ(std::count(t1.begin(), t1.end(), '\n'), 3);  // the header and three readings
  // To standard output, which then holds the summary alone: every other
  // line of the job goes to standard error. The summary cannot be an input.
  const auto out = run_varnok({"-k", "-f", file, "--summary", "-"},
                              {.working_directory = work.path().string()});
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_TRUE(out.out.starts_with("{\"version\":") && out.out.ends_with("}\n"))
      << out.out;
  EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 1) << out.out;
  EXPECT_NE(out.out.find("\"passed_over\":{\"bad_lines\":0,\"unreadable_files\":0}"),
            std::string::npos);
  EXPECT_EQ(out.err,
            "save csv data to file ZRK_1_A-1_T1ZRK.csv\nsave csv data to file "
            "ZRK_1_A-1_T2ZRK.csv\nsave csv data to file ZRK_1_A-1_T3ZRK.csv\nsave csv "
            "data to file ZRK_1_A-1_T4ZRK.csv\npassed over: bad lines 0, unreadable "
            "files 0\n");
  // A summary lost on a full or closed standard output is a failure,
  // whatever was passed over: the error on standard error, status 1, not 3.
  write_file(work / "ZRK_2_A-1.txt", sensor_line(1, "bad", "00:00:01"));
  // The bad temperature under -k would give status 3. The lost summary outweighs it and gives 1,
  // once with standard output on a full device and once with it closed, and the message tells the
  // two apart.
  for (const bool full : {true, false}) {
    const auto lost = run_varnok({"-q", "-k", "-f", "ZRK_2_A-1.txt", "--summary", "-"},
                                 {.working_directory = work.path().string(),
                                  .close_stdout = !full,
                                  .stdout_full = full});
    EXPECT_EQ(lost.exit_status, 1);
    EXPECT_TRUE(lost.err.ends_with(
        full ? "Error writing summary file -: No space left on device (os error 28)\n"
             : "Error writing summary file -: Bad file descriptor (os error 9)\n"))
        << lost.err;
  }
  const auto onto_input = run_varnok({"-f", file, "--summary", file},
                                     {.working_directory = work.path().string()});
  EXPECT_EQ(onto_input.exit_status, 1);
  EXPECT_TRUE(onto_input.out.ends_with("Error writing summary file " + file +
                                       ": is the same file as the input " + file + "\n"))
      << onto_input.out;
  // A failed job writes its summary too: what was counted before the
  // failure, its message and status; the message itself on standard error.
  // Where the summary's own place fails, there is none.
  std::filesystem::create_directory(work / "tree");
  write_file(work / "tree/ZRK_1_A-1.txt", sensor_line(1, "1", "00:00:01"));
  write_file(work / "tree/ZRK_2_A-1.txt", "T1MBH 1 C OK 01.01.2025 25:00:00\n");
  // Standard output has the summary alone, so the error appears on standard error. The text there,
  // without its final line break and put into JSON form, must be the one in the summary. The
  // series object is empty, because the job failed before the series were complete.
  const auto failed =
      run_varnok({"-q", "-d", "tree", "--summary", "-", "--table", "t.csv"},
                 {.working_directory = work.path().string()});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_TRUE(failed.err.starts_with("Error parsing file tree/")) << failed.err;
  EXPECT_NE(failed.out.find(
                "\"exit_status\":1,\"error\":" +
                zrk_tm_temp::json_string(failed.err.substr(0, failed.err.size() - 1))),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("\"series\":{}"), std::string::npos) << failed.out;
  EXPECT_EQ(std::count(failed.out.begin(), failed.out.end(), '\n'), 1);
  const std::string input = read_file(file);
  // The table's target is a directory and the summary's is the input. The table's error is the one
  // reported, and the summary of the failed job is not written over the input either, as its bytes
  // afterwards show.
  const auto no_place = run_varnok({"-f", file, "--table", "tree", "--summary", file},
                                   {.working_directory = work.path().string()});
  EXPECT_EQ(no_place.out,
            "Error writing data to csv file tree: Is a directory (os error 21)\n");
  EXPECT_EQ(read_file(file), input);
}

}  // namespace
}  // namespace summary

namespace instant_order {
namespace {

// --order=instant: within a second by the fraction, a leap second after
// second 59, readings of one instant in the order read; the default keeps
// the order read within each second.
TEST(InstantOrder, OrdersEachSecondByItsFraction) {
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  write_file(file, sensor_line(1, "1", "23:59:59.5", "31.12.2016") +
                       sensor_line(1, "2", "23:59:60.25", "31.12.2016") +
                       sensor_line(1, "3", "23:59:59.25", "31.12.2016") +
                       sensor_line(1, "4", "23:59:59", "31.12.2016") +
                       sensor_line(1, "5", "23:59:59.250", "31.12.2016") +
                       sensor_line(1, "6", "23:59:58.9", "31.12.2016") +
                       sensor_line(1, "7", "0:0:0", "1.1.2017"));
  for (const bool iso : {false, true}) {
    std::vector<std::string> args = {"-q", "-f", file, "--order=instant"};
    if (iso) args.emplace_back("--iso-8601");
    ASSERT_EQ(run_varnok(args, {.working_directory = work.path().string()}).exit_status,
              0);
    std::string temps;
    std::istringstream csv(read_file(work / "ZRK_1_A-1_T1ZRK.csv"));
    std::string line;
    std::getline(csv, line);  // the header
    while (std::getline(csv, line)) temps += line.substr(line.rfind(';') + 1);
    EXPECT_EQ(temps, "6435127") << iso;
  }
  ASSERT_EQ(run_varnok({"-q", "-f", file}, {.working_directory = work.path().string()})
                .exit_status,
            0);
  std::string temps;
  std::istringstream csv(read_file(work / "ZRK_1_A-1_T1ZRK.csv"));
  std::string line;
  std::getline(csv, line);
  while (std::getline(csv, line)) temps += line.substr(line.rfind(';') + 1);
  EXPECT_EQ(temps, "6123457");
}

}  // namespace
}  // namespace instant_order

namespace plot {
namespace {

// --plot draws the series after the CSV files, in the format of its ending,
// under the rules of the outputs.
TEST(Plot, DrawsTheSeriesAfterTheCsvFilesUnderTheirRules) {
  // Draws a chart for each kind of job and then tries to draw over files that are in use. The
  // first run also leaves the CSV files that a later check relies on, so it cannot be moved behind
  // it.
  TempDir work;
  const std::string file = work / "ZRK_1_A-1.txt";
  write_file(file, kData);
  const auto svg = run_varnok({"-f", file, "--plot", "chart.svg"},
                              {.working_directory = work.path().string()});
  ASSERT_EQ(svg.exit_status, 0) << svg.out;
  EXPECT_TRUE(
      svg.out.ends_with("save csv data to file ZRK_1_A-1_T4ZRK.csv\n"
                        "save plot to file chart.svg\n"))
      << svg.out;
  EXPECT_TRUE(read_file(work / "chart.svg").starts_with("<?xml")) << svg.out;
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), kT1);

  std::filesystem::create_directory(work / "out");
  // The ending is recognised in capitals too, and the file must begin with the eight bytes that
  // mark a PNG image. With -q nothing at all is printed.
  const auto png = run_varnok(
      {"-q", "-d", work.path().string(), "-o", "out", "--plot", "out/chart.PNG"},
      {.working_directory = work.path().string()});
  ASSERT_EQ(png.exit_status, 0) << png.out;
  EXPECT_EQ(png.out, "");
  EXPECT_TRUE(read_file(work / "out/chart.PNG").starts_with("\x89PNG\r\n\x1a\n"));

  // Never over an input, nor over another output.
  std::filesystem::create_symlink(file, work / "input.svg");
  const auto onto_input = run_varnok({"-f", file, "--plot", "input.svg"},
                                     {.working_directory = work.path().string()});
  EXPECT_EQ(onto_input.exit_status, 1);
  EXPECT_TRUE(
      onto_input.out.ends_with("Error writing plot file input.svg: is the same "
                               "file as the input " +
                               file + "\n"))
      << onto_input.out;
  EXPECT_EQ(read_file(file), kData);
  // This link leads to the second CSV file, which the same job is going to write. It is refused
  // even though the file holds no input, and the content from the first run is still there.
  std::filesystem::create_symlink("ZRK_1_A-1_T2ZRK.csv", work / "csv.svg");
  const auto onto_csv = run_varnok({"-f", file, "--plot", "csv.svg"},
                                   {.working_directory = work.path().string()});
  EXPECT_EQ(onto_csv.exit_status, 1);
  EXPECT_TRUE(
      onto_csv.out.ends_with("Error writing plot file csv.svg: is the same file "
                             "as the output ZRK_1_A-1_T2ZRK.csv\n"))
      << onto_csv.out;
  EXPECT_EQ(read_file(work / "ZRK_1_A-1_T2ZRK.csv"), kT2);
}

// The title is the name the job was given, of any length: a name of 100 kB
// is cut to what the picture holds without measuring all of it.
TEST(Plot, TitlesTheChartWithANameOfAnyLength) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  std::string directory;
  // Builds a path of 100000 characters that still means the working directory, because ./ leads
  // nowhere else. Linux refuses a path of more than 4096 bytes handed over whole in one call, so
  // success here also needs the search to reach the directory in another way.
  for (int i = 0; i < 50'000; ++i) directory += "./";
  const auto r =
      run_varnok({"-q", "-d", directory, "--plot", "chart.svg"},
                 {.working_directory = work.path().string(), .timeout_seconds = 20});
  // The 20 seconds are the guard on the effort: if fitting the title took time out of proportion
  // to its length, the run would be stopped and this check would fail before the contents are
  // looked at.
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_TRUE(read_file(work / "chart.svg").starts_with("<?xml"));
}

}  // namespace
}  // namespace plot
