// Messages on standard output and the wording of operating-system errors.
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "zrk_tm_temp.hpp"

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

namespace {

// One write per line keeps standard output line-buffered whatever it is
// connected to: each line reaches the system as soon as it is complete.
void write_all_ignoring_errors(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed, broken pipe, full disk: lost
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void print_line(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  write_all_ignoring_errors(buffer.data(), buffer.size());
}

void write_stdout_line(std::string_view line_with_feed) {
  write_all_ignoring_errors(line_with_feed.data(), line_with_feed.size());
}

}  // namespace zrk_tm_temp
