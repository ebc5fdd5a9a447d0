// What a job undoes when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it: the
// progress line is taken off the terminal and a named temporary output is
// removed, then the process ends by the signal as it would have.
#pragma once

#include <signal.h>

#include <string_view>

namespace zrk_tm_temp {

// Installs the handlers, once, in main; a signal that is ignored (as under
// nohup) stays ignored.
void handle_interruptions();

// The process as a job needs it, once, in main: standard descriptors that
// are closed opened on /dev/null (else the first files opened would take
// their numbers and messages would land in them), for reading where they
// are written and the other way round, so that using one still fails with
// "Bad file descriptor"; SIGPIPE ignored, so that
// a reader that went away loses the messages, not the conversion; SIGXFSZ
// ignored, so that a write past the file-size limit fails with EFBIG and is
// reported; and the interruptions handled.
void prepare_process();

// Whether the progress line is drawn on standard error.
void note_progress_line(bool drawn);

// The temporary file that an interruption must remove, or none (empty).
// A path too long to keep is not noted. Call with the interruptions
// blocked (InterruptionsBlocked), so that a signal never sees it half set.
void note_temporary_file(std::string_view path);

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back while it lives: a signal
// that comes meanwhile takes effect when it ends.
class InterruptionsBlocked {
 public:
  InterruptionsBlocked();
  ~InterruptionsBlocked();
  InterruptionsBlocked(const InterruptionsBlocked&) = delete;
  InterruptionsBlocked& operator=(const InterruptionsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace zrk_tm_temp
