// The walk of a directory tree by descriptors.
#include "job/directory_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_access.hpp"

namespace zrk_tm_temp {

namespace {

// Deep trees must not run out of descriptors: before another directory is
// opened beyond this many, or when the system has no descriptor left, the
// oldest open one is read to its end and closed.
constexpr std::size_t kMaxOpenDirectories = 10;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The d_type that readdir would give a file of this mode.
unsigned char entry_type(mode_t mode) { return static_cast<unsigned char>(IFTODT(mode)); }

bool is_descriptor_shortage(int error_number) {
  return error_number == EMFILE || error_number == ENFILE;
}

void join_path(std::string_view parent, std::string_view name, std::string& path) {
  path.assign(parent);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// Name of the start entry: its last component, ignoring "/" and "."
// components at the end; the whole text when no component names an entry.
std::string start_entry_name(std::string_view path) {
  std::string_view rest = path;
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last == "." && slash != std::string_view::npos) {
      rest = rest.substr(0, slash);
      continue;
    }
    if (last.empty() || last == "." || last == "..") return std::string(path);
    return std::string(last);
  }
}

// What the tree itself allows to be missing: a part the user may not read,
// or one that vanished or changed its kind while it was walked. Any other
// failure (EIO, ESTALE, ENOMEM, ...) would silently lose data files.
bool is_passed_over(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == ENOENT ||
         error_number == ENOTDIR || error_number == ELOOP;
}

}  // namespace

const dirent* system_read_directory(DIR* directory, std::string_view /*path*/) {
  return ::readdir(directory);
}

// Runs `call(directory, name)`, an *at system call, on the child `name`
// (at `path`) of the deepest level: relative to that level while it is
// open, by its path once it has been closed.
template <typename Call>
int DirectoryWalk::at_child(const std::string& name, const std::string& path,
                            Call call) const {
  const Level& parent = levels_.back();
  if (parent.handle) return call(::dirfd(parent.handle.get()), name.c_str());
  return at_path(path, call);
}

// Runs `call` (a system call on `path`) until it succeeds or fails for a
// reason other than a want of descriptors that closing a directory can
// relieve. On failure `item` is the part passed over or the reason the
// walk stops.
template <typename Call>
bool DirectoryWalk::retry_while_short_of_descriptors(Call call, const std::string& path,
                                                     WalkItem& item) {
  for (;;) {
    if (call() >= 0) return true;
    const int error_number = errno;
    if (is_descriptor_shortage(error_number) && buffer_oldest_open_level()) continue;
    if (!is_passed_over(error_number)) return stuck(item, path, error_number);
    return unreadable(item);
  }
}

// The next entry, part passed over, or reason to stop; false when the
// walk is over.
bool DirectoryWalk::next(WalkItem& item) {
  if (!started_) return first(item);
  if (!descend_path_.empty()) {
    const std::string path = std::exchange(descend_path_, {});
    const std::string name = std::exchange(descend_name_, {});
    if (!enter(path, name, item)) return true;
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    Child child;
    if (!next_child(level, child)) {
      const int error_number = level.listing_error;
      const std::string path = path_.substr(0, level.path_length);
      levels_.pop_back();
      if (!levels_.empty()) path_.resize(levels_.back().path_length);
      // A directory whose listing broke off for a reason the tree allows
      // is passed over from there, as one that cannot be listed at all.
      if (error_number != 0) {
        if (is_passed_over(error_number)) {
          unreadable(item);
        } else {
          stuck(item, path, error_number);
        }
        return true;
      }
      continue;
    }
    item.kind = WalkItem::Kind::kEntry;
    join_path(path_, child.name, item.path);  // in the room of the one before
    item.type = child.type;
    if (item.type == DT_UNKNOWN) {
      struct stat info {};
      if (stat_entry(child.name, item.path, info, false, item) != 0) return true;
      item.type = entry_type(info.st_mode);
    }
    if (item.type == DT_DIR) {
      descend_path_ = item.path;
      descend_name_ = child.name;
    }
    item.name = std::move(child.name);
    return true;
  }
  return false;
}

