// The directory search: a depth-first walk that never follows links below
// its start and holds only a few directory handles, and the name test.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

namespace {

// Deep trees must not run out of descriptors: before another directory is
// opened beyond this many, the oldest open one is read to its end and closed.
constexpr std::size_t kMaxOpenDirectories = 10;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Child {
  std::string name;
  unsigned char type;  // d_type, DT_UNKNOWN when the file system leaves it out
};

struct Level {
  std::string path;
  DirHandle handle;             // null once the rest has been buffered
  std::vector<Child> buffered;  // remaining entries of a closed directory
  std::size_t next_buffered = 0;
};

struct WalkItem {
  bool is_error = false;
  std::string path;  // bytes as the system has them
  std::string name;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string join_path(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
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

class DirectoryWalk {
 public:
  explicit DirectoryWalk(std::string_view start) : start_(start) {}

  // Next entry or walk error; false when the walk is over.
  bool next(WalkItem& item) {
    if (!started_) return first(item);
    if (!descend_into_.empty()) {
      std::string path = std::move(descend_into_);
      descend_into_.clear();
      if (!open_level(std::move(path))) return error(item);
    }
    while (!levels_.empty()) {
      Level& level = levels_.back();
      Child child;
      bool listing_failed = false;
      if (!next_child(level, child, listing_failed)) {
        levels_.pop_back();
        if (listing_failed) return error(item);
        continue;
      }
      item.is_error = false;
      item.path = join_path(level.path, child.name);
      bool is_directory = child.type == DT_DIR;
      if (child.type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat(item.path.c_str(), &info) != 0) return error(item);
        is_directory = S_ISDIR(info.st_mode);
      }
      if (is_directory) descend_into_ = item.path;
      item.name = std::move(child.name);
      return true;
    }
    return false;
  }

 private:
  bool first(WalkItem& item) {
    started_ = true;
    struct stat info {};
    // The start path is followed when it is a link.
    if (::stat(start_.c_str(), &info) != 0) return error(item);
    item.is_error = false;
    item.path = start_;
    item.name = start_entry_name(start_);
    if (S_ISDIR(info.st_mode)) descend_into_ = start_;
    return true;
  }

  bool error(WalkItem& item) {
    item.is_error = true;
    item.path.clear();
    item.name.clear();
    return true;
  }

  bool open_level(std::string path) {
    if (open_count() >= kMaxOpenDirectories) buffer_oldest_open_level();
    DirHandle handle(::opendir(path.c_str()));
    if (!handle) return false;
    levels_.push_back(Level{std::move(path), std::move(handle), {}, 0});
    return true;
  }

  std::size_t open_count() const {
    std::size_t count = 0;
    for (const Level& level : levels_) count += level.handle ? 1 : 0;
    return count;
  }

  void buffer_oldest_open_level() {
    for (Level& level : levels_) {
      if (!level.handle) continue;
      Child child;
      bool listing_failed = false;
      while (read_child(level.handle.get(), child, listing_failed)) {
        level.buffered.push_back(std::move(child));
      }
      level.handle.reset();
      return;
    }
  }

  static bool read_child(DIR* dir, Child& child, bool& listing_failed) {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        listing_failed = errno != 0;
        return false;
      }
      if (is_dot_or_dot_dot(entry->d_name)) continue;
      child.name = entry->d_name;
      child.type = entry->d_type;
      return true;
    }
  }

  static bool next_child(Level& level, Child& child, bool& listing_failed) {
    if (level.handle) return read_child(level.handle.get(), child, listing_failed);
    if (level.next_buffered == level.buffered.size()) return false;
    child = std::move(level.buffered[level.next_buffered++]);
    return true;
  }

  std::string start_;
  bool started_ = false;
  std::string descend_into_;  // directory entry just yielded, entered next
  std::vector<Level> levels_;
};

}  // namespace

Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>& found) {
  std::vector<FoundFile> files;
  Status status = find_files_regex(directory, pattern, files);
  for (FoundFile& file : files) found.push_back(std::move(file.path));
  return status;
}

Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found) {
  const RE2 name_test(re2::StringPiece(pattern.data(), pattern.size()), RE2::Quiet);
  if (!name_test.ok()) {
    return Status::error("Error create regex template (" + std::string(pattern) +
                         "): " + name_test.error());
  }
  DirectoryWalk walk(directory);
  WalkItem item;
  while (walk.next(item)) {
    if (item.is_error) continue;  // unreadable parts of the tree are passed over
    // Names and paths that are not UTF-8 are tested and reported with
    // U+FFFD in place of each bad sequence, and opened by their own bytes.
    if (RE2::PartialMatch(to_utf8_lossy(item.name), name_test)) {
      found.push_back(FoundFile{to_utf8_lossy(item.path), std::move(item.path)});
    }
  }
  if (found.empty()) {
    return Status::error("Error searching files for pattern (" + std::string(pattern) +
                         "): files not found in directory " + std::string(directory));
  }
  return Status();
}

}  // namespace zrk_tm_temp
