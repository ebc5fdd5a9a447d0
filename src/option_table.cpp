// The option table, and the two texts made from it: the help and the
// summary's "options".
#include "option_table.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/vocabulary.hpp"
#include "output/summary.hpp"

namespace varnok {

namespace {

constexpr std::string_view kAbout =
    "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, "
    "T4MBH sensors data from files like ZRK_010125_A-000.txt (see <sd> "
    "directory in science ZRK data) and saves this data in csv-format files";

std::string text(const std::optional<std::string>& value) {
  return value ? zrk_tm_temp::json_string(*value) : std::string("null");
}
std::string flag(bool value) { return value ? "true" : "false"; }
// One file as a text, as before several could be given; several as a list.
std::string file_names(const std::vector<std::string>& names) {
  if (names.empty()) return "null";
  if (names.size() == 1) return zrk_tm_temp::json_string(names[0]);
  std::string json = "[";
  for (const std::string& name : names) {
    if (json.size() > 1) json += ',';
    json += zrk_tm_temp::json_string(name);
  }
  return json + "]";
}
std::string sensor_list(unsigned sensors) {
  std::string json = "[";
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    if (json.size() > 1) json += ',';
    json += zrk_tm_temp::json_string(zrk_tm_temp::tm_idx[i]);
  }
  return json + "]";
}

}  // namespace

namespace {

constexpr auto kOptionRows = std::to_array<OptionSpec>({
    {'f', "filename", "FILE_DATA",
     "file with accompanying ZRK data; - reads standard input, and files given by "
     "several -f are converted together, as a directory's are",
     [](const Cli& cli) -> std::string { return file_names(cli.filenames); }, true},
    {'d', "directory", "DIRECTORY_DATA", "directory with accompanying ZRK data",
     [](const Cli& cli) -> std::string { return text(cli.directory); }},
    {'o', "output-directory", "DIR",
     "write the csv files, and readings kept on disk, in DIR instead of the working "
     "directory",
     [](const Cli& cli) -> std::string { return text(cli.job.output_directory); }},
    {'s', "", "", "show data in console",
     [](const Cli& cli) -> std::string { return flag(cli.job.show); }},
    {0, "sensors", "LIST", "convert only these sensors, e.g. T1MBH,T3MBH",
     [](const Cli& cli) -> std::string { return sensor_list(cli.job.filter.sensors); }},
    {0, "from", "TIME",
     "keep only readings at or after TIME: a date dd.mm.yyyy or yyyy-mm-dd, with a "
     "time of day hh:mm:ss[.f] after a space or a T if wanted, counted to the "
     "nanosecond",
     [](const Cli& cli) -> std::string { return text(cli.from_text); }},
    {0, "to", "TIME",
     "keep only readings before TIME, which must be later than that of --from",
     [](const Cli& cli) -> std::string { return text(cli.to_text); }},
    {0, "order", "ORDER",
     "second (the default): readings of one second in the order read; instant: by "
     "their whole instant, fraction included",
     [](const Cli& cli) -> std::string {
       return cli.job.order == zrk_tm_temp::ReadingOrder::by_instant ? "\"instant\""
                                                                     : "\"second\"";
     }},
    {0, "iso-8601", "", "write timestamps in ISO 8601, as --timestamps iso",
     [](const Cli& cli) -> std::string { return flag(cli.iso_8601); }},
    {0, "timestamps", "FORM",
     "write timestamps as-read (the default), iso (ISO 8601), iso-utc (ISO 8601 "
     "marked UTC with Z) or epoch (seconds since 1970, the fraction as read)",
     [](const Cli& cli) -> std::string {
       return cli.timestamps_text ? zrk_tm_temp::json_string(*cli.timestamps_text)
                                  : std::string("null");
     }},
    {0, "delimiter", "CHAR",
     "separate the fields of the csv files and the table by CHAR: ; (the default), "
     ", or tab",
     [](const Cli& cli) -> std::string { return text(cli.delimiter_text); }},
    {0, "decimal-comma", "",
     "write the temperatures of the csv files and the table with a decimal comma",
     [](const Cli& cli) -> std::string {
       return flag(cli.job.style.decimal_point == ',');
     }},
    {0, "every", "DURATION",
     "write one line per interval of DURATION (10s, 1min, 1h, 1d, ...) that has "
     "readings instead of each reading: its mean, lowest, highest and count",
     [](const Cli& cli) -> std::string { return text(cli.every_text); }},
    {'z', "decompress", "", "read gzip-, zstd-, xz- and bzip2-compressed data files",
     [](const Cli& cli) -> std::string { return flag(cli.job.decompress); }},
    {'k', "keep-going", "",
     "report bad lines, and unreadable files of a tree or of several -f, pass them "
     "over and go on",
     [](const Cli& cli) -> std::string { return flag(cli.keep_going); }},
    {'q', "quiet", "",
     "print no progress lines: only the listing, what was passed over, and errors",
     [](const Cli& cli) -> std::string { return flag(cli.job.quiet); }},
    {0, "table", "FILE",
     "write every series into FILE too, as one csv table "
     "timestamp;sensor;temperature in time order, after their csv files",
     [](const Cli& cli) -> std::string { return text(cli.job.table_file); }},
    {0, "wide", "FILE",
     "write every series into FILE too, as one csv table with a line an instant and "
     "a column a sensor, after the long table",
     [](const Cli& cli) -> std::string { return text(cli.job.wide_file); }},
    {0, "summary", "FILE",
     "write a summary of the job in JSON to FILE, or with - to standard output, after "
     "the csv files",
     [](const Cli& cli) -> std::string { return text(cli.job.summary_file); }},
    {0, "plot", "FILE",
     "draw the series over time into FILE, an .svg or a .png picture, after the csv "
     "files",
     [](const Cli& cli) -> std::string { return text(cli.job.plot_file); }},
    {'h', "help", "", "Print help"},
    {'V', "version", "", "Print version"},
});

}  // namespace

