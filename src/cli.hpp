// The command line: the options, their checks, the help and the version.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "datetime.hpp"

namespace varnok {

// Exit statuses: success, also when help or version was printed; a job that
// failed (its message is the last line on standard output, so a script can
// tell without reading it); a command line that was wrong, or names no job;
// a job that kept going (-k) and wrote its CSV files with input passed over.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPassedOver = 3;

// The parsed command line.
struct Cli {
  std::optional<std::string> filename;
  std::optional<std::string> directory;
  bool show = false;
  bool iso_8601 = false;
  bool decompress = false;
  bool quiet = false;
  bool keep_going = false;
  bool instant_order = false;  // --order=instant
  std::optional<std::string> output_directory;
  unsigned sensors = 0xF;  // bit i for tm_idx[i]
  std::optional<zrk_tm_temp::Instant> from;
  std::optional<zrk_tm_temp::Instant> to;
  std::optional<std::string> from_text;  // as typed
  std::optional<std::string> to_text;
  std::optional<std::string> summary_file;
  std::optional<std::string> plot_file;  // ends in .svg or .png
};

// Reads the command line into `cli`. When the process is to end here (help,
// version, usage error) it prints what is due and returns the exit status.
std::optional<int> parse_cli(int argc, char** argv, Cli& cli);

// The help for a program called `program`, wrapped to `width` columns.
std::string help_text(std::string_view program, std::size_t width);

}  // namespace varnok
