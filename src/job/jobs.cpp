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
#include "job/jobs.hpp"
#include "job/search.hpp"
#include "output/csv_writer.hpp"
#include "output/listing.hpp"
#include "output/summary.hpp"
#include "plot/plot.hpp"
#include "read/decompressor.hpp"
#include "read/reader.hpp"
#include "store/memory_budget.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

namespace {

using OutputNames = std::array<std::string, kSensorCount>;

std::string replace_all(std::string_view text, std::string_view from,
                        std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    result.append(text.substr(start, at - start)).append(to);
  }
  result.append(text.substr(start));
  return result;
}

// Bytes of the regular file at `system_path`; 0 when it is none or cannot
// be examined, which leaves the progress line without a total.
std::uint64_t size_of(const std::string& system_path) {
  struct stat info {};
  if (stat_path(system_path, info, true) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// A quarter of the budget for the fields of one long line, beside the
// readings.
std::size_t line_allowance(const StoreLimits& limits) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(limits.memory_budget / 4, SIZE_MAX));
}

// What both jobs read with: the line allowance of their limits, and the
// options' decompression, filter and keeping going.
void set_up_reading(const JobOptions& options, const StoreLimits& limits,
                    JobReading& input) {
  input.settings.line_allowance = line_allowance(limits);
  input.settings.decompress = options.decompress;
  // A decoder's dictionary or window is memory as the readings are.
  input.settings.decoder_memory = limits.memory_budget;
  input.settings.filter = options.filter;
  input.settings.passed_over = options.passed_over;
}

// Completes `summary` with what the job read and writes it where the
// options say, under the rules of the outputs that `guard` holds.
Status write_summary(JobSummary& summary, const JobOptions& options,
                     const JobReading& input, const OutputGuard& guard) {
  summary.options_json = options.summary_options;
  summary.files = input.counts.files_converted;
  summary.bytes = input.counts.progress_count.bytes;
  summary.lines = input.counts.lines;
  if (options.passed_over != nullptr) summary.passed_over = *options.passed_over;
  summary.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - options.started)
          .count();
  const std::string json = summary_json(summary);
  if (*options.summary_file == "-") {
    print_line(json);
    return Status();
  }
  return save_text_file(*options.summary_file, json + "\n", guard);
}

// What every output of a job is checked against: the inputs it must not
// overwrite and the outputs written before it, each by the name messages
// give it.
struct JobFiles {
  std::span<const ReadFile> inputs;
  std::function<std::string(std::size_t)> input_path;
  // Two output names that lead to one file (a hard link, a symbolic link)
  // would have the later output replace the earlier one's file.
  std::vector<WrittenFile> written = {};

  OutputGuard guard(FileIdentity* identity = nullptr,
                    FileIdentity* replaced = nullptr) const {
    return OutputGuard{.inputs = inputs,
                       .input_path = input_path,
                       .outputs = written,
                       .written = identity,
                       .replaced = replaced};
  }
};

// Writes sensor i to names[i] for each sensor asked for, announcing each
// file once it is written, with its figures into `summary` and its readings
// into `plot` when they are asked for.
Status write_series(ReadingStore& store, const JobOptions& options,
                    const OutputNames& names, JobSummary& summary, JobPlot* plot,
                    JobFiles& files) {
  CsvBuffer buffer;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((options.filter.sensors & (1u << i)) == 0) continue;
    if (options.summary_file) summary.series[i].emplace();
    FileIdentity identity;
    FileIdentity replaced;
    if (Status s = save_data_csv(store, i, names[i], tm_idx_write[i], buffer,
                                 files.guard(&identity, &replaced), options.iso_8601,
                                 plot != nullptr ? &*plot->series[i] : nullptr,
                                 summary.series[i] ? &*summary.series[i] : nullptr);
        !s.ok()) {
      return s;
    }
    files.written.push_back(WrittenFile{identity, names[i]});
    // A second name of the file replaced (a hard link) is a name of it too.
    if (!(replaced == FileIdentity{}))
      files.written.push_back(WrittenFile{replaced, names[i]});
    store.release(i);
    if (!options.quiet) print_line("save csv data to file " + names[i], options.messages);
  }
  return Status();
}

