// The directory search with its listing call given: tests make one
// directory's listing fail part-way, as a failing disk does.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>
#include <vector>

#include "status.hpp"
#include "vocabulary.hpp"

namespace zrk_tm_temp {

// A found entry: its path text (U+FFFD in place of bytes that are not UTF-8)
// and its path as the system has it.
struct FoundFile {
  std::string path;
  std::string system_path;
};

// Walks the tree at `directory` (the start entry included, depth first, in
// the order the system lists entries, links not followed) and appends to
// `found` every entry whose name `pattern` matches anywhere, FIFOs, sockets
// and devices excepted. What cannot be listed for lack of permission, or
// vanishes meanwhile, is passed over. Fails when the pattern does not
// compile, when the walk cannot go on or would lose entries (no descriptor
// or memory left, an I/O error of a listing, also of the start):
//   "Error searching files in directory <dir>: <os error text>"
// or when nothing is found.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found);

// readdir(3) of the directory at `path`: the next entry, or null at the end
// (errno 0) or on a failure (errno set).
using ReadDirectory = const dirent* (*)(DIR* directory, std::string_view path);

// find_files_regex, listing directories through `read_directory`.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found, ReadDirectory read_directory);

}  // namespace zrk_tm_temp
