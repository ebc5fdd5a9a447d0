// The two conversion jobs, run end to end through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::run_varnok;
using test_support::sensor_line;
using test_support::sorted_names;
using test_support::TempDir;
using test_support::write_file;

const std::string kData =
    "# header\n"
    "U28V 28.12 V OK 01.01.2025 00:00:00.000\n"
    "T1MBH 21.53 C OK 01.01.2025 00:00:10.125\n"
    "T2MBH 19.8 C OK 01.01.2025 00:00:10.125\n"
    "T1MBH 21.5 C OK 01.01.2025 00:00:05.500\n"
    "T3MBH -3.5 C OK 01.01.2025 00:00:10.125\n";

const std::string kT1 =
    "timestamp;T1ZRK\n01.01.2025 00:00:05.500;21.5\n01.01.2025 00:00:10.125;21.53";
const std::string kT2 = "timestamp;T2ZRK\n01.01.2025 00:00:10.125;19.8";
const std::string kT3 = "timestamp;T3ZRK\n01.01.2025 00:00:10.125;-3.5";
const std::string kT4 = "timestamp;T4ZRK";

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

TEST(ParseDataFile, RefusesABaseNameWithoutTxt) {
  for (const std::string name : {"ZRK_010125_A-000.TXT", "data", "a.csv"}) {
    TempDir work;
    write_file(work / name, kData);
    const auto r = run_varnok({"-f", name}, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out,
              "Error naming csv files for " + name + ": file name contains no .txt\n");
    EXPECT_EQ(sorted_names(work.path().string()), std::vector<std::string>{name});
    EXPECT_EQ(read_file(work / name), kData);
  }
  // A reader error comes first.
  TempDir work;
  std::filesystem::create_directory(work / "in");
  const auto r = run_varnok({"-f", "in/"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Error reading file in/: Is a directory (os error 21)\n");
}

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
  const bool root = test_support::running_as_root();
  const auto r =
      run_varnok({"-f", input / "ZRK_1_A-1.txt"},
                 {.working_directory = work.path().string(), .as_nobody = root});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.out,
      "Error writing data to csv file ZRK_1_A-1_T1ZRK.csv: Permission denied (os error "
      "13)\n");
  ::chmod(work.path().c_str(), 0777);
}

TEST(ParseDataFile, GoesOnWhenStandardOutputCannotBeWritten) {
  for (const bool closed : {true, false}) {
    TempDir work;
    write_file(work / "ZRK_1_A-1.txt", kData);
    const auto r = run_varnok({"-f", "ZRK_1_A-1.txt", "-s"},
                              {.working_directory = work.path().string(),
                               .close_stdout = closed,
                               .stdout_broken_pipe = !closed});
    EXPECT_EQ(r.exit_status, 0) << "signal " << r.signal;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T1ZRK.csv"), kT1);
    EXPECT_EQ(read_file(work / "ZRK_1_A-1_T4ZRK.csv"), kT4);
  }
}

// --- directory job ---------------------------------------------------------

TEST(ParseDataDir, MergesEveryDataFileOfTheTree) {
  TempDir work;
  TempDir tree;
  std::filesystem::create_directories(tree / "sd/2025/01");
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

TEST(ParseDataDir, EqualTimesFromTwoFilesKeepTheWalkOrderAndLinksReadTwice) {
  TempDir work;
  TempDir tree;
  write_file(tree / "ZRK_1_A-1.txt", sensor_line(1, "1", "00:00:01.9"));
  write_file(tree / "ZRK_2_A-1.txt", sensor_line(1, "2", "00:00:01.1"));
  std::filesystem::create_symlink(tree / "ZRK_1_A-1.txt", tree / "ZRK_link_A-1.txt");
  std::filesystem::create_directory(tree / "dir");
  write_file(tree / "dir/ZRK_3_A-1.txt", sensor_line(1, "3", "00:00:01"));
  std::filesystem::create_directory_symlink(tree / "dir", tree / "dirlink");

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
  std::filesystem::create_directory(tree / "ZRK_dir_A-1.txt");
  struct Case {
    std::string start;
    std::string error;
  };
  const std::string not_found =
      "Error searching files for pattern (ZRK_.*_A-.*.txt): files not found in "
      "directory ";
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

TEST(ParseDataDir, AStartPathNamingADataFileConvertsThatFile) {
  TempDir work;
  write_file(work / "ZRK_1_A-1.txt", kData);
  const auto r =
      run_varnok({"-d", "ZRK_1_A-1.txt"}, {.working_directory = work.path().string()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(work / "ZRK_data_T1ZRK.csv"), kT1);
}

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

}  // namespace
