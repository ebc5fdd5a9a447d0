// The options the command line declares, in the order of the help: their
// names, value names and help texts, and what each puts in the summary's
// "options"; the record they fill (Cli); the help made from them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/jobs.hpp"

namespace varnok {

inline constexpr std::string_view kCommandName = "varnok";

// The parsed command line: the job's input, and what the user asked of the
// job and its outputs, filled once by parse_cli and handed to the job whole.
struct Cli {
  // -f as given, in order; "-" is standard input.
  std::vector<std::string> filenames;
  std::optional<std::string> directory;
  // -s (its `show`) and every other option of the job; main adds what the
  // process knows (a terminal for the progress line, when it started).
  zrk_tm_temp::JobOptions job;
  bool keep_going = false;               // -k: main counts what is passed over
  std::optional<std::string> from_text;  // --from as typed
  std::optional<std::string> to_text;
  std::optional<std::string> every_text;       // --every as typed
  bool iso_8601 = false;                       // --iso-8601
  std::optional<std::string> timestamps_text;  // --timestamps as typed
  std::optional<std::string> delimiter_text;   // --delimiter as typed
};

// The outcome of reading a command line, or one option of it: a fault, or
// a request for help or version that comes before any fault, or a sound
// line and its values.
struct Scan {
  enum class Kind { kSound, kFault, kHelp, kVersion };
  Kind kind = Kind::kSound;
  std::string fault;
};
Scan fault(std::string text);
// `text` in single quotes, as messages show what was typed.
std::string in_quotes(std::string_view text);

struct OptionSpec {
  char short_name;              // 0: none
  std::string_view long_name;   // empty: none
  std::string_view value_name;  // empty: a flag
  std::string_view help;
  // What the option does to the command line read so far, with its value
  // (empty for a flag): a fault names what was typed.
  Scan (*take)(std::string_view value, Cli& cli) = nullptr;
  // The option's value in the summary's "options" as JSON, from what the
  // command line holds; none for help and version, which run no job.
  std::string (*summary)(const Cli&) = nullptr;
  bool repeatable = false;  // may be given more than once
};

// Every option, in the order of the help.
extern const std::span<const OptionSpec> kOptions;

// The options of a parsed command line as one JSON object, a key for every
// option of a job in the order of the help: its long name with "_" for
// "-" ("show" for -s), and its value, null when it was not given.
std::string options_json(const Cli& cli);

// The help for a program called `program`, wrapped to `width` columns.
std::string help_text(std::string_view program, std::size_t width);

// Greedy filling of `text` into lines of at most `width` columns, the
// first starting at column `first_column` of its line, the others indented
// to `indent`. A word longer than a line keeps a line of its own.
std::string wrap_words(std::string_view text, std::size_t width, std::size_t first_column,
                       std::size_t indent);

}  // namespace varnok
