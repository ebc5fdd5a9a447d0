// The option table, and the two texts made from it: the help and the
// summary's "options".
#include "option_table.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "base/vocabulary.hpp"
#include "output/csv_output.hpp"
#include "output/intervals.hpp"
#include "output/summary.hpp"
#include "plot/plot_chart.hpp"
#include "text/text_scan.hpp"

namespace varnok {

namespace {

// Holds one table row per command-line option, with a function that stores the typed value in Cli
// and another that later renders it as JSON. Each take function returns a Scan: sound to go on, a
// fault quoting what was typed, or a request for help or version. The typed text is often kept
// beside the parsed value, since the summary shows the former and the job uses the latter.
// options_json and help_text both walk the table through kOptions, so a new row reaches both. Some
// rows share state: --iso-8601 and --timestamps set the same style field, and the one taken last
// wins.
constexpr std::string_view kAbout =
    "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, "
    "T4MBH sensors data from files like ZRK_010125_A-000.txt (see <sd> "
    "directory in science ZRK data) and saves this data in csv-format files";

// An option never given becomes a bare null, while one given an empty value still goes through
// json_string, so the summary keeps the two apart.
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
    // More than the opening bracket means that an element is already there, so the comma goes
    // between elements and not before the first.
    if (json.size() > 1) json += ',';
    json += zrk_tm_temp::json_string(name);
  }
  return json + "]";
}
// Bit i of the mask stands for tm_idx[i], the same pairing take_sensors sets: a mask of 5 lists
// the names at 0 and 2. An empty mask gives [].
std::string sensor_list(unsigned sensors) {
  std::string json = "[";
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    // The length is tested, not i, because skipped sensors may come before the first one listed.
    if (json.size() > 1) json += ',';
    json += zrk_tm_temp::json_string(zrk_tm_temp::tm_idx[i]);
  }
  return json + "]";
}

// What the options do with their values. A sensor goes by either of its
// names: the one the data lines give it, or the one every output gives it
// ("T1ZRK").
Scan take_sensors(std::string_view list, Cli& cli) {
  unsigned& sensors = cli.job.filter.sensors;
  // The list replaces the selection. Without this reset, bits set beforehand would stay and a list
  // could only add sensors. After a fault the mask holds just the sensors named before the bad
  // one.
  sensors = 0;
  for (;;) {
    const std::size_t comma = list.find(',');
    // With no comma left, find gives npos and substr takes the whole rest. An empty name, as after
    // a trailing comma, is looked up like any other and not skipped.
    const std::string_view name = list.substr(0, comma);
    std::size_t i = 0;
    while (i < zrk_tm_temp::tm_idx.size() && zrk_tm_temp::tm_idx[i] != name &&
           zrk_tm_temp::tm_idx_write[i] != name)
      ++i;
    if (i == zrk_tm_temp::tm_idx.size()) {
      return fault("invalid sensor " + in_quotes(name) +
                   " in '--sensors' (a list of T1MBH, T2MBH, T3MBH, T4MBH, or of T1ZRK, "
                   "T2ZRK, T3ZRK, T4ZRK)");
    }
    // Or-ing makes repeats harmless: a sensor named twice, or once by each of its names, sets the
    // same bit. Indexes 0 and 2 give 1 | 4 = 5.
    sensors |= 1u << i;
    if (comma == std::string_view::npos) return Scan{};
    list.remove_prefix(comma + 1);
  }
}

// ";", "," or a tab (typed as "tab" too).
Scan take_delimiter(std::string_view value, Cli& cli) {
  // Kept as typed, so the summary shows "tab" when the word was used, while the style gets the
  // character itself.
  cli.delimiter_text = std::string(value);
  const std::string_view delimiter = value == "tab" ? "\t" : value;
  // The size test must come first: it keeps delimiter[0] from being read on an empty value, and it
  // rejects longer texts that merely begin with a valid delimiter.
  if (delimiter.size() != 1 ||
      zrk_tm_temp::kCsvDelimiters.find(delimiter[0]) == std::string_view::npos) {
    return fault("invalid delimiter " + in_quotes(value) +
                 " for '--delimiter' (;, , or tab)");
  }
  cli.job.style.delimiter = delimiter[0];
  return Scan{};
}

