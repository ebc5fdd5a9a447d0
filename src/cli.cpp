// The command line, read by one scan in the manner of GNU tools: each usage
// error gets a sentence naming what was typed, and help and version win or
// lose by their place on the line.
#include "cli.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/console.hpp"
#include "base/file_access.hpp"
#include "base/vocabulary.hpp"
#include "job/job_outputs.hpp"
#include "option_table.hpp"
#include "output/output_file.hpp"
#include "read/decompressor.hpp"
#include "read/file_source.hpp"
#include "text/text_scan.hpp"
#include "version.hpp"

namespace varnok {

namespace {

// Usage lines name the program as it was called, unless that name is
// unusable as text.
std::string program_name(const char* argv0) {
  const std::string_view last = zrk_tm_temp::base_name(argv0 != nullptr ? argv0 : "");
  if (last.empty() || !zrk_tm_temp::is_valid_utf8(last)) {
    return std::string(kCommandName);
  }
  return std::string(last);
}

bool within_one_edit(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) {
    if (i == a.size()) return true;
    // One changed character, or two neighbours swapped.
    const bool swapped = i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i];
    const std::size_t after = swapped ? i + 2 : i + 1;
    return a.substr(after) == b.substr(after);
  }
  return a.substr(i) == b.substr(i + 1);  // one character more in b
}

// " (did you mean '--filename'?)" for a long name that is a known option
// cut short or mistyped by one character.
std::string suggestion(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name.size() == 1 && name[0] == option.short_name) {
      return " (did you mean " + in_quotes("-" + std::string(name)) + "?)";
    }
    if (option.long_name.empty() || name.empty()) continue;
    if (option.long_name.starts_with(name) || within_one_edit(name, option.long_name)) {
      return " (did you mean " + in_quotes("--" + std::string(option.long_name)) + "?)";
    }
  }
  return "";
}

Scan not_utf8(std::size_t index, std::string_view arg) {
  return fault("argument " + std::to_string(index + 1) +
               " is not valid UTF-8: " + in_quotes(zrk_tm_temp::to_utf8_lossy(arg)));
}

// The index in kOptions of the option with this long name or short letter,
// or kOptions.size().
std::size_t long_option(std::string_view name) {
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    if (!kOptions[k].long_name.empty() && kOptions[k].long_name == name) return k;
  }
  return kOptions.size();
}
std::size_t short_option(char letter) {
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    if (kOptions[k].short_name != 0 && kOptions[k].short_name == letter) return k;
  }
  return kOptions.size();
}

// Taking "-s" or "--directory" as a file name is almost always a typing
// mistake; an attached value ("-f-x", "--filename=-x") still works.
bool looks_like_an_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// One option as typed: which, how it was written, and its value.
struct Occurrence {
  std::size_t index = kOptions.size();
  std::string typed;
  bool value_given = false;    // attached to the argument
  bool value_missing = false;  // "--filename=" with nothing after it
  std::string_view value;
};

// "--name" or "--name=value".
Scan read_long_option(std::string_view arg, Occurrence& option) {
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(2, equals - std::min(equals, std::size_t{2}));
  option.index = long_option(name);
  if (option.index == kOptions.size()) {
    return fault("unknown option " + in_quotes("--" + std::string(name)) +
                 suggestion(name));
  }
  option.typed = "--" + std::string(name);
  option.value_given = equals != std::string_view::npos;
  option.value_missing = option.value_given && equals + 1 == arg.size();
  if (option.value_given) option.value = arg.substr(equals + 1);
  return Scan{};
}

// The letter at `next` of a cluster "-abc", which moves on past it; what
// follows it is its value when it takes one, or an "=" given to a flag.
Scan read_short_option(std::string_view arg, std::size_t& next, Occurrence& option) {
  const char letter = arg[next];
  option.index = short_option(letter);
  if (option.index == kOptions.size()) {
    const bool ascii = static_cast<unsigned char>(letter) < 0x80;
    if (!ascii || arg.size() == 2) return fault("unknown option " + in_quotes(arg));
    return fault("unknown option " + in_quotes(std::string("-") + letter) + " in " +
                 in_quotes(arg));
  }
  option.typed = std::string("-") + letter;
  ++next;
  option.value_given = next < arg.size() &&
                       (!kOptions[option.index].value_name.empty() || arg[next] == '=');
  option.value_missing = false;
  if (option.value_given) option.value = arg.substr(next);
  return Scan{};
}

