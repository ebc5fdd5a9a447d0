// What the user asked of a job, carried whole from the command line to
// every step of it: what to read, how, and what its outputs look like.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/console.hpp"
#include "base/vocabulary.hpp"
#include "output/output_style.hpp"
#include "plot/chart_layout.hpp"
#include "read/line_examiner.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// What a job is asked to do beyond reading and writing.
struct JobOptions {
  bool show = false;        // list the series on standard output first
  bool decompress = false;  // read compressed data files decompressed
  bool progress = false;    // keep a progress line on standard error
  bool quiet = false;       // print no progress lines
  ReadingOrder order = ReadingOrder::by_second;  // of every series
  // The timestamps' form, the CSV dialect, the intervals (--every).
  OutputStyle style = {};
  // Where the job's own lines go; standard error while an output goes to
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

}  // namespace zrk_tm_temp
