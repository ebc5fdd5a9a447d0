// A job's outputs: each CSV file with what is gathered as it is written,
// then the chart and the summary.
#include "job/job_outputs.hpp"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  return save_text_file(*options.summary_file, summary_json(summary) + "\n", guard);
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
                                 files.guard(&identity, &replaced), options.style,
                                 plot != nullptr ? &*plot->series[i] : nullptr,
                                 summary.series[i] ? &*summary.series[i] : nullptr);
        !s.ok()) {
      return s;
    }
    files.written.push_back(WrittenFile{identity, names[i]});
    // A second name of the file replaced (a hard link) is a name of it too.
    if (!(replaced == FileIdentity{}))
      files.written.push_back(WrittenFile{replaced, names[i]});
    // The long table reads every series again.
    if (!options.table_file) store.release(i);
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
    if (Status s = disp_data(store, options.style, options.filter.sensors); !s.ok())
      return s;
  }
  std::optional<JobPlot> plot;
  if (options.plot_file) plot = start_plot(store, options.filter);
  JobFiles files{.inputs = input.counts.files_read, .input_path = input_path};
  if (Status s =
          write_series(store, options, names, summary, plot ? &*plot : nullptr, files);
      !s.ok())
    return s;
  if (options.table_file) {
    FileIdentity identity;
    CsvBuffer buffer;
    if (Status s = save_table_csv(store, options.filter.sensors, *options.table_file,
                                  buffer, files.guard(&identity), options.style);
        !s.ok())
      return s;
    files.written.push_back(WrittenFile{identity, *options.table_file});
    if (!options.quiet)
      print_line("save table to file " + *options.table_file, options.messages);
  }
  if (plot) {
    FileIdentity identity;
    if (Status s =
            save_plot(*plot, chart_title(title, options.filter), *options.plot_file,
                      options.plot_format, files.guard(&identity));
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
  const int examined =
      path == kStandardInput ? ::fstat(STDIN_FILENO, &info) : stat_path(path, info, true);
  if (examined != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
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
  const std::pair<const std::optional<std::string>*, std::string_view> outputs[] = {
      {&options.table_file, kCsvFailure},
      {&options.plot_file, kPlotFailure},
      {&options.summary_file, kSummaryFailure}};
  for (const auto& [file, what] : outputs) {
    if (!*file) continue;
    const std::string& name = **file;
    const auto failure = [&name, what = what](std::string_view why) {
      return Status::error(std::string(what) + name + ": " + std::string(why));
    };
    TargetPlace place;
    if (const int error = examine_target(name, place); error != 0)
      return failure(os_error_text(error));
    if (!place.known) continue;
    for (const std::string& input : inputs) {
      if (place.file != FileIdentity{} && input_file(input) == place.file) {
        return failure(
            "is the same file as the input " +
            (input == kStandardInput ? std::string(kStandardInputText) : input));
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
