// The directory search: the walk's entries through the name test, into the
// list of found files.
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "job/search.hpp"

#include "base/console.hpp"
#include "base/vocabulary.hpp"
#include "job/directory_walk.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

bool add_entry(std::vector<FoundFiles::Entry>& entries, std::size_t directory,
               std::string name, FoundFiles& found) {
  // A name beyond the string's own room is on the heap; the vector may
  // hold as much again in room for growth.
  const std::size_t in_place_name = std::string().capacity();
  found.held_bytes +=
      2 * sizeof(FoundFiles::Entry) + (name.size() > in_place_name ? name.size() + 1 : 0);
  if (found.held_bytes > found.allowance) return false;
  entries.push_back(FoundFiles::Entry{directory, std::move(name)});
  return true;
}

// Adds the entry the walk gave last to `found`, with those of its
// directories that are not there yet. False when the list would hold more
// than its allowance.
bool add_found(DirectoryWalk& walk, const WalkItem& item, FoundFiles& found) {
  std::size_t parent = FoundFiles::kNoDirectory;
  const bool directories_added =
      walk.visit_directories([&](std::string_view name, std::size_t& mark) {
        if (mark == DirectoryWalk::kNoMark) {
          mark = found.directories.size();
          if (!add_entry(found.directories, parent, std::string(name), found))
            return false;
        }
        parent = mark;
        return true;
      });
  return directories_added &&
         add_entry(found.files, parent, walk.at_start() ? item.path : item.name, found);
}

}  // namespace

std::string system_path_of(const FoundFiles& found, std::size_t file) {
  const auto upper = [&found](const FoundFiles::Entry& entry) {
    return entry.directory == FoundFiles::kNoDirectory
               ? nullptr
               : &found.directories[entry.directory];
  };
  // Joined as the walk joined them: a slash between two names, unless the
  // upper one ends in one already, as the start path may; written from the
  // back into room for a slash at every level, which the front then gives
  // back. Only the start path can be empty; what is below it then takes no
  // slash after it.
  std::size_t room = 0;
  for (const FoundFiles::Entry* at = &found.files[file]; at != nullptr; at = upper(*at))
    room += at->name.size() + 1;
  std::string path(room, '\0');
  std::size_t front = room;
  for (const FoundFiles::Entry* at = &found.files[file]; at != nullptr; at = upper(*at)) {
    front -= at->name.size();
    path.replace(front, at->name.size(), at->name);
    const FoundFiles::Entry* const above = upper(*at);
    if (above != nullptr && !above->name.empty() && above->name.back() != '/')
      path[--front] = '/';
  }
  path.erase(0, front);
  return path;
}

std::string path_text_of(const FoundFiles& found, std::size_t file) {
  return to_utf8_lossy(system_path_of(found, file));
}

Status find_files_regex(std::string_view directory, std::string_view pattern,
                        FoundFiles& found) {
  return find_files_regex(directory, pattern, found, system_read_directory);
}

Status find_files_regex(std::string_view directory, std::string_view pattern,
                        FoundFiles& found, ReadDirectory read_directory) {
  const RE2 name_test(re2::StringPiece(pattern.data(), pattern.size()), RE2::Quiet);
  if (!name_test.ok()) {
    return Status::error("Error create regex template (" + std::string(pattern) +
                         "): " + name_test.error());
  }
  const auto walk_failure = [](std::string_view path, int error_number) {
    return Status::error("Error searching files in directory " + to_utf8_lossy(path) +
                         ": " + os_error_text(error_number));
  };
  try {
    DirectoryWalk walk(directory, read_directory);
    WalkItem item;
    while (walk.next(item)) {
      if (item.kind == WalkItem::Kind::kStuck) {
        return walk_failure(item.path, item.error_number);
      }
      if (item.kind == WalkItem::Kind::kUnreadable) continue;  // as the tree allows
      // Names and paths that are not UTF-8 are tested and reported with
      // U+FFFD in place of each bad sequence, and opened by their own bytes.
      const bool matches =
          is_valid_utf8(item.name)
              ? RE2::PartialMatch(re2::StringPiece(item.name.data(), item.name.size()),
                                  name_test)
              : RE2::PartialMatch(to_utf8_lossy(item.name), name_test);
      if (!matches) continue;
      // A FIFO would block the job, a device could be read without end.
      if (walk.is_special_file(item)) continue;
      if (!add_found(walk, item, found)) return out_of_memory();
    }
  } catch (const std::bad_alloc&) {
    return walk_failure(directory, ENOMEM);
  }
  if (found.files.empty()) {
    return Status::error("Error searching files for pattern (" + std::string(pattern) +
                         "): files not found in directory " + std::string(directory));
  }
  return Status();
}

}  // namespace zrk_tm_temp
