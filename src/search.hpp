// The directory search with its listing call given: tests make one
// directory's listing fail part-way, as a failing disk does.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>
#include <vector>

#include "zrk_tm_temp.hpp"

namespace zrk_tm_temp {

// readdir(3) of the directory at `path`: the next entry, or null at the end
// (errno 0) or on a failure (errno set).
using ReadDirectory = const dirent* (*)(DIR* directory, std::string_view path);

// find_files_regex, listing directories through `read_directory`.
Status find_files_regex(std::string_view directory, std::string_view pattern,
                        std::vector<FoundFile>& found, ReadDirectory read_directory);

}  // namespace zrk_tm_temp