// Checks the value of `option` against what it takes; a value not attached
// is the next argument, args[i + 1], which `i` then moves to.
Scan settle_value(const std::vector<std::string_view>& args, std::size_t& i,
                  Occurrence& option) {
  const std::string quoted = in_quotes(option.typed);
  if (kOptions[option.index].value_name.empty()) {
    if (option.value_given) return fault("option " + quoted + " takes no value");
    return Scan{};
  }
  if (option.value_missing || (!option.value_given && i + 1 == args.size())) {
    return fault("option " + quoted + " requires a value");
  }
  if (option.value_given) return Scan{};
  if (looks_like_an_option(args[i + 1])) {
    return fault("option " + quoted + " requires a value; " + in_quotes(args[i + 1]) +
                 " is taken for an option");
  }
  ++i;
  if (!zrk_tm_temp::is_valid_utf8(args[i])) return not_utf8(i, args[i]);
  option.value = args[i];
  return Scan{};
}

// What an input named on the command line is, as far as it can be told
// before it is opened: none when it cannot be examined, which its reading
// then reports.
std::optional<zrk_tm_temp::FileIdentity> input_identity(const std::string& path) {
  struct stat info {};
  if (zrk_tm_temp::stat_input(path, info) != 0) return std::nullopt;
  return zrk_tm_temp::identity_of(info);
}

// The outputs the job writes to standard output, as typed: "'--table -'".
std::vector<std::string> outputs_on_standard_output(const zrk_tm_temp::JobOptions& job) {
  std::vector<std::string> outputs;
  for (const zrk_tm_temp::NamedTarget& output : zrk_tm_temp::output_targets(job)) {
    const std::optional<std::string>& target = *output.target;
    if (target && zrk_tm_temp::process_descriptor(*target) == STDOUT_FILENO)
      outputs.push_back("'" + std::string(output.option) + " " + *target + "'");
  }
  return outputs;
}

// An input named twice, by the same text or as the same file under two
// names, would have its readings written twice.
Scan check_inputs(const std::vector<std::string>& files) {
  std::vector<std::optional<zrk_tm_temp::FileIdentity>> identities;
  for (const std::string& file : files) identities.push_back(input_identity(file));
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j] == files[i]) {
        return fault("option '-f' given the same input twice: " + in_quotes(files[i]));
      }
      if (identities[i] && identities[j] == identities[i]) {
        return fault("option '-f' given the same input twice: " + in_quotes(files[j]) +
                     " and " + in_quotes(files[i]) + " are one file");
      }
    }
  }
  return Scan{};
}

// Options sound each by itself that cannot go together: refused before
// anything is read or written, since the job would destroy the old outputs
// or mix two outputs in one stream.
Scan check_together(const Cli& cli) {
  if (Scan s = check_inputs(cli.filenames); s.kind != Scan::Kind::kSound) return s;
  if (cli.job.style.decimal_point == ',' && cli.job.style.delimiter == ',') {
    return fault(
        "'--decimal-comma' and '--delimiter ,' would both put commas between "
        "the fields");
  }
  if (cli.iso_8601 && cli.timestamps_text && *cli.timestamps_text != "iso") {
    return fault("'--iso-8601' and '--timestamps " + *cli.timestamps_text +
                 "' ask for two forms of timestamp");
  }
  const zrk_tm_temp::ReadingFilter& filter = cli.job.filter;
  if (filter.from && filter.to && !(*filter.from < *filter.to)) {
    return fault("'--from' " + in_quotes(*cli.from_text) + " is not before '--to' " +
                 in_quotes(*cli.to_text) + ", so no reading could be kept");
  }
  // Two outputs in one stream could not be told apart.
  std::vector<std::string> on_standard_output = outputs_on_standard_output(cli.job);
  if (cli.job.show) on_standard_output.insert(on_standard_output.begin(), "'-s'");
  if (on_standard_output.size() > 1) {
    return fault(on_standard_output[0] + " and " + on_standard_output[1] +
                 " cannot both write to standard output");
  }
  return Scan{};
}

Scan scan_command_line(const std::vector<std::string_view>& args, Cli& cli) {
  std::vector<bool> seen(kOptions.size());
  bool after_dashes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!zrk_tm_temp::is_valid_utf8(arg)) return not_utf8(i, arg);
    if (after_dashes || !looks_like_an_option(arg)) {
      return fault("unexpected argument " + in_quotes(arg) + " (the command takes none)");
    }
    if (arg == "--") {
      after_dashes = true;
      continue;
    }
    // The options of this argument: one long option, or a cluster of short
    // ones of which the last may take a value.
    const bool is_long = arg.starts_with("--");
    std::size_t next_short = is_long ? arg.size() : 1;
    for (;;) {
      Occurrence option;
      Scan read = is_long ? read_long_option(arg, option)
                          : read_short_option(arg, next_short, option);
      if (read.kind != Scan::Kind::kSound) return read;
      if (Scan s = settle_value(args, i, option); s.kind != Scan::Kind::kSound) return s;
      if (seen[option.index] && !kOptions[option.index].repeatable) {
        return fault("option " + in_quotes(option.typed) + " given more than once");
      }
      seen[option.index] = true;
      const OptionSpec& declared = kOptions[option.index];
      if (Scan taken =
              declared.take != nullptr ? declared.take(option.value, cli) : Scan{};
          taken.kind != Scan::Kind::kSound)
        return taken;
      // A value ends a cluster; so does the end of the argument.
      if (!declared.value_name.empty() || next_short >= arg.size()) break;
    }
  }
  return check_together(cli);
}

