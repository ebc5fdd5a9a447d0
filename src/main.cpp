// Entry: the command line, the choice of job, the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "zrk_tm_temp.hpp"

namespace {

constexpr std::string_view kCommandName = "varnok";
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kAbout =
    "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, "
    "T4MBH sensors data from files like ZRK_010125_A-000.txt (see <sd> "
    "directory in science ZRK data) and saves this data in csv-format files";

constexpr int kExitSuccess = 0;
constexpr int kExitJobFailed = 1;
constexpr int kExitUsage = 2;

// The parsed command line.
struct Cli {
  std::optional<std::string> filename;
  std::optional<std::string> directory;
  bool show = false;
};

// Usage lines name the program as it was called, unless that name is
// unusable as text.
std::string program_name(const char* argv0) {
  const std::string_view path = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = path.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || !zrk_tm_temp::is_valid_utf8(last)) {
    return std::string(kCommandName);
  }
  return std::string(last);
}

int usage_error(const std::string& program, std::string_view message) {
  std::cerr << message << "\nUsage: " << program
            << " [OPTIONS]\nRun with --help for more information.\n";
  return kExitUsage;
}

// Checks CLI11 leaves to us. Returns the message of the first fault, or
// nothing.
std::optional<std::string> check_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!zrk_tm_temp::is_valid_utf8(argv[i])) {
      return "Argument " + std::to_string(i) +
             " is not valid UTF-8: " + zrk_tm_temp::to_utf8_lossy(argv[i]);
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.starts_with("--help=") || arg.starts_with("--version=")) {
      return std::string(arg.substr(0, arg.find('='))) +
             ": This flag does not take a value";
    }
    // An option whose value is the next argument: "-f", "--filename", or a
    // cluster of short flags ending in f or d, like "-sf".
    const bool long_with_next_value = arg == "--filename" || arg == "--directory";
    const bool short_with_next_value =
        arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' &&
        (arg.back() == 'f' || arg.back() == 'd') &&
        arg.substr(1, arg.size() - 2).find_first_not_of('s') == std::string_view::npos;
    if (!long_with_next_value && !short_with_next_value) continue;
    const bool is_filename =
        long_with_next_value ? arg == "--filename" : arg.back() == 'f';
    const std::string_view value_name = is_filename ? "FILE_DATA" : "DIRECTORY_DATA";
    const std::string_view option = is_filename ? "--filename" : "--directory";
    // Taking "-s" or "--directory" as a file name is almost always a typing
    // mistake; an attached value ("-f-x", "--filename=-x") still works.
    if (i + 1 < argc) {
      const std::string_view next = argv[i + 1];
      if (next.size() > 1 && next[0] == '-') {
        return std::string(option) + ": 1 required " + std::string(value_name) +
               " missing";
      }
    }
    ++i;  // the value
  }
  return std::nullopt;
}

// Standard descriptors that are closed would be handed out to the first
// files opened, and messages would land in them.
void keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
}

// Reads the command line into `cli`. Returns the exit status when the
// process is to end here (help, version, usage error), nothing otherwise.
std::optional<int> parse_cli(int argc, char** argv, Cli& cli) {
  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  if (const auto fault = check_arguments(argc, argv)) {
    return usage_error(program, *fault);
  }
  CLI::App app{std::string(kAbout), program};
  app.set_help_flag();
  std::string filename;
  std::string directory;
  CLI::Option* filename_option =
      app.add_option("-f,--filename", filename, "file with accompanying ZRK data")
          ->type_name("FILE_DATA");
  CLI::Option* directory_option =
      app.add_option("-d,--directory", directory, "directory with accompanying ZRK data")
          ->type_name("DIRECTORY_DATA");
  app.add_flag("-s", cli.show, "show data in console")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.set_help_flag("-h,--help", "Print help");
  app.set_version_flag("-V,--version",
                       std::string(kCommandName) + " " + std::string(kVersion),
                       "Print version");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return app.exit(e);  // help or version, on standard output
    }
    return usage_error(program, e.what());
  }
  if (filename_option->count() > 0) cli.filename = std::move(filename);
  if (directory_option->count() > 0) cli.directory = std::move(directory);
  return std::nullopt;
}

}  // namespace

#ifndef VARNOK_NO_MAIN
int main(int argc, char** argv) {
  keep_standard_descriptors_open();
  // A reader that went away loses the messages, not the conversion.
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file-size limit a write then fails with EFBIG, which is
  // reported, instead of the signal ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);

  Cli cli;
  if (const auto status = parse_cli(argc, argv, cli)) return *status;

  if (!cli.filename && !cli.directory) {
    zrk_tm_temp::print_line("Unexpected command. Type --help for more iformation");
    return kExitUsage;
  }
  zrk_tm_temp::Status result;
  try {
    result = cli.filename ? zrk_tm_temp::parse_data_file(*cli.filename, cli.show)
                          : zrk_tm_temp::parse_data_dir(*cli.directory, cli.show);
  } catch (const std::bad_alloc&) {
    // Readings of a file too large for this machine's memory: a message,
    // not an abort.
    result = zrk_tm_temp::Status::error("Error converting data: out of memory");
  }
  if (!result.ok()) {
    zrk_tm_temp::print_line(result.message());
    return kExitJobFailed;
  }
  return kExitSuccess;
}
#endif
