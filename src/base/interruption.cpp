// The handlers of the signals that end a job. A handler can only reach
// state that outlives every call, so what it undoes is kept in the one
// process-wide record below, written by the job and read by the handler
// alone; it holds no pointer and is never allocated.
#include "base/interruption.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace zrk_tm_temp {

namespace {

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct Undo {
  volatile sig_atomic_t progress_drawn = 0;
  volatile sig_atomic_t temporary_noted = 0;
  char temporary[4096] = {};
};
Undo undo;  // NOLINT: the handler's only way to know what to undo

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void end_by_signal(int signal) {
  if (undo.progress_drawn != 0) {
    static constexpr char kErase[] = "\r\033[K";
    (void)!::write(STDERR_FILENO, kErase, sizeof kErase - 1);
  }
  if (undo.temporary_noted != 0) ::unlink(undo.temporary);
  // Ended by the signal itself, so that a shell sees how the job ended.
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

}  // namespace

void prepare_process() {
  // Opened the other way round, a closed descriptor still fails as closed
  // (EBADF) when it is used: a closed standard input is no empty input.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  handle_interruptions();
}

void handle_interruptions() {
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    action.sa_mask = ending_signals();
    ::sigaction(signal, &action, nullptr);
  }
}

void note_progress_line(bool drawn) { undo.progress_drawn = drawn ? 1 : 0; }

void note_temporary_file(std::string_view path) {
  undo.temporary_noted = 0;
  if (path.empty() || path.size() >= sizeof undo.temporary) return;
  std::memcpy(undo.temporary, path.data(), path.size());
  undo.temporary[path.size()] = '\0';
  undo.temporary_noted = 1;
}

InterruptionsBlocked::InterruptionsBlocked() {
  const sigset_t set = ending_signals();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptionsBlocked::~InterruptionsBlocked() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace zrk_tm_temp
