// Messages on standard output and the wording of operating-system errors.
#include "console.hpp"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

int write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return -1;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// One write per line keeps standard output line-buffered whatever it is
// connected to: each line reaches the system as soon as it is complete. A
// line that cannot be written (closed, broken pipe, full disk) is lost.
void print_line(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  (void)write_fully(STDOUT_FILENO, buffer);
}

void write_stdout_line(std::string_view line_with_feed) {
  (void)write_fully(STDOUT_FILENO, line_with_feed);
}

}  // namespace zrk_tm_temp
