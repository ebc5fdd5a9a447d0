// The two conversion jobs: one data file, or every data file of a tree.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/console.hpp"
#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "output/output_style.hpp"
#include "plot/plot_chart.hpp"
#include "read/file_source.hpp"
#include "read/line_examiner.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Converts one data file into four CSV files in the working directory, named
// after the file's base name with every ".txt" replaced by "_<name>.csv".
// The same as the form with JobOptions below with `show` alone set, which
// main runs.
Status parse_data_file(std::string_view path, bool show);

// Converts every data file found below `directory` into the four files
// "ZRK_data_<name>.csv" in the working directory.
Status parse_data_dir(std::string_view directory, bool show);

// What a job is asked to do beyond reading and writing.
struct JobOptions {
  bool show = false;        // list the series on standard output first
  bool decompress = false;  // read compressed data files decompressed
  bool progress = false;    // keep a progress line on standard error
  bool quiet = false;       // print no line but the listing and an error
  ReadingOrder order = ReadingOrder::by_second;  // of every series
  OutputStyle style = {};  // timestamps in ISO 8601, intervals (--every)
  // Where the job's own lines go; standard error when the summary goes to
  // standard output.
  MessageStream messages = MessageStream::kStandardOutput;
  // Where the CSV files and the spill file go; unset, the working directory.
  std::optional<std::string> output_directory = std::nullopt;
  ReadingFilter filter = {};  // the sensors and instants kept
  // Set, the job keeps going past bad lines and unreadable files of a tree,
  // counting them here, and says how many after the last CSV file.
  PassedOver* passed_over = nullptr;
  // The readings' memory budget and spill file; unset, the budget is
  // default_memory_budget().
  std::optional<StoreLimits> limits = std::nullopt;
  // Set, a summary of the job in JSON goes to this file ("-": standard
  // output) after the last CSV file; `summary_options` is the command
  // line's options as a JSON object, `started` when the program began.
  std::optional<std::string> summary_file = std::nullopt;
  std::string summary_options = "{}";
  // Set, every series written goes into this one CSV file too, a line a
  // reading, after the last of their own files.
  std::optional<std::string> table_file = std::nullopt;
  // Set, every series written goes into this one CSV file too, a line an
  // instant and a column a sensor, after the long table.
  std::optional<std::string> wide_file = std::nullopt;
  // Set, a chart of the series written goes to this file after the last
  // CSV file, before the summary, in the format its ending named.
  std::optional<std::string> plot_file = std::nullopt;
  PlotFormat plot_format = PlotFormat::svg;
  std::chrono::steady_clock::time_point started = {};
};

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
