// The two conversion jobs: one data file, or every data file of a tree.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.hpp"
#include "base/file_access.hpp"
#include "base/progress.hpp"
#include "base/vocabulary.hpp"
#include "job/job_outputs.hpp"
#include "job/jobs.hpp"
#include "job/search.hpp"
#include "read/decompressor.hpp"
#include "read/reader.hpp"
#include "store/memory_budget.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

// Bytes of the regular file at `system_path`; 0 when it is none or cannot
// be examined, which leaves the progress line without a total.
std::uint64_t size_of(const std::string& system_path) {
  struct stat info {};
  if (stat_input(system_path, info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// A quarter of the budget for the fields of one long line, beside the
// readings.
std::size_t line_allowance(const StoreLimits& limits) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(limits.memory_budget / 4, SIZE_MAX));
}

// What every job reads its inputs into and with: a store under its
// limits, the reading state with the line allowance of those limits and the
// options' decompression, filter and keeping going, and the progress line.
struct JobSetUp {
  JobSetUp(const JobOptions& options, const StoreLimits& limits)
      : store(limits), progress(options.progress) {
    input.settings.line_allowance = line_allowance(limits);
    input.settings.decompress = options.decompress;
    // A decoder's dictionary or window is memory as the readings are.
    input.settings.decoder_memory = limits.memory_budget;
    input.settings.filter = options.filter;
    input.settings.passed_over = options.passed_over;
    // The summary says how many lines were read.
    input.settings.count_lines = options.summary_file.has_value();
  }

  ReadingStore store;
  JobReading input;
  ProgressLine progress;
};

// The limits a job was given, or else its default ones, or why there are
// none it can work in.
Status job_limits(const JobOptions& options, const OutputNames& names,
                  std::span<const std::string> inputs, StoreLimits& limits) {
  if (Status s = check_output_places(options, names, inputs); !s.ok()) return s;
  if (options.limits) {
    limits = *options.limits;
  } else {
    // Below the floor the readings are still held up to it before any goes
    // to disk: a small file converts in what little there is, and one that
    // does not fit ends with "out of memory" when memory runs out.
    limits.memory_budget = std::max(default_memory_budget(), kLeastMemoryBudget);
  }
  if (options.output_directory) limits.spill_directory = *options.output_directory;
  limits.order = options.order;
  return Status();
}

// The text that names input i in messages, given the path it is opened by.
using PathText = std::function<std::string(std::size_t, std::string_view)>;

// Reads the inputs 0 to count - 1 in their order, each opened by
// `system_path(i)` and named `path_text(i, system_path(i))` in messages;
// under -k one that cannot be read is passed over, and the job goes on
// without it.
Status read_inputs(std::size_t count, const PathText& path_text,
                   const std::function<std::string(std::size_t)>& system_path,
                   const JobOptions& options, ReadingStore& store, JobReading& input,
                   ProgressLine& progress) {
  if (progress.enabled()) {
    input.settings.progress = &progress;
    input.counts.progress_count.total_files = count;
    for (std::size_t i = 0; i < count; ++i)
      input.counts.progress_count.total_bytes += size_of(system_path(i));
  }
  for (input.counts.input = 0; input.counts.input < count; ++input.counts.input) {
    const std::size_t i = input.counts.input;
    const std::string system = system_path(i);
    if (Status s = read_data(path_text(i, system), system, store, input); !s.ok()) {
      if (options.passed_over == nullptr || !input.counts.file_unreadable) return s;
      progress.erase();
      pass_over_file(*options.passed_over, s);
    }
    ++input.counts.progress_count.files;
  }
  return Status();
}

Status search_and_convert(std::string_view directory, const JobOptions& options,
                          const OutputNames& names, const StoreLimits& limits,
                          FoundFiles& found, std::optional<JobSetUp>& job,
                          JobRecord& record) {
  // The list of found files takes its share of the budget as a long line
  // does; the readings get what it leaves.
  found.allowance = line_allowance(limits);
  if (Status s = find_files_regex(directory, pattern_fname, found); !s.ok()) {
    return s;
  }
  StoreLimits store_limits = limits;
  store_limits.memory_budget -= found.held_bytes;
  job.emplace(options, store_limits);
  job->input.settings.pass_over_special_files = true;
  const auto system_path = [&found](std::size_t i) { return system_path_of(found, i); };
  if (Status s = read_inputs(
          found.files.size(),
          [](std::size_t /*i*/, std::string_view system) {
            return to_utf8_lossy(system);
          },
          system_path, options, job->store, job->input, job->progress);
      !s.ok())
    return s;
  return write_outputs(job->store, options, job->progress, names, job->input, directory,
                       record);
}

// The name the output names are made from: the base name, less the suffix
// of a compressed file that was read decompressed.
std::string_view naming_base(std::string_view path, bool decompressed) {
  const std::string_view base = base_name(path);
  return decompressed ? without_compressed_suffix(base) : base;
}

// Without ".txt" all four files would get the base name itself, which may
// be the input's own name.
Status check_naming(std::string_view path, std::string_view base) {
  if (base.find(".txt") != std::string_view::npos) return Status();
  return Status::error("Error naming csv files for " + std::string(path) +
                       ": file name contains no .txt");
}

}  // namespace