Scan take_timestamps(std::string_view value, Cli& cli) {
  using zrk_tm_temp::TimestampForm;
  constexpr std::pair<std::string_view, TimestampForm> kForms[] = {
      {"as-read", TimestampForm::as_read},
      {"iso", TimestampForm::iso},
      {"iso-utc", TimestampForm::iso_utc},
      {"epoch", TimestampForm::epoch}};
  cli.timestamps_text = std::string(value);
  // Names must match whole and in case, so "ISO" is a fault. The style's form is left as it was
  // then.
  for (const auto& [name, form] : kForms) {
    if (name == value) {
      cli.job.style.timestamps = form;
      return Scan{};
    }
  }
  return fault("invalid form " + in_quotes(value) +
               " for '--timestamps' (as-read, iso, iso-utc or epoch)");
}

// Serves both --from and --to; `option` is there for the message alone. A value that does not
// parse leaves `instant` empty, even if it was set before. The two bounds are not compared here,
// as either may be taken first.
Scan take_instant(std::string_view option, std::string_view value,
                  std::optional<zrk_tm_temp::Instant>& instant) {
  instant = zrk_tm_temp::parse_instant(value);
  if (instant) return Scan{};
  return fault("invalid time " + in_quotes(value) + " for " + in_quotes(option) +
               " (dd.mm.yyyy[ hh:mm:ss[.f]] or yyyy-mm-dd[Thh:mm:ss[.f]])");
}

Scan take_plot(std::string_view value, Cli& cli) {
  // On standard output the chart is the text of an SVG.
  const auto format =
      value == "-" ? zrk_tm_temp::PlotFormat::svg : zrk_tm_temp::plot_format_of(value);
  if (!format)
    return fault("invalid plot file " + in_quotes(value) +
                 " for '--plot' (.svg or .png)");
  // Format and file are stored together, only once the format is known, so a fault changes
  // neither.
  cli.job.plot_format = *format;
  cli.job.plot_file = std::string(value);
  return Scan{};
}

Scan take_order(std::string_view value, Cli& cli) {
  if (value != "second" && value != "instant")
    return fault("invalid order " + in_quotes(value) +
                 " for '--order' (second or instant)");
  // Only the two valid words get this far, so whatever is not "instant" must be "second".
  cli.job.order = value == "instant" ? zrk_tm_temp::ReadingOrder::by_instant
                                     : zrk_tm_temp::ReadingOrder::by_second;
  return Scan{};
}

Scan take_every(std::string_view value, Cli& cli) {
  cli.every_text = std::string(value);
  cli.job.style.every = zrk_tm_temp::duration_seconds(value);
  // Zero cannot be accepted as a duration: in the style it means no intervals at all, and
  // write_csv would then write each reading on its own line.
  if (cli.job.style.every != 0) return Scan{};
  return fault(
      "invalid duration " + in_quotes(value) +
      " for '--every' (a whole number of s, min, h or d, e.g. 10s, 1min, 1h, 1d)");
}

// A value kept as it was typed, or a flag set.
template <auto kMember>
Scan keep_text(std::string_view value, Cli& cli) {
  // The member is a template argument, not a captured one, so each instance is a plain function
  // that fits the table's function pointer.
  cli.job.*kMember = std::string(value);
  return Scan{};
}
template <auto kMember>
Scan set_flag(std::string_view /*value*/, Cli& cli) {
  cli.job.*kMember = true;
  return Scan{};
}

using Job = zrk_tm_temp::JobOptions;

}  // namespace

// The functions above call this through its declaration in the header. It must stay outside the
// unnamed namespace, or it would be a different function from the one declared.
Scan fault(std::string text) { return Scan{Scan::Kind::kFault, std::move(text)}; }
std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

