// Files and directories by path, at any depth: descriptors that close
// themselves, opens and stats of paths longer than the system takes in one
// call, and the identity of a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>

#include <string>
#include <string_view>

namespace zrk_tm_temp {

// What follows the last "/" of a path, the whole path when it has none.
inline std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory an entry of `path` is in: what comes before its last "/",
// "." when it has none.
inline std::string directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(slash == 0 ? "/" : path.substr(0, slash));
}

// An open descriptor, closed when it goes out of scope; -1 holds nothing.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

// Opens the directories on the way to the end of a path of PATH_MAX bytes
// or more, in steps shorter than that, and leaves in `rest` what lies below
// the last of them, `anchor`. False, with errno set, when a step fails.
bool anchor_long_path(const std::string& path, FileDescriptor& anchor, std::string& rest);

// Runs `call(directory, name)`, a system call of the *at family, on `path`
// taken as a directory descriptor (or AT_FDCWD) and a name relative to it,
// also when the path is too long for one call. Returns what `call` returns,
// or -1 with errno set.
template <typename Call>
int at_path(const std::string& path, Call call) {
  if (path.size() < PATH_MAX) return call(AT_FDCWD, path.c_str());
  FileDescriptor anchor;
  std::string rest;
  if (!anchor_long_path(path, anchor, rest)) return -1;
  return call(anchor.get(), rest.c_str());
}

// open(2) and stat(2) of `path` through at_path.
int open_path(const std::string& path, int flags, mode_t mode = 0);
int stat_path(const std::string& path, struct stat& info, bool follow_link);

// The working directory's path, also after it was removed (then as the
// kernel last knew it), "." when even that is unknown.
std::string working_directory();
// True when the directory at `path` no longer has a name: removed while
// the process stood in it, so nothing can be made there.
bool directory_removed(const std::string& path);

// Whether open(O_TMPFILE) failed with `error_number` because the file
// system makes no unnamed files, as file systems say in several ways; a
// named file that is made and removed takes its place.
bool makes_no_unnamed_files(int error_number);
// `stem` with a random part and the process number added: a name for a
// file of this process that no other process picks, for O_EXCL.
std::string unique_name(std::string_view stem);

// Writes all of `data` to `fd`, resuming after a partial write and repeating
// one a signal interrupted. Returns 0, the error number, or -1 when a write
// stored nothing.
int write_fully(int fd, std::string_view data);

// Clears O_NONBLOCK on an open descriptor, so that reads and writes wait as
// usual after an open that was not to wait.
int clear_nonblocking(int fd);

// What makes two names "the same file", as cp and cmp decide it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
inline FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino};
}

// A file a job has read: which of its inputs it was, by their order.
struct ReadFile {
  FileIdentity identity;
  std::size_t input = 0;
};

// A file a job has written, and the path its messages name it by.
struct WrittenFile {
  FileIdentity identity;
  std::string path;
};

}  // namespace zrk_tm_temp