Status parse_data_file(std::string_view path, bool show) {
  return parse_data_file(path, JobOptions{.show = show});
}

namespace {

// `inputs` is the path as one named input, for the outputs' checks.
Status convert_file(std::string_view path, std::span<const std::string> inputs,
                    const JobOptions& options, const OutputNames& names,
                    std::optional<JobSetUp>& job, JobRecord& record) {
  // Known before the input is opened, since the suffix a decompressed file
  // loses holds no ".txt": a long file is not read, nor a stream used up,
  // for nothing. A directory's reading fails at once, and that error,
  // which says what the path is, comes first.
  struct stat info {};
  const bool directory =
      stat_path(std::string(path), info, true) == 0 && S_ISDIR(info.st_mode);
  if (!directory && !path.ends_with('/')) {
    if (Status s = check_naming(path, base_name(path)); !s.ok()) return s;
  }
  StoreLimits limits;
  if (Status s = job_limits(options, names, inputs, limits); !s.ok()) return s;
  // What the user names is opened as it is: a FIFO is waited on, as cat
  // does, since that is how a decompressed stream is fed in.
  job.emplace(options, limits);
  if (job->progress.enabled()) {
    job->input.settings.progress = &job->progress;
    job->input.counts.progress_count.total_bytes = size_of(std::string(path));
  }
  if (Status s = read_data(path, path, job->store, job->input); !s.ok()) return s;
  const std::string_view base = naming_base(path, job->input.counts.decompressed_last);
  if (Status s = check_naming(path, base); !s.ok()) return s;
  return write_outputs(job->store, options, job->progress, output_names(base, options),
                       job->input, path, record);
}

Status convert_files(std::span<const std::string> paths, const JobOptions& options,
                     const OutputNames& names, std::optional<JobSetUp>& job,
                     JobRecord& record) {
  StoreLimits limits;
  if (Status s = job_limits(options, names, paths, limits); !s.ok()) return s;
  job.emplace(options, limits);
  const auto system_path = [paths](std::size_t i) { return paths[i]; };
  if (Status s = read_inputs(
          paths.size(),
          [&record](std::size_t i, std::string_view) { return record.input_path(i); },
          system_path, options, job->store, job->input, job->progress);
      !s.ok())
    return s;
  std::string title;
  for (std::size_t i = 0; i < paths.size(); ++i)
    title += (i == 0 ? "" : ", ") + record.input_path(i);
  return write_outputs(job->store, options, job->progress, names, job->input, title,
                       record);
}

const JobReading* reading_of(const std::optional<JobSetUp>& job) {
  return job ? &job->input : nullptr;
}

}  // namespace

Status parse_data_file(std::string_view path, const JobOptions& options) {
  const OutputNames names = output_names(naming_base(path, options.decompress), options);
  JobRecord record{.input_path = [path](std::size_t) { return std::string(path); }};
  std::optional<JobSetUp> job;
  const std::string input(path);
  const std::span<const std::string> inputs(&input, 1);
  Status result = convert_file(path, inputs, options, names, job, record);
  return finish_job(std::move(result), options, names, inputs, reading_of(job), record);
}

Status parse_data_files(std::span<const std::string> paths, const JobOptions& options) {
  const OutputNames names = output_names(std::nullopt, options);
  JobRecord record{.input_path = [paths](std::size_t i) {
    return paths[i] == kStandardInput ? std::string(kStandardInputText) : paths[i];
  }};
  std::optional<JobSetUp> job;
  Status result = convert_files(paths, options, names, job, record);
  return finish_job(std::move(result), options, names, paths, reading_of(job), record);
}

Status parse_data_dir(std::string_view directory, bool show) {
  return parse_data_dir(directory, JobOptions{.show = show});
}

Status parse_data_dir(std::string_view directory, const JobOptions& options) {
  if (!options.quiet)
    print_line("parsing data from directory: " + std::string(directory),
               options.messages);
  const OutputNames names = output_names(std::nullopt, options);
  FoundFiles found;
  JobRecord record{
      .input_path = [&found](std::size_t file) { return path_text_of(found, file); }};
  std::optional<JobSetUp> job;
  StoreLimits limits;
  Status result = job_limits(options, names, {}, limits);
  if (result.ok())
    result = search_and_convert(directory, options, names, limits, found, job, record);
  return finish_job(std::move(result), options, names, {}, reading_of(job), record);
}

}  // namespace zrk_tm_temp
