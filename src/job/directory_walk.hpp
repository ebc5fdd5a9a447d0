// The walk of a directory tree: depth first, in the order the system lists
// entries, links not followed below the start. Directories are opened
// relative to their open parent, so neither depth nor path length limits
// it, and only a few directory handles are held at a time.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zrk_tm_temp {

// readdir(3) of the directory at `path`: the next entry, or null at the end
// (errno 0) or on a failure (errno set).
using ReadDirectory = const dirent* (*)(DIR* directory, std::string_view path);
// readdir itself.
const dirent* system_read_directory(DIR* directory, std::string_view path);

// What the walk gives: an entry, a part passed over, or why it stops.
struct WalkItem {
  enum class Kind {
    kEntry,
    kUnreadable,  // a part of the tree that cannot be read, passed over
    kStuck,       // the walk cannot go on: no descriptor or memory left, or an
                  // error of the disk or the network that would lose entries
  };
  Kind kind = Kind::kEntry;
  std::string path;  // bytes as the system has them
  std::string name;
  unsigned char type = DT_UNKNOWN;  // as d_type; the start entry's after links
  int error_number = 0;             // of kStuck
};

class DirectoryWalk {
 public:
  static constexpr std::size_t kNoMark = SIZE_MAX;

  DirectoryWalk(std::string_view start, ReadDirectory read_directory)
      : start_(start), read_directory_(read_directory) {}

  // The next entry, part passed over, or reason to stop; false when the
  // walk is over.
  bool next(WalkItem& item);

  // Whether the entry `next` gave last is, after following a link, neither
  // a regular file nor a directory. A link that leads nowhere counts as a
  // file: opening it tells the user what is wrong.
  bool is_special_file(const WalkItem& item);

  // Whether the entry `next` gave last is the start itself.
  bool at_start() const { return levels_.empty(); }

  // The directories the entry `next` gave last lies in, from the start
  // down: `visit(name, mark)` for each, with its name (what its path adds
  // to its parent's, less the slash between; the start's whole path) and a
  // mark of the caller's, kNoMark at first, that stays with the directory
  // while it is walked. Stops at the first visit that returns false, and
  // then returns false.
  template <typename Visit>
  bool visit_directories(Visit visit) {
    std::size_t parent_length = 0;
    for (Level& level : levels_) {
      const std::size_t from = parent_length == 0 || path_[parent_length - 1] == '/'
                                   ? parent_length
                                   : parent_length + 1;
      if (!visit(std::string_view(path_).substr(from, level.path_length - from),
                 level.mark)) {
        return false;
      }
      parent_length = level.path_length;
    }
    return true;
  }

 private:
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  using DirHandle = std::unique_ptr<DIR, DirCloser>;

  struct Child {
    std::string name;
    unsigned char type;  // d_type, DT_UNKNOWN when the file system leaves it out
  };

  // A directory being listed. Its path is the front `path_length` bytes of the
  // walk's path: the levels share one text, so that a deep tree takes memory
  // in proportion to its depth, not to the square of it.
  struct Level {
    std::size_t path_length;
    DirHandle handle;             // null once the rest has been buffered
    std::vector<Child> buffered;  // remaining entries of a closed directory
    std::size_t next_buffered = 0;
    int listing_error = 0;                      // of a listing that broke off
    std::size_t mark = DirectoryWalk::kNoMark;  // the caller's, see visit_directories
  };

  bool first(WalkItem& item);
  // Opens the directory `path`, named `name` in the deepest open level (or
  // the start when there is none), as a new deepest level. False when it
  // cannot, with `item` saying why.
  bool enter(const std::string& path, const std::string& name, WalkItem& item);
  // lstat or stat of a child of the deepest level.
  int stat_entry(const std::string& name, const std::string& path, struct stat& info,
                 bool follow_link, WalkItem& item);
  template <typename Call>
  int at_child(const std::string& name, const std::string& path, Call call) const;
  template <typename Call>
  bool retry_while_short_of_descriptors(Call call, const std::string& path,
                                        WalkItem& item);
  static bool unreadable(WalkItem& item);
  static bool stuck(WalkItem& item, const std::string& path, int error_number);
  std::size_t open_count() const;
  bool buffer_oldest_open_level();
  bool read_child(Level& level, Child& child) const;
  bool next_child(Level& level, Child& child) const;

  std::string start_;
  ReadDirectory read_directory_;
  bool started_ = false;
  std::string descend_path_;  // directory entry just yielded, entered next
  std::string descend_name_;
  std::vector<Level> levels_;
  std::string path_;  // of the deepest level; the others' are its front parts
};

}  // namespace zrk_tm_temp
