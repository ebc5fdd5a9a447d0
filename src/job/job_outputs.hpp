// What a job writes once its inputs are read: the CSV files, the listing,
// the chart and the summary, each under the rules of every output, and the
// names and places they are written to.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/progress.hpp"
#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "job/job_options.hpp"
#include "output/output_file.hpp"
#include "output/summary.hpp"
#include "read/reader.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

using OutputNames = std::array<std::string, kSensorCount>;

// The outputs' names: for one data file, its base name with each ".txt"
// replaced by "_<sensor>.csv"; for a tree, "ZRK_data_<sensor>.csv"; in the
// output directory, if the job has one.
OutputNames output_names(std::optional<std::string_view> base, const JobOptions& options);

// Checked before any input is read, since a long job should not fail at
// its end, nor replace the CSV files and then fail: the output directory
// must be there, and the table, the chart and the summary must each be
// able to take their output (their directory there and writable, the name
// no directory and not too long, an entry that may be used), without being
// one of the `inputs` named (paths as typed; "-" standard input), the same
// file as another of them or as a CSV file of `names`. The messages are
// those writing would give.
Status check_output_places(const JobOptions& options, const OutputNames& names,
                           std::span<const std::string> inputs);

// What a job has written so far, which every later output is checked
// against, and what its summary will say, whatever the job's outcome.
struct JobRecord {
  // Names input i in messages.
  std::function<std::string(std::size_t)> input_path;
  // Two output names that lead to one file (a hard link, a symbolic link)
  // would have the later output replace the earlier one's file.
  std::vector<WrittenFile> written = {};
  JobSummary summary = {};

  // The rules of the outputs: not an input of `input` (none before reading
  // began), not a file written before.
  OutputGuard guard(const JobReading* input, FileIdentity* identity = nullptr,
                    FileIdentity* replaced = nullptr) const;
};

// Ends the reading, lists when asked, then writes the CSV files; the chart,
// titled `title`, follows when asked, then the line of what was passed over.
// What each writes goes into `record`.
Status write_outputs(ReadingStore& store, const JobOptions& options,
                     ProgressLine& progress, const OutputNames& names,
                     const JobReading& input, std::string_view title, JobRecord& record);

// The targets of the outputs beyond the CSV files, in the order they are
// written, each with the option that names it ("--table") and what its
// failures begin with, the summary last; a target not asked for is unset.
struct NamedTarget {
  std::string_view option;
  const std::optional<std::string>* target;
  std::string_view failure;
};
std::vector<NamedTarget> output_targets(const JobOptions& options);

// The end of every job, with its `result`: the summary, when one is asked
// for, with what `input` counted (none when reading had not begun), the
// series written, the exit status and the error of a failed job. A failed
// job's summary is written only where its own checks allow. Returns the
// result, or on success the summary's failure.
Status finish_job(Status result, const JobOptions& options, const OutputNames& names,
                  std::span<const std::string> named_inputs, const JobReading* input,
                  JobRecord& record);

}  // namespace zrk_tm_temp
