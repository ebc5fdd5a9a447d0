// A job's outputs: each CSV file with what is gathered as it is written,
// then the chart and the summary.
#include "job/job_outputs.hpp"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/console.hpp"
#include "base/file_access.hpp"
#include "output/csv_writer.hpp"
#include "output/listing.hpp"
#include "output/output_file.hpp"
#include "output/summary.hpp"
#include "output/table_writer.hpp"
#include "output/wide_writer.hpp"
#include "plot/plot.hpp"
#include "read/file_source.hpp"

namespace zrk_tm_temp {

namespace {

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

// An output whose writing runs out of memory is named in the message, as
// any other failure of it is: what was written before it stays.
template <typename Write>
Status within_memory(std::string_view what, const std::string& name, Write&& write) {
  try {
    return write();
  } catch (const std::bad_alloc&) {
    return Status::error(std::string(what) + name + ": out of memory");
  }
}

// What the outputs written after the CSV files take: the finished store,
// the chart's columns when one is asked for, and the chart's title.
struct OutputSources {
  ReadingStore& store;
  const JobOptions& options;
  JobPlot* plot;
  std::string_view title;
};

// One output of a job beyond its CSV files: the option that names its
// target, what its failures begin with, the line that says it is written,
// whether it reads the series again after the CSV files' pass, and how it
// is written. The early checks, the writing and the release of the series
// all go by these rows, in their order, the summary last of all.
struct OutputRow {
  std::string_view option;
  std::optional<std::string> JobOptions::*target;
  std::string_view failure;
  std::string_view written;
  bool reads_series_again;
  Status (*write)(const OutputSources& sources, const std::string& name,
                  const OutputGuard& guard);
};

constexpr OutputRow kOutputRows[] = {
    {"--table", &JobOptions::table_file, kCsvFailure, "save table to file ", true,
     [](const OutputSources& from, const std::string& name, const OutputGuard& guard) {
       CsvBuffer buffer;
       return save_table_csv(from.store, from.options.filter.sensors, name, buffer, guard,
                             from.options.style);
     }},
    {"--wide", &JobOptions::wide_file, kCsvFailure, "save wide table to file ", true,
     [](const OutputSources& from, const std::string& name, const OutputGuard& guard) {
       CsvBuffer buffer;
       return save_wide_csv(from.store, from.options.filter.sensors, name, buffer, guard,
                            from.options.style);
     }},
    // The chart's columns are filled in the CSV files' pass.
    {"--plot", &JobOptions::plot_file, kPlotFailure, "save plot to file ", false,
     [](const OutputSources& from, const std::string& name, const OutputGuard& guard) {
       return save_plot(*from.plot, chart_title(from.title, from.options.filter), name,
                        from.options.plot_format, guard);
     }},
};

// Whether an output asked for reads the series again after the CSV files.
bool keeps_series(const JobOptions& options) {
  for (const OutputRow& row : kOutputRows) {
    if (row.reads_series_again && options.*row.target) return true;
  }
  return false;
}

// Writes sensor i to names[i] for each sensor asked for, announcing each
// file once it is written, with its figures into `summary` and its readings
// into `plot` when they are asked for.
Status write_series(ReadingStore& store, const JobOptions& options,
                    const OutputNames& names, JobPlot* plot, const JobReading& input,
                    JobRecord& record) {
  JobSummary& summary = record.summary;
  CsvBuffer buffer;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((options.filter.sensors & (1u << i)) == 0) continue;
    if (options.summary_file) summary.series[i].emplace();
    FileIdentity identity;
    FileIdentity replaced;
    if (Status s = within_memory(kCsvFailure, names[i],
                                 [&] {
                                   return save_data_csv(
                                       store, i, names[i], tm_idx_write[i], buffer,
                                       record.guard(&input, &identity, &replaced),
                                       options.style,
                                       plot != nullptr ? &*plot->series[i] : nullptr,
                                       summary.series[i] ? &*summary.series[i] : nullptr);
                                 });
        !s.ok()) {
      return s;
    }
    record.written.push_back(WrittenFile{identity, names[i]});
    // A second name of the file replaced (a hard link) is a name of it too.
    if (!(replaced == FileIdentity{}))
      record.written.push_back(WrittenFile{replaced, names[i]});
    if (!keeps_series(options)) store.release(i);
    if (!options.quiet) print_line("save csv data to file " + names[i], options.messages);
  }
  return Status();
}

// 0 when `path` is a directory, else why not.
int directory_error(const std::string& path) {
  struct stat info {};
  if (stat_path(path, info, true) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

OutputGuard JobRecord::guard(const JobReading* input, FileIdentity* identity,
                             FileIdentity* replaced) const {
  return OutputGuard{.inputs = input != nullptr
                                   ? std::span<const ReadFile>(input->counts.files_read)
                                   : std::span<const ReadFile>(),
                     .input_path = input_path,
                     .outputs = written,
                     .written = identity,
                     .replaced = replaced};
}

std::vector<NamedTarget> output_targets(const JobOptions& options) {
  std::vector<NamedTarget> targets;
  for (const OutputRow& row : kOutputRows)
    targets.push_back({row.option, &(options.*row.target), row.failure});
  targets.push_back({"--summary", &options.summary_file, kSummaryFailure});
  return targets;
}

Status write_outputs(ReadingStore& store, const JobOptions& options,
                     ProgressLine& progress, const OutputNames& names,
                     const JobReading& input, std::string_view title, JobRecord& record) {
  if (Status s = store.finish(); !s.ok()) return s;
  record.summary.bytes_kept_on_disk = store.bytes_kept_on_disk();
  progress.erase();
  if (options.show) {
    if (Status s = disp_data(store, options.style, options.filter.sensors); !s.ok())
      return s;
  }
  std::optional<JobPlot> plot;
  if (options.plot_file) plot = start_plot(store, options.filter);
  if (Status s =
          write_series(store, options, names, plot ? &*plot : nullptr, input, record);
      !s.ok())
    return s;
  const OutputSources sources{store, options, plot ? &*plot : nullptr, title};
  for (const OutputRow& row : kOutputRows) {
    const std::optional<std::string>& target = options.*row.target;
    if (!target) continue;
    FileIdentity identity;
    if (Status s = within_memory(
            row.failure, *target,
            [&] { return row.write(sources, *target, record.guard(&input, &identity)); });
        !s.ok())
      return s;
    record.written.push_back(WrittenFile{identity, *target});
    if (!options.quiet) print_line(std::string(row.written) + *target, options.messages);
  }
  const PassedOver* passed = options.passed_over;
  // -q keeps this line for when something was passed over.
  if (passed != nullptr && (!options.quiet || passed->lines + passed->files != 0)) {
    print_line("passed over: bad lines " + std::to_string(passed->lines) +
                   ", unreadable files " + std::to_string(passed->files),
               options.messages);
  }
  return Status();
}

Status finish_job(Status result, const JobOptions& options, const OutputNames& names,
                  std::span<const std::string> named_inputs, const JobReading* input,
                  JobRecord& record) {
  if (!options.summary_file) return result;
  if (!result.ok()) {
    // The summary's own place may be what failed, or was not yet checked.
    JobOptions summary_only = options;
    summary_only.output_directory.reset();
    for (const OutputRow& row : kOutputRows) (summary_only.*row.target).reset();
    if (!check_output_places(summary_only, names, named_inputs).ok()) return result;
  }
  JobSummary& summary = record.summary;
  summary.options_json = options.summary_options;
  if (input != nullptr) {
    summary.files = input->counts.files_converted;
    summary.bytes = input->counts.progress_count.bytes;
    summary.lines = input->counts.lines;
  }
  const PassedOver* passed = options.passed_over;
  if (passed != nullptr) summary.passed_over = *passed;
  const bool passed_any = passed != nullptr && passed->lines + passed->files != 0;
  summary.exit_status = !result.ok() ? 1 : passed_any ? 3 : 0;
  if (!result.ok()) summary.error = result.message();
  summary.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - options.started)
          .count();
  Status written = save_text_file(*options.summary_file, summary_json(summary) + "\n",
                                  record.guard(input));
  return result.ok() ? written : result;
}

namespace {

// Where an output would land, to tell two outputs that are one file apart
// before either is written: the file it replaces, or for a new one its
// directory and name. A descriptor of the process is a stream, which two
// outputs may share as they do a terminal.
struct TargetPlace {
  bool known = false;
  FileIdentity file = {};
  FileIdentity directory = {};
  std::string name = {};
  friend bool operator==(const TargetPlace&, const TargetPlace&) = default;
};

// Why `target` cannot take an output, as an OS error number, or 0; and
// where it would land.
int examine_target(const std::string& name, TargetPlace& place) {
  if (name.empty()) return ENOENT;  // as opening it would say
  OutputTarget target;
  if (const int error = find_output_target(name, target); error != 0) return error;
  if (target.descriptor >= 0) {
    if (S_ISREG(target.old.st_mode))
      place = TargetPlace{.known = true, .file = identity_of(target.old)};
    return 0;
  }
  if (target.exists) {
    if (S_ISDIR(target.old.st_mode)) return EISDIR;
    if (!may_use_entry(target.path, target.old)) return EACCES;
    if (!S_ISREG(target.old.st_mode)) return 0;
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    place = TargetPlace{.known = true, .file = identity_of(target.old)};
    return 0;
  }
  const std::string directory = directory_of(target.path);
  struct stat info {};
  if (stat_path(directory, info, true) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errno;
  place = TargetPlace{.known = true,
                      .directory = identity_of(info),
                      .name = std::string(base_name(target.path))};
  return 0;
}

// The file an input named on the command line is, if it can be examined.
std::optional<FileIdentity> input_file(const std::string& path) {
  struct stat info {};
  if (stat_input(path, info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identity_of(info);
}

}  // namespace

Status check_output_places(const JobOptions& options, const OutputNames& names,
                           std::span<const std::string> inputs) {
  if (options.output_directory) {
    const std::string& directory = *options.output_directory;
    const int error = directory_error(directory);
    if (error != 0) {
      return Status::error("Error opening output directory " + directory + ": " +
                           os_error_text(error));
    }
  }
  // Where the CSV files land, which the other outputs must not be; the CSV
  // files themselves are checked as each is written.
  std::vector<std::pair<TargetPlace, std::string>> taken;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((options.filter.sensors & (1u << i)) == 0) continue;
    TargetPlace place;
    if (examine_target(names[i], place) == 0 && place.known)
      taken.emplace_back(place, names[i]);
  }
  std::vector<std::optional<FileIdentity>> input_files;
  for (const std::string& input : inputs) input_files.push_back(input_file(input));
  for (const NamedTarget& output : output_targets(options)) {
    if (!*output.target) continue;
    const std::string& name = **output.target;
    const auto failure = [&name, what = output.failure](std::string_view why) {
      return Status::error(std::string(what) + name + ": " + std::string(why));
    };
    TargetPlace place;
    if (const int error = examine_target(name, place); error != 0)
      return failure(os_error_text(error));
    if (!place.known) continue;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (place.file != FileIdentity{} && input_files[i] == place.file) {
        return failure(
            "is the same file as the input " +
            (inputs[i] == kStandardInput ? std::string(kStandardInputText) : inputs[i]));
      }
    }
    for (const auto& [other, other_name] : taken) {
      if (other == place) return failure("is the same file as the output " + other_name);
    }
    taken.emplace_back(place, name);
  }
  return Status();
}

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

}  // namespace zrk_tm_temp
