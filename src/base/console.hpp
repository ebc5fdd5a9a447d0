// Standard output and standard error, and the wording of operating-system
// errors.
#pragma once

#include <string>
#include <string_view>

namespace zrk_tm_temp {

// "<C library description> (os error <n>)", e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// `text` with every control character written as ls -b writes it: \a \b \t
// \n \v \f \r by name, other C0 and C1 controls and DEL in octal (\033);
// a backslash is doubled.
std::string escape_controls(std::string_view text);

// Writes `line` and a line feed to standard output in one call. A failure
// does not stop the conversion: the first one is kept for the end of the
// process (standard_output_error). On a terminal, control characters in
// the line are written escaped, as escape_controls does.
void print_line(std::string_view line);
// The same for a line that already ends in its line feed, or for text of
// several lines.
void write_stdout_line(std::string_view line_with_feed);

// The first failure of a write to standard output, as write_fully gives
// it, or 0. A reader that went away (EPIPE), or a standard output closed
// from the start (EBADF), is no failure: what is left unread was not
// wanted. An output the user named standard output is checked by itself.
int standard_output_error();

// The same as print_line, for standard error: the usage errors.
void print_error_line(std::string_view line);

// Where a job's own lines go (progress lines, reports, its error): standard
// output, or standard error while standard output carries a summary.
enum class MessageStream { kStandardOutput, kStandardError };
inline void print_line(std::string_view line, MessageStream stream) {
  if (stream == MessageStream::kStandardError) {
    print_error_line(line);
  } else {
    print_line(line);
  }
}

// Columns of the terminal on standard output; 80 when it is none.
std::size_t standard_output_columns();

}  // namespace zrk_tm_temp
