// The directory search: the data files of a tree by the name test, in the
// order the walk finds them, kept as names beside their directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "job/directory_walk.hpp"

namespace zrk_tm_temp {

// What a search found, in the order found. Each file keeps its own name
// beside the index of its directory, and each directory its name beside
// its parent's, so that the files of a deep tree do not each cost the
// whole path. Names are bytes as the system has them.
struct FoundFiles {
  static constexpr std::size_t kNoDirectory = SIZE_MAX;
  struct Entry {
    std::size_t directory;  // kNoDirectory: the name is the start path itself
    std::string name;
  };
  std::vector<Entry> directories;  // `directory` of each is its parent's
  std::vector<Entry> files;
  std::uint64_t held_bytes = 0;  // memory the list holds
  // Past this many held bytes the search fails for want of memory.
  std::uint64_t allowance = UINT64_MAX;
};

// The path of found file `file` as the system has it.
std::string system_path_of(const FoundFiles& found, std::size_t file);
// Its path text for messages: U+FFFD in place of bytes that are not UTF-8.
std::string path_text_of(const FoundFiles& found, std::size_t file);

// Walks the tree at `directory` (the start entry included, depth first, in
// the order the system lists entries, links not followed) and adds to
// `found` every entry whose name `pattern` matches anywhere, FIFOs, sockets
// and devices excepted. What cannot be listed for lack of permission, or
// vanishes meanwhile, is passed over. Fails when the pattern does not
// compile, when the walk cannot go on or would lose entries (no descriptor
// or memory left, an I/O error of a listing, also of the start):
//   "Error searching files in directory <dir>: <os error text>"
// when the list would hold more than its allowance (the out-of-memory
// text), or when nothing is found.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        FoundFiles& found);

// find_files_regex, listing directories through `read_directory`.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        FoundFiles& found, ReadDirectory read_directory);

}  // namespace zrk_tm_temp
