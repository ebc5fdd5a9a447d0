// Output files replaced by rename(2), which swaps a name from the old file
// to the new one atomically: readers see the old content or the new, and
// nothing in between. The new file has no name until it is complete
// (O_TMPFILE); it is given one beside the target and renamed over it with
// the ending signals held back, so that no name is left behind.
#include "output/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/console.hpp"
#include "base/interruption.hpp"
#include "output/file_attributes.hpp"

namespace zrk_tm_temp {

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most

// What unique_name adds to a hidden name at most: "." and ".varnok-"
// around the name, ten digits of a random number, "-" and ten of a process
// number.
constexpr std::size_t kTemporaryNameExtra = 1 + 8 + 10 + 1 + 10;

// The start of the hidden names beside `path`: ".<name>.varnok-". The
// output's own name is cut, at a character, so that a whole hidden name
// fits NAME_MAX whenever the output's name does.
std::string hidden_stem(const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string prefix = path.rfind('/') == std::string::npos ? "" : directory + "/";
  std::string_view base = base_name(path);
  if (base.size() > NAME_MAX - kTemporaryNameExtra) {
    std::size_t keep = NAME_MAX - kTemporaryNameExtra;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base = base.substr(0, keep);
  }
  return prefix + "." + std::string(base) + ".varnok-";
}

// A name beside `path` that nothing else uses: hidden, and telling whose it
// is: "<stem><random number>-<process number>".
std::string temporary_name(const std::string& path) {
  return unique_name(hidden_stem(path));
}

// The process number of a hidden name's end "<random number>-<process
// number>", or 0.
pid_t process_of(std::string_view end) {
  const std::size_t dash = end.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view number = end.substr(dash + 1);
  if (!digits(end.substr(0, dash)) || !digits(number) || number.size() > 10) return 0;
  pid_t pid = 0;
  std::from_chars(number.data(), number.data() + number.size(), pid);
  return pid;
}

// A run killed between giving the new content its hidden name and renaming
// it over the output leaves that name behind. Before the output is written
// again, such files of this user whose process is gone are removed; one of
// a process still running, or of another user, is left alone.
void remove_leftovers(const std::string& path) {
  const std::string stem(base_name(hidden_stem(path)));
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(
      ::opendir(directory_of(path).c_str()), ::closedir);
  if (directory == nullptr) return;
  const int fd = ::dirfd(directory.get());
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(stem)) continue;
    const pid_t pid = process_of(name.substr(stem.size()));
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
}

// A stream connected to the local socket at `path`, or -1 with errno set.
int connect_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<int> process_descriptor(std::string_view name) {
  if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view(own)}) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view number = name.substr(prefix.size());
    int fd = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error == std::errc() && end == number.data() + number.size() && !number.empty() &&
        number[0] != '+' && fd >= 0)
      return fd;
  }
  return std::nullopt;
}

bool may_use_entry(const std::string& path, const struct stat& entry) {
  struct stat directory {};
  if (::stat(directory_of(path).c_str(), &directory) != 0) return false;
  const bool shared =
      (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || entry.st_uid == ::geteuid() || entry.st_uid == directory.st_uid;
}

int find_output_target(const std::string& name, OutputTarget& target) {
  std::string path = name;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat info {};
    if (const std::optional<int> fd = process_descriptor(path)) {
      const int mode = ::fcntl(*fd, F_GETFL);
      if (mode == -1 || (mode & O_ACCMODE) == O_RDONLY || ::fstat(*fd, &info) != 0)
        return EBADF;
      target = OutputTarget{.path = path, .exists = true, .old = info, .descriptor = *fd};
      return 0;
    }
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target = OutputTarget{.path = path, .exists = false, .old = {}};
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = OutputTarget{.path = path, .exists = true, .old = info};
      return 0;
    }
    if (!may_use_entry(path, info)) return EACCES;
    char link[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), link, sizeof link);
    if (size < 0) return errno;
    if (static_cast<std::size_t>(size) == sizeof link) return ENAMETOOLONG;
    const std::string to(link, static_cast<std::size_t>(size));
    if (to.starts_with('/') || path.rfind('/') == std::string::npos) {
      path = to;
    } else {
      path = directory_of(path) + "/" + to;
    }
  }
  return ELOOP;
}

int ReplacementFile::create(const OutputTarget& target) {
  discard();
  target_ = target;
  const std::string directory = directory_of(target.path);
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && !makes_no_unnamed_files(errno)) return errno;
  if (fd < 0) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      const InterruptionsBlocked blocked;
      temporary_ = temporary_name(target.path);
      fd = ::open(temporary_.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        note_temporary_file(temporary_);
      } else {
        temporary_.clear();
        if (errno != EEXIST) return errno;
      }
    }
    if (fd < 0) return EEXIST;
  }
  file_ = FileDescriptor(fd);
  if (target.exists) {
    // Where the process may not give the owner, the group at least; where
    // it may give neither, the file is the user's, as a copy would be.
    if ((target.old.st_uid != ::geteuid() || target.old.st_gid != ::getegid()) &&
        ::fchown(fd, target.old.st_uid, target.old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), target.old.st_gid) != 0) {
      errno = 0;
    }
    if (const int error = give_access_of(target.path, target.old, fd); error != 0)
      return error;
  }
  return 0;
}