const std::span<const OptionSpec> kOptions(kOptionRows);

std::string options_json(const Cli& cli) {
  std::string json = "{";
  for (const OptionSpec& option : kOptions) {
    if (option.summary == nullptr) continue;
    // -s alone has no long name; "show" is its field's.
    std::string key = option.long_name.empty() ? "show" : std::string(option.long_name);
    std::replace(key.begin(), key.end(), '-', '_');
    if (json.size() > 1) json += ',';
    json += zrk_tm_temp::json_string(key) + ":" + option.summary(cli);
  }
  return json + "}";
}

std::string wrap_words(std::string_view text, std::size_t width, std::size_t first_column,
                       std::size_t indent) {
  std::string out;
  std::size_t column = first_column;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (word.empty()) continue;
    if (!line_empty && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out;
}

std::string help_text(std::string_view program, std::size_t width) {
  std::string out = wrap_words(kAbout, width, 0, 0);
  out += "\n\nUsage: ";
  out += program;
  out += " [OPTIONS]\n\nOptions:\n";
  std::vector<std::string> names;
  std::size_t name_width = 0;
  for (const OptionSpec& option : kOptions) {
    // A long option alone stands where the others' long forms stand.
    std::string name = option.short_name != 0 ? std::string("-") + option.short_name : "";
    if (!option.long_name.empty())
      name +=
          (option.short_name != 0 ? ", --" : "    --") + std::string(option.long_name);
    if (!option.value_name.empty()) name += " " + std::string(option.value_name);
    name_width = std::max(name_width, name.size());
    names.push_back(std::move(name));
  }
  // The texts stand in one column after the longest name, unless that
  // leaves them too little room; then each goes below its name.
  constexpr std::size_t kIndent = 2;
  constexpr std::size_t kGap = 3;
  constexpr std::size_t kMinTextWidth = 24;
  const std::size_t text_column = kIndent + name_width + kGap;
  const bool beside = text_column + kMinTextWidth <= width;
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    out.append(kIndent, ' ');
    out += names[k];
    if (beside) {
      out.append(text_column - kIndent - names[k].size(), ' ');
      out += wrap_words(kOptions[k].help, width, text_column, text_column);
    } else {
      constexpr std::size_t kTextIndent = 2 * kIndent + kIndent;
      out += '\n';
      out.append(kTextIndent, ' ');
      out += wrap_words(kOptions[k].help, width, kTextIndent, kTextIndent);
    }
    out += '\n';
  }
  return out;
}

}  // namespace varnok
