// The spill file: made unnamed, written at its end, read at any offset.
#include "store/spill_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/console.hpp"
#include "base/file_access.hpp"

namespace zrk_tm_temp {

namespace {

// A file no other name can reach: made exclusively with a random name that
// is then removed.
int open_and_unlink(const std::string& directory) {
  // Only a name already taken (EEXIST) is worth another try with a new random name; any other
  // errno ends the loop at once, and so does the hundredth clash.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = unique_name(directory + "/.varnok-readings-");
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

Status SpillFile::error(std::string_view why) const {
  const std::string where = directory_ == "." ? working_directory() : directory_;
  return Status::error("Error keeping readings in " + where + ": " + std::string(why));
}

// -1 stands for a write that took no bytes without setting errno, so there is no system text to
// look up.
Status SpillFile::failure(int error_number) const {
  return error(error_number == -1 ? std::string("failed to write whole buffer")
                                  : os_error_text(error_number));
}

Status SpillFile::open() {
  if (directory_removed(directory_)) {
    return error(directory_ == "." ? "the working directory was removed"
                                   : "the directory was removed");
  }
  int fd = -1;
  if (!named_only_) {
    fd = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only an errno that means unnamed files are not supported here falls through to the named
    // way; a full disk or a denied permission, say, is reported as it is.
    if (fd < 0 && !makes_no_unnamed_files(errno)) return failure(errno);
  }
  if (fd < 0) fd = open_and_unlink(directory_);
  if (fd < 0) return failure(errno);
  file_ = FileDescriptor(fd);
  return Status();
}

Status SpillFile::append(std::string_view bytes, std::uint64_t& offset) {
  if (file_.get() < 0) {
    if (Status s = open(); !s.ok()) return s;
  }
  // end_ moves only after the last byte is written, so after a failure the next append starts at
  // the same offset and overwrites the partial bytes.
  offset = end_;
  std::uint64_t at = end_;
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (written == 0) return failure(-1);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    at += static_cast<std::uint64_t>(written);
  }
  // With end_ at 100, 40 bytes written as 30 and then 10 leave `at` at 140: held_ grows by 40 and
  // end_ becomes 140.
  held_ += at - end_;
  most_held_ = std::max(most_held_, held_);
  end_ = at;
  return Status();
}

Status SpillFile::read_at(std::uint64_t offset, char* out, std::size_t size,
                          std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(file_.get(), out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    // The end of the file is no error: the status is still ok, and only `got` tells the caller
    // that fewer bytes came.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status();
}

void SpillFile::release(std::uint64_t offset, std::uint64_t size) {
  if (file_.get() < 0 || size == 0) return;
  // The min keeps the unsigned count from wrapping below zero. end_ stays as it is, so offsets
  // handed out earlier remain valid and released space is not written again.
  held_ -= std::min(held_, size);
  // Only space: a file system that cannot punch holes keeps the bytes.
  (void)::fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(offset), static_cast<off_t>(size));
}

}  // namespace zrk_tm_temp
