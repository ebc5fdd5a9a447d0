// Entry: process set-up, the command line, one job, the exit status.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "base/console.hpp"
#include "cli.hpp"
#include "zrk_tm_temp.hpp"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  zrk_tm_temp::prepare_process();
  varnok::Cli cli;
  if (const auto status = varnok::parse_cli(argc, argv, cli))
    return varnok::checked_exit(*status);
  if (cli.filenames.empty() && !cli.directory) {
    zrk_tm_temp::print_line("Unexpected command. Type --help for more iformation",
                            cli.job.messages);
    return varnok::checked_exit(varnok::kExitUsage);  // the command line was wrong
  }
  zrk_tm_temp::PassedOver passed_over{.messages = cli.job.messages};
  cli.job.passed_over = cli.keep_going ? &passed_over : nullptr;
  // Not while standard input is read from the terminal: it would be drawn
  // into the lines being typed.
  const bool typed = ::isatty(STDIN_FILENO) == 1 &&
                     std::find(cli.filenames.begin(), cli.filenames.end(),
                               zrk_tm_temp::kStandardInput) != cli.filenames.end();
  cli.job.progress = !cli.job.quiet && !typed && ::isatty(STDERR_FILENO) == 1;
  cli.job.started = started;
  zrk_tm_temp::Status result;
  try {
    result = varnok::convert(cli);
  } catch (const std::bad_alloc&) {
    // Readings of a file too large for this machine's memory: a message.
    result = zrk_tm_temp::out_of_memory();
  }
  if (!result.ok()) {
    zrk_tm_temp::print_line(result.message(), cli.job.messages);
    varnok::print_hints(cli, result.message());
    return varnok::checked_exit(varnok::kExitJobFailed);
  }
  const bool passed = passed_over.lines + passed_over.files != 0;
  return varnok::checked_exit(passed ? varnok::kExitPassedOver : varnok::kExitSuccess);
}
