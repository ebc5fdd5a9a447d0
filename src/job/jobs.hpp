// The two conversion jobs: one data file, or every data file of a tree.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.hpp"
#include "job/job_options.hpp"
#include "read/file_source.hpp"

namespace zrk_tm_temp {

// Converts one data file into four CSV files in the working directory, named
// after the file's base name with every ".txt" replaced by "_<name>.csv".
// The same as the form with JobOptions below with `show` alone set, which
// main runs.
Status parse_data_file(std::string_view path, bool show);

// Converts every data file found below `directory` into the four files
// "ZRK_data_<name>.csv" in the working directory.
Status parse_data_dir(std::string_view directory, bool show);

// The jobs with options.
Status parse_data_file(std::string_view path, const JobOptions& options);
Status parse_data_dir(std::string_view directory, const JobOptions& options);

// The data files given, read in their order into one set of series and
// written to "ZRK_data_<name>.csv" as a tree's are; kStandardInput ("-")
// among them reads standard input, named kStandardInputText in messages.
// The job of -f given more than once, or of "-f -".
Status parse_data_files(std::span<const std::string> paths, const JobOptions& options);

// The least budget a job keeps readings in before it spills any, however
// little memory the system reports.
inline constexpr std::uint64_t kLeastMemoryBudget = std::uint64_t{4} << 20;

}  // namespace zrk_tm_temp
