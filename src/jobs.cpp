// The two conversion jobs: one data file, or every data file of a tree.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "csv_writer.hpp"
#include "file_access.hpp"
#include "reader.hpp"
#include "zrk_tm_temp.hpp"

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

// Sorts, lists when asked, then writes sensor i to names[i], announcing each
// file once it is written.
Status write_series(TMseries& series, bool show, const std::array<std::string, 4>& names,
                    const std::vector<InputFile>& inputs) {
  sort_data(series);
  if (show) {
    if (Status s = disp_data(series); !s.ok()) return s;
  }
  CsvBuffer buffer;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (Status s = save_data_csv(series[i], names[i], tm_idx_write[i], buffer, inputs);
        !s.ok()) {
      return s;
    }
    print_line("save csv data to file " + names[i]);
  }
  return Status();
}

// The size of each found file, so that the reader knows how much input is
// still to come. What cannot be examined counts as empty.
std::vector<std::uint64_t> file_sizes(const std::vector<FoundFile>& found) {
  std::vector<std::uint64_t> sizes(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    struct stat info {};
    if (stat_path(found[i].system_path, info, true) == 0 && S_ISREG(info.st_mode)) {
      sizes[i] = static_cast<std::uint64_t>(info.st_size);
    }
  }
  return sizes;
}

}  // namespace

Status parse_data_file(std::string_view path, bool show) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base_name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  TMseries series;
  // What the user names is opened as it is: a FIFO is waited on, as cat
  // does, since that is how a decompressed stream is fed in.
  JobInput input;
  if (Status s = read_data(path, path, series, input); !s.ok()) return s;
  // Without ".txt" all four files would get the base name itself, which may
  // be the input's own name.
  if (base_name.find(".txt") == std::string_view::npos) {
    return Status::error("Error naming csv files for " + std::string(path) +
                         ": file name contains no .txt");
  }
  std::array<std::string, 4> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string replacement = "_";
    replacement.append(tm_idx_write[i]).append(".csv");
    names[i] = replace_all(base_name, ".txt", replacement);
  }
  return write_series(series, show, names, input.files_read);
}

Status parse_data_dir(std::string_view directory, bool show) {
  TMseries series;
  print_line("parsing data from directory: " + std::string(directory));
  std::vector<FoundFile> found;
  if (Status s = find_files_regex(directory, pattern_fname, found); !s.ok()) {
    return s;
  }
  const std::vector<std::uint64_t> sizes = file_sizes(found);
  JobInput input;
  input.pass_over_special_files = true;
  for (std::uint64_t size : sizes) input.later_bytes += size;
  for (std::size_t i = 0; i < found.size(); ++i) {
    input.later_bytes -= sizes[i];
    if (Status s = read_data(found[i].path, found[i].system_path, series, input);
        !s.ok()) {
      return s;
    }
  }
  std::array<std::string, 4> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i].append("ZRK_data_").append(tm_idx_write[i]).append(".csv");
  }
  return write_series(series, show, names, input.files_read);
}

}  // namespace zrk_tm_temp
