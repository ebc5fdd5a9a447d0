// The command line: the options, their checks, the help and the version.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// The parsed command line.
struct Cli {
  std::optional<std::string> filename;
  std::optional<std::string> directory;
  bool show = false;
};

// Reads the command line into `cli`. When the process is to end here (help,
// version, usage error) it prints what is due and returns the exit status.
std::optional<int> parse_cli(int argc, char** argv, Cli& cli);

// The help for a program called `program`, wrapped to `width` columns.
std::string help_text(std::string_view program, std::size_t width);

}  // namespace varnok