int ReplacementFile::commit() {
  const InterruptionsBlocked blocked;
  if (temporary_.empty()) {
    // A name first, since rename(2) takes names; linkat(2) gives it one
    // through /proc, or, for root where /proc is missing, directly.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      std::string name = temporary_name(target_.path);
      int linked =
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)
        linked = ::linkat(file_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        temporary_ = std::move(name);
      } else if (errno != EEXIST) {
        return errno;
      }
    }
    if (temporary_.empty()) return EEXIST;
  }
  if (::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  note_temporary_file({});
  temporary_.clear();
  file_.close();
  return 0;
}

void ReplacementFile::discard() {
  if (!temporary_.empty()) {
    const InterruptionsBlocked blocked;
    ::unlink(temporary_.c_str());
    note_temporary_file({});
    temporary_.clear();
  }
  file_.close();
}

namespace {

// "<what><name>: <why>", as "Error writing data to csv file <name>: <why>"
Status output_failure(std::string_view what, const std::string& name,
                      std::string_view why) {
  return Status::error(std::string(what) + name + ": " + std::string(why));
}

Status guard_against(const std::string& name, const OutputGuard& guard,
                     const FileIdentity& identity, std::string_view what) {
  for (const ReadFile& input : guard.inputs) {
    if (input.identity == identity) {
      return output_failure(
          what, name, "is the same file as the input " + guard.input_path(input.input));
    }
  }
  for (const WrittenFile& output : guard.outputs) {
    if (output.identity == identity) {
      return output_failure(what, name, "is the same file as the output " + output.path);
    }
  }
  return Status();
}

}  // namespace

Status OutputFile::open(const std::string& name, const OutputGuard& guard,
                        std::string_view what) {
  name_ = name;
  what_ = what;
  OutputTarget target;
  if (const int error = find_output_target(name, target); error != 0)
    return output_failure(what, name, os_error_text(error));
  if (target.exists && S_ISREG(target.old.st_mode)) {
    if (Status s = guard_against(name, guard, identity_of(target.old), what); !s.ok())
      return s;
  }
  if (Status s = target.descriptor >= 0 ? open_descriptor(target) : open_named(target);
      !s.ok())
    return s;
  struct stat info {};
  if (::fstat(fd(), &info) != 0) return output_failure(what, name, os_error_text(errno));
  if (guard.written != nullptr) *guard.written = identity_of(info);
  // Only a file with another name outlives its replacement; the number of
  // one without is free for a file written later.
  if (guard.replaced != nullptr && target.descriptor < 0 && target.exists &&
      S_ISREG(target.old.st_mode) && target.old.st_nlink > 1)
    *guard.replaced = identity_of(target.old);
  return Status();
}

// Written where the descriptor stands: after what the shell's >> keeps,
// into its pipe, onto its terminal.
Status OutputFile::open_descriptor(const OutputTarget& target) {
  straight_ = FileDescriptor(::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3));
  if (straight_.get() < 0) return output_failure(what_, name_, os_error_text(errno));
  return Status();
}

Status OutputFile::open_named(const OutputTarget& target) {
  if (!target.exists || S_ISREG(target.old.st_mode)) remove_leftovers(target.path);
  if (target.exists && !S_ISDIR(target.old.st_mode) &&
      !may_use_entry(target.path, target.old))
    return output_failure(what_, name_, os_error_text(EACCES));
  if (target.exists && S_ISSOCK(target.old.st_mode)) {
    // A socket is no file to open: the output goes to whoever listens.
    straight_ = FileDescriptor(connect_socket(target.path));
    if (straight_.get() < 0) return output_failure(what_, name_, os_error_text(errno));
    return Status();
  }
  if (target.exists && !S_ISREG(target.old.st_mode)) {
    straight_ = FileDescriptor(
        ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (straight_.get() < 0 || clear_nonblocking(straight_.get()) != 0)
      return output_failure(what_, name_, os_error_text(errno));
    return Status();
  }
  // A file the user may not write is not replaced either.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
    return output_failure(what_, name_, os_error_text(errno));
  if (const int error = replacement_.create(target); error != 0) {
    if (target.path.find('/') == std::string::npos && directory_removed(".")) {
      return output_failure(
          what_, name_, "the working directory " + working_directory() + " was removed");
    }
    // The file may be written, but its directory refuses the new entry
    // that takes its place.
    if (target.exists && (error == EACCES || error == EPERM)) {
      return output_failure(what_, name_,
                            "replacing it needs a new entry in the directory " +
                                directory_of(target.path) + ": " + os_error_text(error));
    }
    return output_failure(what_, name_, os_error_text(error));
  }
  return Status();
}

Status OutputFile::write_failure(int error) const {
  return output_failure(
      what_, name_, error == -1 ? "failed to write whole buffer" : os_error_text(error));
}

Status OutputFile::commit() {
  if (straight_.get() >= 0) return Status();
  if (const int error = replacement_.commit(); error != 0)
    return output_failure(what_, name_, os_error_text(error));
  return Status();
}

Status save_text_file(const std::string& name, std::string_view text,
                      const OutputGuard& guard, std::string_view what) {
  OutputFile file;
  if (Status s = file.open(name, guard, what); !s.ok()) return s;
  if (const int error = write_fully(file.fd(), text); error != 0)
    return file.write_failure(error);
  return file.commit();
}

}  // namespace zrk_tm_temp
