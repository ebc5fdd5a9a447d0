// Long paths are walked in steps, as fts and find do, because the kernel
// refuses any path of PATH_MAX bytes or more in one call.
#include "base/file_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <string_view>

namespace zrk_tm_temp {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // Without the self-check, moving an object onto itself would close its descriptor here and
    // leave it holding -1.
    close();
    fd_ = other.release();
  }
  return *this;
}

void FileDescriptor::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool anchor_long_path(const std::string& path, FileDescriptor& anchor,
                      std::string& rest) {
  std::string_view remaining = path;
  while (remaining.size() >= PATH_MAX) {
    // The step keeps its slash, so a slash at index PATH_MAX - 2 at most gives PATH_MAX - 1 bytes,
    // which still leaves room for the terminating NUL. With a PATH_MAX of 4096, that is index 4094
    // and 4095 bytes.
    const std::size_t slash = remaining.rfind('/', PATH_MAX - 2);
    if (slash == std::string_view::npos) {  // one name longer than any can be
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string step(remaining.substr(0, slash + 1));
    const int base = anchor.get() >= 0 ? anchor.get() : AT_FDCWD;
    const int fd = ::openat(base, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The assignment closes the previous directory, which must stay open until openat has resolved
    // this step against it.
    anchor = FileDescriptor(fd);
    // Further slashes go too: a remainder starting with "/" would be absolute, and openat would
    // ignore the anchor.
    remaining.remove_prefix(slash + 1);
    while (!remaining.empty() && remaining.front() == '/') remaining.remove_prefix(1);
  }
  // Nothing remains when the path ended in a slash; "." then names the anchor itself.
  rest.assign(remaining.empty() ? std::string_view(".") : remaining);
  return true;
}

int open_path(const std::string& path, int flags, mode_t mode) {
  return at_path(path, [&](int directory, const char* name) {
    return ::openat(directory, name, flags, mode);
  });
}

int stat_path(const std::string& path, struct stat& info, bool follow_link) {
  return at_path(path, [&](int directory, const char* name) {
    return ::fstatat(directory, name, &info, follow_link ? 0 : AT_SYMLINK_NOFOLLOW);
  });
}

std::string working_directory() {
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) != nullptr) return path;
  // getcwd fails once the directory is removed, but the link still gives its last path, with a
  // suffix that is cut off below. readlink adds no NUL, hence the explicit size.
  const ssize_t size = ::readlink("/proc/self/cwd", path, sizeof path - 1);
  if (size <= 0) return ".";
  std::string_view known(path, static_cast<std::size_t>(size));
  constexpr std::string_view kRemoved = " (deleted)";
  if (known.ends_with(kRemoved)) known.remove_suffix(kRemoved.size());
  return std::string(known);
}

bool directory_removed(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink == 0;
}

bool makes_no_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL ||
         error_number == ENOENT;
}

std::string unique_name(std::string_view stem) {
  std::random_device entropy;
  return std::string(stem) + std::to_string(entropy()) + "-" + std::to_string(::getpid());
}

int clear_nonblocking(int fd) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Retrying a write that stores nothing could loop forever; -1 cannot be mistaken for an errno
    // value, which is positive.
    if (written == 0) return -1;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace zrk_tm_temp
