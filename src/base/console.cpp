// Messages on standard output and the wording of operating-system errors.
#include "base/console.hpp"

#include <sys/ioctl.h>

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_access.hpp"

namespace zrk_tm_temp {

std::string os_error_text(int error_number) {
  // strerrordesc_np ignores the locale, which the program never sets anyway.
  const char* description = strerrordesc_np(error_number);
  std::string text = description != nullptr
                         ? std::string(description)
                         : "Unknown error " + std::to_string(error_number);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ')';
  return text;
}

std::string escape_controls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls (U+0080 to U+009F) are two bytes in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte >= 0x20 && byte != 0x7F && byte != '\\' && !c1) {
      escaped.push_back(static_cast<char>(byte));
      continue;
    }
    static constexpr std::string_view kNamed = "abtnvfr";  // bytes 7 to 13
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte >= 7 && byte <= 13) {
      escaped.push_back('\\');
      escaped.push_back(kNamed[byte - 7]);
    } else {
      const auto octal = [&escaped](unsigned char b) {
        escaped.push_back('\\');
        escaped.push_back(static_cast<char>('0' + (b >> 6)));
        escaped.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
        escaped.push_back(static_cast<char>('0' + (b & 7)));
      };
      octal(byte);
      if (c1) octal(static_cast<unsigned char>(text[++i]));
    }
  }
  return escaped;
}

namespace {

// What a stream's error indicator is for stdio: the one record of how
// standard output fared, which only the writes below set.
int first_output_error = 0;  // NOLINT: the process has one standard output

void write_standard_output(std::string_view bytes) {
  const int error = write_fully(STDOUT_FILENO, bytes);
  if (error != 0 && error != EPIPE && error != EBADF && first_output_error == 0)
    first_output_error = error;
}

// `line` and a line feed, escaped when `fd` is a terminal.
std::string terminal_line(int fd, std::string_view line) {
  std::string buffer;
  if (::isatty(fd) == 1) {
    buffer = escape_controls(line);
  } else {
    buffer.reserve(line.size() + 1);
    buffer.append(line);
  }
  buffer.push_back('\n');
  return buffer;
}

}  // namespace

// One write per line keeps standard output line-buffered whatever it is
// connected to: each line reaches the system as soon as it is complete. A
// line that cannot be written (closed, broken pipe, full disk) is lost. On a
// terminal, control characters (from a path, say) would be obeyed by it: a
// name could set its title or colours, or hide what precedes it.
void print_line(std::string_view line) {
  write_standard_output(terminal_line(STDOUT_FILENO, line));
}

void write_stdout_line(std::string_view line_with_feed) {
  write_standard_output(line_with_feed);
}

int standard_output_error() { return first_output_error; }

void print_error_line(std::string_view line) {
  (void)write_fully(STDERR_FILENO, terminal_line(STDERR_FILENO, line));
}

std::size_t standard_output_columns() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

}  // namespace zrk_tm_temp
