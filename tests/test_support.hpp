// Helpers shared by the tests: scratch directories, files, and running the
// built program.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"
#include "store/series_order.hpp"

namespace test_support {

// A fraction code of one to three digits, the leap second now and then, or
// none; few values, so that many readings of a second tie.
std::uint32_t random_fraction_code(std::mt19937& random);
// What one stable sort in `order` makes of `readings`.
std::vector<zrk_tm_temp::StoredReading> stably_sorted(
    std::vector<zrk_tm_temp::StoredReading> readings, zrk_tm_temp::ReadingOrder order);

// A fresh directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void write_file(const std::string& path, std::string_view content);

// The usual sensor line: "T<sensor>MBH <temp> C OK <date> <time>\n".
std::string sensor_line(int sensor, std::string_view temp,
                        std::string_view time = "00:00:00",
                        std::string_view date = "01.01.2025");
// "00:MM:SS", `second` seconds after midnight (less than an hour).
std::string clock_time(int second);

// The names in a directory, in the order the system lists them (the order
// of the walk), and sorted.
std::vector<std::string> listing_order(const std::string& directory);
std::vector<std::string> sorted_names(const std::string& directory);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

struct RunOptions {
  std::string working_directory = {};
  std::optional<std::string> argv0 = {};  // defaults to the executable's path
  std::optional<long> open_file_limit = {};
  std::optional<long> address_space_limit = {};  // bytes
  std::optional<long> data_limit = {};           // bytes
  std::optional<long> file_size_limit = {};      // bytes
  bool close_stdin = false;
  bool close_stdout = false;
  bool stdout_terminal = false;  // a pseudo-terminal, output bytes unchanged by it
  bool stderr_terminal =
      false;  // standard error on that terminal too, its bytes in `out`
  // Standard input on that terminal too, `stdin_bytes` typed at it and
  // then an end of file (Ctrl-D).
  bool stdin_terminal = false;
  bool stdout_broken_pipe = false;
  bool stdout_full = false;  // /dev/full: every write fails with ENOSPC
  bool as_nobody = false;    // drop root privileges (uid/gid 65534)
  // Set, standard input is a pipe that a process of its own fills with
  // these bytes and closes; unset, it is the test's own.
  std::optional<std::string> stdin_bytes = {};
  // A run that takes longer is killed and reported as timed out, so that a
  // program that hangs fails its test instead of stalling the suite.
  int timeout_seconds = 300;
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// `text` as one gzip member and as one zstd frame.
std::string gzip_of(std::string_view text);
std::string xz_of(std::string_view text);
// xz_of with the dictionary size its header asks for set to the property
// byte `dictionary` (37: 1.5 GiB), the data as it was.
std::string xz_asking_for_dictionary(std::string_view text, unsigned char dictionary);
std::string bzip2_of(std::string_view text);
std::string zstd_of(std::string_view text);

// Runs the built varnok with `args`.
RunResult run_varnok(const std::vector<std::string>& args, const RunOptions& options);
std::string varnok_path();
std::string source_dir();

// Captures what `action` writes to standard output.
template <typename F>
std::string capture_stdout(F&& action) {
  TempDir dir;
  const std::string path = dir / "out";
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDOUT_FILENO);
  ::close(file);
  action();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return read_file(path);
}

// Makes `directory` the working directory until it goes out of scope.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~InDirectory() { std::filesystem::current_path(saved_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// A source of 32-bit draws, so that arithmetic on them stays unsigned.
struct Random {
  explicit Random(unsigned seed) : engine(seed) {}
  unsigned operator()() { return static_cast<unsigned>(engine()); }
  std::mt19937 engine;
};

// A date and a time text as a data line has them, the timestamp they parse
// to, and a temperature.
struct Text {
  std::string date;
  std::string time;
  std::int64_t timestamp = 0;
  float temp = 0;
};

// Date and time texts across what the reader accepts: days and months in
// one or two digits, years of 1 to 4 digits and signed or wide ones, the
// leap second, fractions of 0 to 20 digits.
Text random_text(Random& random);
// `count` random digits.
std::string digits(Random& random, std::size_t count);

// A reading of 05.03.2024 with the time text `time`.
zrk_tm_temp::TMtemp reading(std::string_view time, std::int64_t timestamp,
                            float temp = 1.0f);

// The temperature text of `value`, as the listing and the CSV files write it.
std::string temperature_text(float value);

// True when the process is root and so can drop to an unprivileged user.
bool running_as_root();

}  // namespace test_support
