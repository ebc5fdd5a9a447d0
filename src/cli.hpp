// The command line read: the options checked, usage errors, help and
// version, and the exit status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.hpp"
#include "option_table.hpp"

namespace varnok {

// Exit statuses: success, also when help or version was printed; a job that
// failed (its message is the last line on standard output, so a script can
// tell without reading it); a command line that was wrong, or names no job;
// a job that kept going (-k) and wrote its CSV files with input passed over.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPassedOver = 3;

// `status`, unless standard output failed (a full disk behind it, a broken
// device; not a reader that went away): then that is said on standard
// error, and the status is that of a failed job, which wins over lines
// passed over, as coreutils' close_stdout does.
int checked_exit(int status);

// Reads the command line into `cli`. When the process is to end here (help,
// version, usage error) it prints what is due and returns the exit status.
std::optional<int> parse_cli(int argc, char** argv, Cli& cli);

// Runs the job the command line names: one data file, several or standard
// input, or a tree (-f wins over -d).
zrk_tm_temp::Status convert(const Cli& cli);

// After a job that failed with `message`, on standard error when it is a
// terminal: what the user may have meant by a -f that names a directory
// (-d), or a compressed file read without -z, when the message is about
// that input. Nothing otherwise: scripts see only the job's own message.
void print_hints(const Cli& cli, std::string_view message);

}  // namespace varnok