namespace {

// Row order is the order of the help and of the summary's keys. The lambdas must capture nothing,
// since they are stored as plain function pointers.
constexpr auto kOptionRows = std::to_array<OptionSpec>({
    {'f', "filename", "FILE_DATA",
     "file with accompanying ZRK data; - reads standard input, and files given by "
     "several -f are converted together, as a directory's are",
     [](std::string_view value, Cli& cli) {
       // Appends where other options overwrite, which is why this row alone is marked repeatable.
       cli.filenames.emplace_back(value);
       return Scan{};
     },
     [](const Cli& cli) -> std::string { return file_names(cli.filenames); }, true},
    {'d', "directory", "DIRECTORY_DATA", "directory with accompanying ZRK data",
     [](std::string_view value, Cli& cli) {
       cli.directory = std::string(value);
       return Scan{};
     },
     [](const Cli& cli) -> std::string { return text(cli.directory); }},
    {'o', "output-directory", "DIR",
     "write the csv files, and readings kept on disk, in DIR instead of the working "
     "directory",
     keep_text<&Job::output_directory>,
     [](const Cli& cli) -> std::string { return text(cli.job.output_directory); }},
    {'s', "", "", "show data in console", set_flag<&Job::show>,
     [](const Cli& cli) -> std::string { return flag(cli.job.show); }},
    {0, "sensors", "LIST", "convert only these sensors, e.g. T1MBH,T3MBH", take_sensors,
     [](const Cli& cli) -> std::string { return sensor_list(cli.job.filter.sensors); }},
    {0, "from", "TIME",
     "keep only readings at or after TIME: a date dd.mm.yyyy or yyyy-mm-dd, with a "
     "time of day hh:mm:ss[.f] after a space or a T if wanted, counted to the "
     "nanosecond",
     [](std::string_view value, Cli& cli) {
       // Stored before parsing, because the summary repeats the typed text and not the instant
       // made from it.
       cli.from_text = std::string(value);
       return take_instant("--from", value, cli.job.filter.from);
     },
     [](const Cli& cli) -> std::string { return text(cli.from_text); }},
    {0, "to", "TIME",
     "keep only readings before TIME, which must be later than that of --from",
     [](std::string_view value, Cli& cli) {
       cli.to_text = std::string(value);
       return take_instant("--to", value, cli.job.filter.to);
     },
     [](const Cli& cli) -> std::string { return text(cli.to_text); }},
    {0, "order", "ORDER",
     "second (the default): readings of one second in the order read; instant: by "
     "their whole instant, fraction included",
     take_order,
     [](const Cli& cli) -> std::string {
       // The quotes are part of the literals, as a summary function must return finished JSON. The
       // order has a default, so this is never null.
       return cli.job.order == zrk_tm_temp::ReadingOrder::by_instant ? "\"instant\""
                                                                     : "\"second\"";
     }},
    {0, "iso-8601", "", "write timestamps in ISO 8601, as --timestamps iso",
     [](std::string_view /*value*/, Cli& cli) {
       // Needs a flag of its own: the style cannot tell whether iso came from here or from
       // --timestamps. With this option alone the summary has iso_8601 true and timestamps null.
       cli.iso_8601 = true;
       cli.job.style.timestamps = zrk_tm_temp::TimestampForm::iso;
       return Scan{};
     },
     [](const Cli& cli) -> std::string { return flag(cli.iso_8601); }},
    {0, "timestamps", "FORM",
     "write timestamps as-read (the default), iso (ISO 8601), iso-utc (ISO 8601 "
     "marked UTC with Z) or epoch (seconds since 1970, the fraction as read)",
     take_timestamps,
     [](const Cli& cli) -> std::string { return text(cli.timestamps_text); }},
    {0, "delimiter", "CHAR",
     "separate the fields of the csv files and the table by CHAR: ; (the default), "
     ", or tab",
     take_delimiter,
     [](const Cli& cli) -> std::string { return text(cli.delimiter_text); }},
    {0, "decimal-comma", "",
     "write the temperatures of the csv files and the table with a decimal comma",
     [](std::string_view /*value*/, Cli& cli) {
       cli.job.style.decimal_point = ',';
       return Scan{};
     },
     [](const Cli& cli) -> std::string {
       // Read back from the style without a separate flag, which works as long as no other row
       // sets the decimal point.
       return flag(cli.job.style.decimal_point == ',');
     }},
    {0, "every", "DURATION",
     "write one line per interval of DURATION (10s, 1min, 1h, 1d, ...) that has "
     "readings instead of each reading: its mean, lowest, highest and count",
     take_every, [](const Cli& cli) -> std::string { return text(cli.every_text); }},
    {'z', "decompress", "", "read gzip-, zstd-, xz- and bzip2-compressed data files",
     set_flag<&Job::decompress>,
     [](const Cli& cli) -> std::string { return flag(cli.job.decompress); }},
    {'k', "keep-going", "",
     "report bad lines, and unreadable files of a tree or of several -f, pass them "
     "over and go on",
     [](std::string_view /*value*/, Cli& cli) {
       // keep_going is a member of Cli, not of the job, so set_flag, which reaches job members
       // only, cannot be used.
       cli.keep_going = true;
       return Scan{};
     },
     [](const Cli& cli) -> std::string { return flag(cli.keep_going); }},
    {'q', "quiet", "",
     "print no progress lines: only the listing, what was passed over, and errors",
     set_flag<&Job::quiet>,
     [](const Cli& cli) -> std::string { return flag(cli.job.quiet); }},
    {0, "table", "FILE",
     "write every series into FILE too, as one csv table "
     "timestamp;sensor;temperature in time order, after their csv files",
     keep_text<&Job::table_file>,
     [](const Cli& cli) -> std::string { return text(cli.job.table_file); }},
    {0, "wide", "FILE",
     "write every series into FILE too, as one csv table with a line an instant and "
     "a column a sensor, after the long table",
     keep_text<&Job::wide_file>,
     [](const Cli& cli) -> std::string { return text(cli.job.wide_file); }},
    {0, "summary", "FILE",
     "write a summary of the job in JSON to FILE, or with - to standard output, after "
     "the csv files",
     keep_text<&Job::summary_file>,
     [](const Cli& cli) -> std::string { return text(cli.job.summary_file); }},
    {0, "plot", "FILE",
     "draw the series over time into FILE, an .svg or a .png picture, after the csv "
     "files",
     take_plot, [](const Cli& cli) -> std::string { return text(cli.job.plot_file); }},
    {'h', "help", "", "Print help",
     [](std::string_view, Cli&) { return Scan{Scan::Kind::kHelp, {}}; }},
    {'V', "version", "", "Print version",
     [](std::string_view, Cli&) { return Scan{Scan::Kind::kVersion, {}}; }},
});

}  // namespace

