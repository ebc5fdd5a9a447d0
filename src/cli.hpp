// The command line: the options, their checks, the help and the version.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "job/jobs.hpp"

namespace varnok {

// Exit statuses: success, also when help or version was printed; a job that
// failed (its message is the last line on standard output, so a script can
// tell without reading it); a command line that was wrong, or names no job;
// a job that kept going (-k) and wrote its CSV files with input passed over.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPassedOver = 3;

// The parsed command line: the job's input, and what the user asked of the
// job and its outputs, filled here once and handed to the job whole.
struct Cli {
  std::optional<std::string> filename;
  std::optional<std::string> directory;
  // -s (its `show`) and every other option of the job; main adds what the
  // process knows (a terminal for the progress line, when it started).
  zrk_tm_temp::JobOptions job;
  bool keep_going = false;               // -k: main counts what is passed over
  std::optional<std::string> from_text;  // --from as typed
  std::optional<std::string> to_text;
};

// `status`, unless standard output failed (a full disk behind it, a broken
// device; not a reader that went away): then that is said on standard
// error, and the status is that of a failed job, which wins over lines
// passed over, as coreutils' close_stdout does.
int checked_exit(int status);

// Reads the command line into `cli`. When the process is to end here (help,
// version, usage error) it prints what is due and returns the exit status.
std::optional<int> parse_cli(int argc, char** argv, Cli& cli);

}  // namespace varnok