// Whether the entry `next` gave last is, after following a link, neither
// a regular file nor a directory. A link that leads nowhere counts as a
// file: opening it tells the user what is wrong.
bool DirectoryWalk::is_special_file(const WalkItem& item) {
  if (item.type == DT_REG || item.type == DT_DIR) return false;
  if (item.type != DT_LNK && item.type != DT_UNKNOWN) return true;
  struct stat info {};
  WalkItem ignored;
  if (levels_.empty() || stat_entry(item.name, item.path, info, true, ignored) != 0) {
    return false;
  }
  return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool DirectoryWalk::first(WalkItem& item) {
  started_ = true;
  struct stat info {};
  // The start path is followed when it is a link.
  if (!retry_while_short_of_descriptors([&] { return stat_path(start_, info, true); },
                                        start_, item)) {
    return true;
  }
  item.kind = WalkItem::Kind::kEntry;
  item.path = start_;
  item.name = start_entry_name(start_);
  item.type = entry_type(info.st_mode);
  if (S_ISDIR(info.st_mode)) descend_path_ = start_;
  return true;
}

// Opens the directory `path`, named `name` in the deepest open level (or
// the start when there is none), as a new deepest level. False when it
// cannot, with `item` saying why.
bool DirectoryWalk::enter(const std::string& path, const std::string& name,
                          WalkItem& item) {
  if (open_count() >= kMaxOpenDirectories) buffer_oldest_open_level();
  const bool is_start = levels_.empty();
  int fd = -1;
  const bool opened = retry_while_short_of_descriptors(
      [&] {
        // Below the start no link is followed, not even one that took a
        // directory's place since it was listed.
        fd = is_start ? open_path(path, kDirectoryFlags)
                      : at_child(name, path, [](int directory, const char* child) {
                          return ::openat(directory, child, kDirectoryFlags | O_NOFOLLOW);
                        });
        return fd;
      },
      path, item);
  if (!opened) return false;
  DirHandle handle(::fdopendir(fd));
  if (!handle) {
    const int error_number = errno;
    ::close(fd);
    return is_passed_over(error_number) ? unreadable(item)
                                        : stuck(item, path, error_number);
  }
  path_.assign(path);
  levels_.push_back(Level{path_.size(), std::move(handle), {}, 0, 0});
  return true;
}

// lstat or stat of a child of the deepest level.
int DirectoryWalk::stat_entry(const std::string& name, const std::string& path,
                              struct stat& info, bool follow_link, WalkItem& item) {
  const bool done = retry_while_short_of_descriptors(
      [&] {
        return at_child(name, path, [&](int directory, const char* child) {
          return ::fstatat(directory, child, &info,
                           follow_link ? 0 : AT_SYMLINK_NOFOLLOW);
        });
      },
      path, item);
  return done ? 0 : -1;
}

bool DirectoryWalk::unreadable(WalkItem& item) {
  item.kind = WalkItem::Kind::kUnreadable;
  item.path.clear();
  item.name.clear();
  return false;
}

bool DirectoryWalk::stuck(WalkItem& item, const std::string& path, int error_number) {
  item.kind = WalkItem::Kind::kStuck;
  item.path = path;
  item.name.clear();
  item.error_number = error_number;
  return false;
}

std::size_t DirectoryWalk::open_count() const {
  std::size_t count = 0;
  for (const Level& level : levels_) count += level.handle ? 1u : 0u;
  return count;
}

// Reads the rest of the oldest open directory into memory and closes it,
// which changes neither the entries nor their order. False when no
// directory is open.
bool DirectoryWalk::buffer_oldest_open_level() {
  for (Level& level : levels_) {
    if (!level.handle) continue;
    Child child;
    while (read_child(level, child)) level.buffered.push_back(std::move(child));
    level.handle.reset();
    return true;
  }
  return false;
}

bool DirectoryWalk::read_child(Level& level, Child& child) const {
  for (;;) {
    errno = 0;
    const dirent* entry = read_directory_(
        level.handle.get(), std::string_view(path_).substr(0, level.path_length));
    if (entry == nullptr) {
      level.listing_error = errno;
      return false;
    }
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    child.name = entry->d_name;
    child.type = entry->d_type;
    return true;
  }
}

bool DirectoryWalk::next_child(Level& level, Child& child) const {
  if (level.handle) return read_child(level, child);
  if (level.next_buffered == level.buffered.size()) return false;
  child = std::move(level.buffered[level.next_buffered++]);
  return true;
}

}  // namespace zrk_tm_temp
