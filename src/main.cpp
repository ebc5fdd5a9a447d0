// Entry: process set-up, the command line, one job, the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <new>
#include <string>
#include <string_view>

#include "cli.hpp"
#include "console.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Standard descriptors that are closed would be handed out to the first
// files opened, and messages would land in them.
void keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
}

// The exit status, unless standard output failed (a full disk behind it,
// a broken device): then that is said on standard error, and the status is
// that of a failed job, as coreutils' close_stdout does.
int checked_exit(int status) {
  const int error = zrk_tm_temp::standard_output_error();
  if (error == 0) return status;
  zrk_tm_temp::print_error_line("varnok: error writing standard output: " +
                                (error == -1 ? std::string("failed to write whole buffer")
                                             : zrk_tm_temp::os_error_text(error)));
  // Lost output is a failure, which wins over lines passed over.
  return status == varnok::kExitUsage ? status : varnok::kExitJobFailed;
}

// The options of the command line as a JSON object, for the summary.
std::string options_json(const varnok::Cli& cli) {
  using zrk_tm_temp::json_string;
  std::string json = "{";
  const auto text = [&](std::string_view name, const std::optional<std::string>& value) {
    json += json_string(name) + ":" +
            (value ? json_string(*value) : std::string("null")) + ",";
  };
  const auto flag = [&](std::string_view name, bool value) {
    json += json_string(name) + ":" + (value ? "true" : "false") + ",";
  };
  text("filename", cli.filename);
  text("directory", cli.directory);
  text("output_directory", cli.output_directory);
  json += "\"sensors\":[";
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if ((cli.sensors & (1u << i)) == 0) continue;
    if (json.back() != '[') json += ',';
    json += json_string(zrk_tm_temp::tm_idx[i]);
  }
  json += "],";
  text("from", cli.from_text);
  text("to", cli.to_text);
  flag("show", cli.show);
  flag("iso_8601", cli.iso_8601);
  flag("decompress", cli.decompress);
  flag("keep_going", cli.keep_going);
  flag("quiet", cli.quiet);
  json +=
      std::string("\"order\":") + (cli.instant_order ? "\"instant\"," : "\"second\",");
  text("plot", cli.plot_file);
  json.back() = '}';
  return json;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  keep_standard_descriptors_open();
  // A reader that went away loses the messages, not the conversion.
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file-size limit a write then fails with EFBIG, which is
  // reported, instead of the signal ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C and kill take the progress line and any temporary file with them.
  zrk_tm_temp::handle_interruptions();

  varnok::Cli cli;
  if (const auto status = varnok::parse_cli(argc, argv, cli))
    return checked_exit(*status);

  if (!cli.filename && !cli.directory) {
    zrk_tm_temp::print_line("Unexpected command. Type --help for more iformation");
    return checked_exit(
        varnok::kExitUsage);  // nothing to do: the command line was wrong, not the data
  }
  zrk_tm_temp::Status result;
  // A summary on standard output has it to itself.
  const auto messages = cli.summary_file == "-"
                            ? zrk_tm_temp::MessageStream::kStandardError
                            : zrk_tm_temp::MessageStream::kStandardOutput;
  zrk_tm_temp::PassedOver passed_over{.messages = messages};
  try {
    const zrk_tm_temp::JobOptions options{
        .show = cli.show,
        .iso_8601 = cli.iso_8601,
        .decompress = cli.decompress,
        .progress = !cli.quiet && ::isatty(STDERR_FILENO) == 1,
        .quiet = cli.quiet,
        .instant_order = cli.instant_order,
        .messages = messages,
        .output_directory = cli.output_directory,
        .filter = {.sensors = cli.sensors, .from = cli.from, .to = cli.to},
        .passed_over = cli.keep_going ? &passed_over : nullptr,
        .summary_file = cli.summary_file,
        .summary_options = options_json(cli),
        .plot_file = cli.plot_file,
        .started = started};
    result = cli.filename ? zrk_tm_temp::parse_data_file(*cli.filename, options)
                          : zrk_tm_temp::parse_data_dir(*cli.directory, options);
  } catch (const std::bad_alloc&) {
    // Readings of a file too large for this machine's memory: a message,
    // not an abort.
    result = zrk_tm_temp::out_of_memory();
  }
  if (!result.ok()) {
    zrk_tm_temp::print_line(result.message(), messages);
    return checked_exit(varnok::kExitJobFailed);
  }
  const bool passed = passed_over.lines + passed_over.files != 0;
  return checked_exit(passed ? varnok::kExitPassedOver : varnok::kExitSuccess);
}
