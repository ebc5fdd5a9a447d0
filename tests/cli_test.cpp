// The command line as a user meets it: options, help, version, usage errors
// and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::file_exists;
using test_support::run_varnok;
using test_support::RunOptions;
using test_support::TempDir;
using test_support::write_file;

const std::string kNoJob = "Unexpected command. Type --help for more iformation\n";
const std::string kData = "T1MBH 21.5 C OK 01.01.2025 00:00:01\n";

TEST(Cli, WithoutAJobPrintsTheHint) {
  TempDir work;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-s"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, kNoJob);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, FileWinsOverDirectoryInEitherOrder) {
  TempDir work;
  write_file(work / "a.txt", kData);
  std::filesystem::create_directory(work / "ZRK_x_A-1.txt");  // would fail if searched
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "a.txt", "-d", "."},
        std::vector<std::string>{"--directory", ".", "--filename", "a.txt"},
        std::vector<std::string>{"--directory=.", "--filename=a.txt"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.substr(0, 32), "save csv data to file a_T1ZRK.cs");
    EXPECT_TRUE(file_exists(work / "a_T4ZRK.csv"));
  }
}

TEST(Cli, UsageErrorsGoToStandardErrorWithStatus2) {
  TempDir work;
  write_file(work / "a.txt", kData);
  const std::vector<std::vector<std::string>> cases = {
      {"--show"},
      {"--s"},
      {"-f", "a.txt", "-f", "a.txt"},
      {"-d", ".", "--directory", "."},
      {"-s", "-s", "-f", "a.txt"},
      {"-f"},
      {"-d"},
      {"-f", "-s"},
      {"-f", "--directory", "x"},
      {"-sf", "-d"},
      {"a.txt"},
      {"-f", "a.txt", "extra"},
      {"-x"},
      {"--file", "a.txt"},  // no abbreviations
      {"-f", "a\xFF.txt"},
      {"-f\xC0\xAF"},
      {"--help=x"},
      {"--version=1"},
      {"-s=1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\nUsage: varnok [OPTIONS]\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(work / "a_T1ZRK.csv"));
  }
}

TEST(Cli, AttachedValuesMayBeginWithADash) {
  TempDir work;
  write_file(work / "-x.txt", kData);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f-x.txt"},
        std::vector<std::string>{"--filename=-x.txt"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(file_exists(work / "-x_T1ZRK.csv"));
  }
}

TEST(Cli, HelpAndVersion) {
  const auto help = run_varnok({"--help"}, {});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_varnok({"-h"}, {}).out, help.out);
  const std::string about =
      "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, T4MBH "
      "sensors data from files like ZRK_010125_A-000.txt (see <sd> directory in science "
      "ZRK data) and saves this data in csv-format files\n";
  EXPECT_TRUE(help.out.starts_with(about + "Usage: varnok [OPTIONS]\n")) << help.out;
  // The options in declaration order, each with its texts.
  std::size_t at = 0;
  for (std::string_view piece :
       {"-f,--filename FILE_DATA", "file with accompanying ZRK data",
        "-d,--directory DIRECTORY_DATA", "directory with accompanying ZRK data", "-s",
        "show data in console", "-h,--help", "Print help", "-V,--version",
        "Print version"}) {
    at = help.out.find(piece, at);
    ASSERT_NE(at, std::string::npos) << piece;
  }

  TempDir dir;
  const std::string copy = dir / "other-name";
  std::filesystem::copy_file(test_support::varnok_path(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  for (const char* flag : {"-V", "--version"}) {
    const auto r = run_varnok({flag}, {.argv0 = copy});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "varnok 0.1.0\n");
  }
}

TEST(Cli, UsageLinesNameTheProgramAsCalled) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  const Case cases[] = {
      {"/usr/local/bin/zrk-convert", "zrk-convert"},
      {"", "varnok"},
      {"/opt/\xFF\xFE", "varnok"},
      {"dir/", "varnok"},
  };
  for (const Case& c : cases) {
    const auto help = run_varnok({"--help"}, {.argv0 = c.argv0});
    EXPECT_NE(help.out.find("Usage: " + c.name + " [OPTIONS]\n"), std::string::npos)
        << help.out;
    const auto error = run_varnok({"--bogus"}, {.argv0 = c.argv0});
    EXPECT_NE(error.err.find("Usage: " + c.name + " [OPTIONS]\n"), std::string::npos)
        << error.err;
  }
}

}  // namespace