int usage_error(const std::string& program, std::string_view message) {
  // What was typed reaches a terminal escaped, as every message does.
  zrk_tm_temp::print_error_line(program + ": " + std::string(message));
  zrk_tm_temp::print_error_line("Usage: " + program + " [OPTIONS]");
  zrk_tm_temp::print_error_line("Run with --help for more information.");
  return kExitUsage;
}

}  // namespace

int checked_exit(int status) {
  const int error = zrk_tm_temp::standard_output_error();
  if (error == 0) return status;
  zrk_tm_temp::print_error_line("varnok: error writing standard output: " +
                                (error == -1 ? std::string("failed to write whole buffer")
                                             : zrk_tm_temp::os_error_text(error)));
  return status == kExitUsage ? status : kExitJobFailed;
}

zrk_tm_temp::Status convert(const Cli& cli) {
  const std::vector<std::string>& files = cli.filenames;
  if (files.empty()) return zrk_tm_temp::parse_data_dir(*cli.directory, cli.job);
  if (files.size() == 1 && files[0] != zrk_tm_temp::kStandardInput)
    return zrk_tm_temp::parse_data_file(files[0], cli.job);
  return zrk_tm_temp::parse_data_files(files, cli.job);
}

namespace {

// Whether a job's message is about the input `file`: the one it could not
// open, read or parse.
bool is_about(std::string_view message, const std::string& file) {
  for (const std::string_view prefix :
       {"Error opening data file ", "Error reading file ", "Error parsing file "}) {
    if (message.starts_with(prefix) && message.substr(prefix.size()).starts_with(file)) {
      const std::string_view rest = message.substr(prefix.size() + file.size());
      if (rest.starts_with(": ") || rest.starts_with(" (")) return true;
    }
  }
  return false;
}

}  // namespace

void print_hints(const Cli& cli, std::string_view message) {
  if (::isatty(STDERR_FILENO) != 1) return;
  for (const std::string& file : cli.filenames) {
    if (file == zrk_tm_temp::kStandardInput || !is_about(message, file)) continue;
    struct stat info {};
    if (zrk_tm_temp::stat_path(file, info, true) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      zrk_tm_temp::print_error_line(
          "varnok: hint: " + file +
          " is a directory; -d converts the data files below it");
      continue;
    }
    if (cli.job.decompress || !S_ISREG(info.st_mode)) continue;
    const zrk_tm_temp::FileDescriptor fd(
        zrk_tm_temp::open_path(file, O_RDONLY | O_CLOEXEC));
    char first[zrk_tm_temp::kMagicLength];
    const ssize_t got = fd.get() < 0 ? -1 : ::read(fd.get(), first, sizeof first);
    if (got <= 0) continue;
    const zrk_tm_temp::Compression kind = zrk_tm_temp::compression_of(
        std::string_view(first, static_cast<std::size_t>(got)));
    if (kind == zrk_tm_temp::Compression::kNone) continue;
    zrk_tm_temp::print_error_line("varnok: hint: " + file + " is " +
                                  std::string(zrk_tm_temp::format_of(kind).name) +
                                  "-compressed; -z reads it decompressed");
  }
}

std::optional<int> parse_cli(int argc, char** argv, Cli& cli) {
  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Cli parsed;
  const Scan scan = scan_command_line(args, parsed);
  switch (scan.kind) {
    case Scan::Kind::kFault:
      return usage_error(program, scan.fault);
    case Scan::Kind::kHelp:
      zrk_tm_temp::write_stdout_line(
          help_text(program, zrk_tm_temp::standard_output_columns()));
      return kExitSuccess;
    case Scan::Kind::kVersion:
      zrk_tm_temp::write_stdout_line(std::string(kCommandName) + ' ' +
                                     std::string(kVersion) + '\n');
      return kExitSuccess;
    case Scan::Kind::kSound:
      break;
  }
  // An output on standard output has it to itself: the job's own lines
  // go to standard error.
  if (!outputs_on_standard_output(parsed.job).empty())
    parsed.job.messages = zrk_tm_temp::MessageStream::kStandardError;
  parsed.job.summary_options = options_json(parsed);
  cli = std::move(parsed);
  return std::nullopt;
}

}  // namespace varnok