// The header's extern declaration gives this const external linkage; without it the span would be
// private to this file. The rows it points to have static storage, so it stays valid throughout
// the run.
const std::span<const OptionSpec> kOptions(kOptionRows);

std::string options_json(const Cli& cli) {
  std::string json = "{";
  for (const OptionSpec& option : kOptions) {
    // Help and version have no summary function, and calling the null pointer would be undefined.
    if (option.summary == nullptr) continue;
    // -s alone has no long name; "show" is its field's.
    std::string key = option.long_name.empty() ? "show" : std::string(option.long_name);
    std::replace(key.begin(), key.end(), '-', '_');
    if (json.size() > 1) json += ',';
    // The value is already encoded JSON and is added as it is; passing it through json_string
    // would quote it a second time.
    json += zrk_tm_temp::json_string(key) + ":" + option.summary(cli);
  }
  return json + "}";
}

// `column` is where the next character would go. With width 10 and indent 2, "aaaa bbbb cc" from
// column 0 puts bbbb at 4 + 1 + 4 = 9, which fits; cc would reach 12, so it starts a new line and
// ends at column 4. Widths are counted in bytes, so they equal columns for ASCII text only.
std::string wrap_words(std::string_view text, std::size_t width, std::size_t first_column,
                       std::size_t indent) {
  std::string out;
  std::size_t column = first_column;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The last word needs its own case: npos + 1 wraps to 0, so substr would return the whole text
    // again and the loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Leading or doubled spaces give empty words; skipping them leaves single spaces in the
    // result.
    if (word.empty()) continue;
    // A line without words is never broken, so an overlong word does not leave a blank line before
    // it. The first word likewise stays on the caller's line, however little room is left.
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

// Takes two passes over the options, because the text column depends on the longest name: the
// first builds the names and measures them, the second writes the lines.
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
    // Four spaces stand in for "-f, ", so both prefixes are six characters wide. An option without
    // a long name, like -s, adds nothing here.
    if (!option.long_name.empty())
      name +=
          (option.short_name != 0 ? ", --" : "    --") + std::string(option.long_name);
    if (!option.value_name.empty()) name += " " + std::string(option.value_name);
    name_width = std::max(name_width, name.size());
    // Must follow the measuring above, since the move leaves `name` with unspecified content.
    names.push_back(std::move(name));
  }
  // The texts stand in one column after the longest name, unless that
  // leaves them too little room; then each goes below its name.
  constexpr std::size_t kIndent = 2;
  constexpr std::size_t kGap = 3;
  constexpr std::size_t kMinTextWidth = 24;
  const std::size_t text_column = kIndent + name_width + kGap;
  // The longest name, "-d, --directory DIRECTORY_DATA", has 30 characters, so texts start at
  // column 2 + 30 + 3 = 35 and stand beside the names from a width of 59 up.
  const bool beside = text_column + kMinTextWidth <= width;
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    out.append(kIndent, ' ');
    out += names[k];
    if (beside) {
      // No name exceeds name_width, so this unsigned difference is at least kGap: 3 for the
      // longest name, 31 for "-s".
      out.append(text_column - kIndent - names[k].size(), ' ');
      out += wrap_words(kOptions[k].help, width, text_column, text_column);
    } else {
      constexpr std::size_t kTextIndent = 2 * kIndent + kIndent;
      out += '\n';
      // The first line is indented by hand, as wrap_words indents only the lines it starts itself.
      // That is also why the same column is passed to it twice.
      out.append(kTextIndent, ' ');
      out += wrap_words(kOptions[k].help, width, kTextIndent, kTextIndent);
    }
    out += '\n';
  }
  return out;
}

}  // namespace varnok