// Ends the reading, lists when asked, then writes the CSV files; the chart,
// titled `title`, and the summary follow when asked.
Status write_outputs(ReadingStore& store, const JobOptions& options,
                     ProgressLine& progress, const OutputNames& names,
                     const JobReading& input,
                     const std::function<std::string(std::size_t)>& input_path,
                     std::string_view title) {
  if (Status s = store.finish(); !s.ok()) return s;
  JobSummary summary;
  summary.bytes_kept_on_disk = store.bytes_kept_on_disk();
  progress.erase();
  if (options.show) {
    if (Status s = disp_data(store, options.iso_8601, options.filter.sensors); !s.ok())
      return s;
  }
  std::optional<JobPlot> plot;
  if (options.plot_file) plot = start_plot(store, options.filter.sensors);
  JobFiles files{.inputs = input.counts.files_read, .input_path = input_path};
  if (Status s =
          write_series(store, options, names, summary, plot ? &*plot : nullptr, files);
      !s.ok())
    return s;
  if (plot) {
    FileIdentity identity;
    if (Status s = save_plot(*plot, title, *options.plot_file, options.plot_format,
                             files.guard(&identity));
        !s.ok())
      return s;
    files.written.push_back(WrittenFile{identity, *options.plot_file});
    if (!options.quiet)
      print_line("save plot to file " + *options.plot_file, options.messages);
  }
  if (options.passed_over != nullptr) {
    print_line("passed over: bad lines " + std::to_string(options.passed_over->lines) +
                   ", unreadable files " + std::to_string(options.passed_over->files),
               options.messages);
  }
  if (!options.summary_file) return Status();
  return write_summary(summary, options, input, files.guard());
}

// 0 when `path` is a directory, else why not.
int directory_error(const std::string& path) {
  struct stat info {};
  if (stat_path(path, info, true) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// The directories of the chart and the summary must be there before any
// input is read, as the output directory must: a long job should not fail
// at its end for want of them. The messages are those writing would give.
Status check_output_places(const JobOptions& options) {
  const auto check = [](const std::string& directory, std::string_view what,
                        const std::string& named) {
    const int error = directory_error(directory);
    return error == 0
               ? Status()
               : Status::error(std::string(what) + named + ": " + os_error_text(error));
  };
  if (options.output_directory) {
    const std::string& directory = *options.output_directory;
    if (Status s = check(directory, "Error opening output directory ", directory);
        !s.ok())
      return s;
  }
  if (options.plot_file) {
    const std::string& file = *options.plot_file;
    if (Status s = check(directory_of(file), kPlotFailure, file); !s.ok()) return s;
  }
  if (options.summary_file && *options.summary_file != "-") {
    const std::string& file = *options.summary_file;
    if (Status s = check(directory_of(file), kSummaryFailure, file); !s.ok()) return s;
  }
  return Status();
}

// The limits a job was given, or else its default ones, or why there are
// none it can work in.
Status job_limits(const JobOptions& options, StoreLimits& limits) {
  if (Status s = check_output_places(options); !s.ok()) return s;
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

// The outputs' names: for one data file, its base name with each ".txt"
// replaced by "_<sensor>.csv"; for a tree, "ZRK_data_<sensor>.csv"; in the
// output directory, if the job has one.
OutputNames output_names(std::optional<std::string_view> base,
                         const JobOptions& options) {
  std::string directory;
  if (options.output_directory) {
    directory = *options.output_directory;
    if (!directory.ends_with('/')) directory += '/';
  }
  OutputNames names;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    const std::string sensor(tm_idx_write[i]);
    names[i] = directory + (base ? replace_all(*base, ".txt", "_" + sensor + ".csv")
                                 : "ZRK_data_" + sensor + ".csv");
  }
  return names;
}

// Reads the inputs 0 to count - 1 in their order, each opened by
// `system_path(i)` and named `path_text(i)` in messages; under -k one that
// cannot be read is passed over, and the job goes on without it.
Status read_inputs(std::size_t count,
                   const std::function<std::string(std::size_t)>& path_text,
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
    if (Status s = read_data(path_text(i), system_path(i), store, input); !s.ok()) {
      if (options.passed_over == nullptr || !input.counts.file_unreadable) return s;
      progress.erase();
      pass_over_file(*options.passed_over, s);
    }
    ++input.counts.progress_count.files;
  }
  return Status();
}

Status search_and_convert(std::string_view directory, const JobOptions& options,
                          const StoreLimits& limits) {
  // The list of found files takes its share of the budget as a long line
  // does; the readings get what it leaves.
  FoundFiles found;
  found.allowance = line_allowance(limits);
  if (Status s = find_files_regex(directory, pattern_fname, found); !s.ok()) {
    return s;
  }
  StoreLimits store_limits = limits;
  store_limits.memory_budget -= found.held_bytes;
  ReadingStore store(store_limits);
  JobReading input;
  set_up_reading(options, store_limits, input);
  input.settings.pass_over_special_files = true;
  ProgressLine progress(options.progress);
  const auto system_path = [&found](std::size_t i) { return system_path_of(found, i); };
  if (Status s = read_inputs(
          found.files.size(),
          [&found](std::size_t i) { return to_utf8_lossy(system_path_of(found, i)); },
          system_path, options, store, input, progress);
      !s.ok())
    return s;
  return write_outputs(
      store, options, progress, output_names(std::nullopt, options), input,
      [&found](std::size_t file) { return path_text_of(found, file); }, directory);
}

// The name the output names are made from: the base name, less the suffix
// of a compressed file that was read decompressed.
std::string_view naming_base(std::string_view path, bool decompressed) {
  const std::string_view base = base_name(path);
  return decompressed ? without_compressed_suffix(base) : base;
}

}  // namespace

