// Data files as byte sources.
#include "byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console.hpp"

namespace zrk_tm_temp {

// Opens a data file and hands out its bytes in pieces. open() must come first, as it stores the
// name used in messages and the descriptor that read() draws on.
Status FileSource::open(std::string_view path, std::string_view system_path,
                        bool pass_over_special) {
  path_ = std::string(path);
  // O_NONBLOCK keeps the open of a FIFO that has no writer from hanging before its type can be
  // examined.
  const int flags = O_RDONLY | O_CLOEXEC | (pass_over_special ? O_NONBLOCK : 0);
  file_ = FileDescriptor(open_path(std::string(system_path), flags));
  if (file_.get() < 0) {
    return Status::error("Error opening data file " + path_ + ": " +
                         os_error_text(errno));
  }
  struct stat info {};
  const bool examined = ::fstat(file_.get(), &info) == 0;
  if (pass_over_special) {
    // A file that fstat cannot examine is kept, without an identity. Directories are kept too.
    if (examined && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      passed_over_ = true;
      return Status();
    }
    clear_nonblocking(file_.get());  // regular files and directories never wait
  }
  if (examined) identity_ = identity_of(info);
  return Status();
}

Status FileSource::read_error(std::string_view why) const {
  return Status::error("Error reading file " + path_ + ": " + std::string(why));
}

Status FileSource::read(char* into, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(file_.get(), into, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return Status();
    }
    // EINTR means nothing was transferred, so asking again loses no bytes.
    if (errno != EINTR) return read_error(os_error_text(errno));
  }
}

}  // namespace zrk_tm_temp
