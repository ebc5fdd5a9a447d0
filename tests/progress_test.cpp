// The progress line: its text, and that it shows only on a terminal, is
// erased before anything else is written, and never reaches the files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/progress.hpp"
#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::run_varnok;
using test_support::sensor_line;
using test_support::TempDir;
using zrk_tm_temp::progress_text;
using zrk_tm_temp::ProgressCount;

// The function gets the count, the elapsed seconds and the width as arguments, so no clock or
// terminal is needed here. Totals that are not set drop out of the text, as in the 512 B case.
TEST(ProgressLine, SaysHowMuchOfHowMuchAndHowFast) {
  struct Case {
    ProgressCount count;
    double seconds;
    std::size_t width;
    const char* text;
  };
  // The percentage is cut, not rounded: 360 of 1070 MB is 33.6% and reads 33%. The speed is bytes
  // over seconds, so 360 MB in 0.5 s gives 720 MB/s. At width 20 the text stops after 19
  // characters.
  const std::vector<Case> cases = {
      {{.bytes = 360'000'000, .total_bytes = 1'070'000'000, .readings = 2'280'140},
       0.5,
       200,
       "varnok: 360 MB of 1.07 GB (33%) read, 2,280,140 readings, 720 MB/s"},
      {{.bytes = 512, .readings = 0}, 1, 200, "varnok: 512 B read, 0 readings, 512 B/s"},
      {{.bytes = 45'600'000,
        .total_bytes = 45'600'000,
        .files = 3,
        .total_files = 1200,
        .readings = 999},
       2,
       200,
       "varnok: 45.6 MB of 45.6 MB (100%) read, 3 of 1,200 files, 999 readings, 22.8 "
       "MB/s"},
      // Cut short of the last column, so that it never wraps.
      {{.bytes = 512, .readings = 0}, 1, 20, "varnok: 512 B read,"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_text(c.count, c.seconds, c.width), c.text);
}

// A job fed through a FIFO that pauses past half a second.
struct SlowJob {
  // The FIFO lives in this directory. The destructor's body runs before members are destroyed, so
  // the writer has ended by the time the directory goes.
  TempDir dir;
  pid_t writer = -1;

  explicit SlowJob(const std::string& name) {
    const std::string fifo = dir / name;
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writer = ::fork();
    if (writer == 0) {
      // Opening a FIFO for writing blocks until a reader opens it, so the pauses below are timed
      // from the moment the program under test starts on this input.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      const std::string first = sensor_line(1, "1.5", "00:00:01");
      const std::string second = sensor_line(2, "2.5", "00:00:02");
      // Only this one reading is available during the long pause, which is why a line drawn then
      // says "1 readings".
      if (::write(fd, first.data(), first.size()) < 0) ::_exit(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
      if (::write(fd, second.data(), second.size()) < 0) ::_exit(1);
      // The reader sees the end of its input only when the write end closes, so the job goes on a
      // little after the second line. Leaving with _exit keeps the child from running the test
      // program's own cleanup.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::_exit(0);
    }
  }
  ~SlowJob() {
    int status = 0;
    ::waitpid(writer, &status, 0);
  }
};

// Both output streams are terminals here, and what is drawn on them is found in r.out together, so
// the order of the progress line and the ordinary output can be compared by position.
TEST(ProgressLine, IsDrawnOnATerminalAndErasedBeforeOtherOutput) {
  SlowJob job("ZRK_010125_A-000.txt");
  const auto r = run_varnok({"-f", "ZRK_010125_A-000.txt"},
                            {.working_directory = job.dir.path().string(),
                             .stdout_terminal = true,
                             .stderr_terminal = true,
                             .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, 0);
  const std::size_t drawn = r.out.find("\rvarnok: ");
  // Carriage return followed by the terminal sequence that clears to the end of the line.
  // Searching from the back finds the last erasure, the one that has to come before the ordinary
  // output.
  const std::size_t erased = r.out.rfind("\r\033[K");
  const std::size_t saved = r.out.find("save csv data to file");
  ASSERT_NE(drawn, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" read, 1 readings, ", drawn), std::string::npos) << r.out;
  ASSERT_NE(erased, std::string::npos);
  EXPECT_LT(drawn, erased);
  // The erase sequence is four bytes long, so the first ordinary line must start exactly four
  // bytes after it.
  EXPECT_EQ(erased + 4, saved) << r.out;  // erased right before the first line
  EXPECT_EQ(read_file(job.dir / "ZRK_010125_A-000_T2ZRK.csv"),
            "timestamp;T2ZRK\n01.01.2025 00:00:02;2.5");
}

// The same slow job as above, so there is time enough to draw. Standard output stays a terminal,
// which shows that standard error alone is enough to keep the line away.
TEST(ProgressLine, IsNeverDrawnWhenStandardErrorIsNoTerminal) {
  SlowJob job("ZRK_010125_A-000.txt");
  const auto r = run_varnok({"-f", "ZRK_010125_A-000.txt"},
                            {.working_directory = job.dir.path().string(),
                             .stdout_terminal = true,
                             .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
}

// Standard input counts among the inputs by its own size, not that of a
// file named "-"; typed at the terminal, it gets no progress line to draw
// into what is typed.
TEST(ProgressLine, CountsStandardInputAndStaysOffTheTypedLines) {
  SlowJob job("ZRK_1_A-1.txt");
  // A decoy of five million bytes that bears the name standing for standard input on the command
  // line.
  test_support::write_file(job.dir / "-", std::string(5'000'000, '\n'));
  const auto r = run_varnok({"-f", "-", "-f", "ZRK_1_A-1.txt"},
                            {.working_directory = job.dir.path().string(),
                             .stdout_terminal = true,
                             .stderr_terminal = true,
                             .stdin_bytes = sensor_line(3, "3", "00:00:03"),
                             .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("\rvarnok: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" of 2 files"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" MB of "), std::string::npos) << r.out;

  // A fresh job, since the first one's writer has already sent its lines. Only standard input
  // differs from the run above: it is a terminal too, and that suppresses the line.
  SlowJob typed("ZRK_1_A-1.txt");
  const auto at_terminal = run_varnok({"-f", "-", "-f", "ZRK_1_A-1.txt"},
                                      {.working_directory = typed.dir.path().string(),
                                       .stdout_terminal = true,
                                       .stderr_terminal = true,
                                       .stdin_terminal = true,
                                       .stdin_bytes = sensor_line(3, "3", "00:00:03"),
                                       .timeout_seconds = 60});
  EXPECT_EQ(at_terminal.exit_status, 0) << at_terminal.out;
  EXPECT_EQ(at_terminal.out.find("\rvarnok: "), std::string::npos) << at_terminal.out;
  EXPECT_EQ(read_file(typed.dir / "ZRK_data_T3ZRK.csv"),
            "timestamp;T3ZRK\n01.01.2025 00:00:03;3");
}

}  // namespace