Status parse_data_file(std::string_view path, bool show) {
  return parse_data_file(path, JobOptions{.show = show});
}

Status parse_data_file(std::string_view path, const JobOptions& options) {
  StoreLimits limits;
  if (Status s = job_limits(options, limits); !s.ok()) return s;
  ReadingStore store(limits);
  // What the user names is opened as it is: a FIFO is waited on, as cat
  // does, since that is how a decompressed stream is fed in.
  JobReading input;
  set_up_reading(options, limits, input);
  ProgressLine progress(options.progress);
  if (progress.enabled()) {
    input.settings.progress = &progress;
    input.counts.progress_count.total_bytes = size_of(std::string(path));
  }
  if (Status s = read_data(path, path, store, input); !s.ok()) return s;
  const std::string_view base = naming_base(path, input.counts.decompressed_last);
  // Without ".txt" all four files would get the base name itself, which may
  // be the input's own name.
  if (base.find(".txt") == std::string_view::npos) {
    return Status::error("Error naming csv files for " + std::string(path) +
                         ": file name contains no .txt");
  }
  return write_outputs(
      store, options, progress, output_names(base, options), input,
      [path](std::size_t) { return std::string(path); }, path);
}

Status parse_data_files(std::span<const std::string> paths, const JobOptions& options) {
  StoreLimits limits;
  if (Status s = job_limits(options, limits); !s.ok()) return s;
  ReadingStore store(limits);
  JobReading input;
  set_up_reading(options, limits, input);
  ProgressLine progress(options.progress);
  const auto path_text = [paths](std::size_t i) {
    return paths[i] == kStandardInput ? std::string(kStandardInputText) : paths[i];
  };
  const auto system_path = [paths](std::size_t i) { return paths[i]; };
  if (Status s = read_inputs(paths.size(), path_text, system_path, options, store, input,
                             progress);
      !s.ok())
    return s;
  std::string title;
  for (std::size_t i = 0; i < paths.size(); ++i)
    title += (i == 0 ? "" : ", ") + path_text(i);
  return write_outputs(store, options, progress, output_names(std::nullopt, options),
                       input, path_text, title);
}

Status parse_data_dir(std::string_view directory, bool show) {
  return parse_data_dir(directory, JobOptions{.show = show});
}

Status parse_data_dir(std::string_view directory, const JobOptions& options) {
  if (!options.quiet)
    print_line("parsing data from directory: " + std::string(directory),
               options.messages);
  StoreLimits limits;
  if (Status s = job_limits(options, limits); !s.ok()) return s;
  return search_and_convert(directory, options, limits);
}

}  // namespace zrk_tm_temp
