// The command line as a user meets it: options, help, version, usage errors, statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "option_table.hpp"
#include "test_support.hpp"
#include "version.hpp"

namespace {

using test_support::file_exists;
using test_support::run_varnok;
using test_support::TempDir;
using test_support::write_file;

// The hint is compared byte for byte with standard output, line feed included, so a change of its
// wording in the program must be made here too.
const std::string kNoJob = "Unexpected command. Type --help for more iformation\n";
// One valid line with a single reading of the first sensor: temperature in field 2, date and time
// in fields 5 and 6. Jobs over it succeed, so where a run on this data fails, the options are the
// cause.
const std::string kData = "T1MBH 21.5 C OK 01.01.2025 00:00:01\n";

// Asking for no job is answered on standard output with standard error empty, unlike the usage
// errors below, which go to standard error when piped. Both end with status 2. A lone -s counts as
// no job because it names no input.
TEST(Cli, WithoutAJobPrintsTheHint) {
  TempDir work;
  // The element type is spelled out because a range-for over a braced list needs elements of one
  // deducible type; bare inner braces would not compile.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-s"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, kNoJob);
    EXPECT_EQ(r.err, "");
  }
}

// When both a file and a directory are given, -d is ignored rather than refused. The three runs
// cover short options, long options in the opposite order, and values attached with "=".
TEST(Cli, FileWinsOverDirectoryInEitherOrder) {
  TempDir work;
  write_file(work / "a.txt", kData);
  std::filesystem::create_directory(work / "ZRK_x_A-1.txt");  // would fail if searched
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", "a.txt", "-d", "."},
        std::vector<std::string>{"--directory", ".", "--filename", "a.txt"},
        std::vector<std::string>{"--directory=.", "--filename=a.txt"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0);
    // The 32 characters are the 22 of "save csv data to file " and the first 10 of the name, so
    // the check ends just before the "v" of ".csv" and leaves the rest of the output open.
    EXPECT_EQ(r.out.substr(0, 32), "save csv data to file a_T1ZRK.cs");
    // kData has no reading of the fourth sensor, yet its file is expected: a sensor without
    // readings gets an output file as well.
    EXPECT_TRUE(file_exists(work / "a_T4ZRK.csv"));
  }
}

// Each case must stop before the job starts: status 2, nothing on standard output, one message
// framed by the program's name and the usage lines, and no csv file.
TEST(Cli, EachUsageErrorIsOneSentenceNamingWhatWasTyped) {
  TempDir work;
  // A file that converts without error, so a case that slipped past the option checks would leave
  // a_T1ZRK.csv behind and be noticed.
  write_file(work / "a.txt", kData);
  // A second name for the same file. Comparing or normalising the path texts cannot tell that
  // a.txt and link.txt are one, so the case that uses it passes only if the files' identity is
  // compared.
  std::filesystem::create_hard_link(work / "a.txt", work / "link.txt");
  // The message is the sentence alone; the loop below adds the "varnok: " before it and the two
  // usage lines after it.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Some rules the table fixes: arguments are counted from 1, so the bad text after "-f" is
  // argument 2. Each invalid byte in these texts becomes one U+FFFD, two for "\xC0\xAF". A
  // repeated option is named in the form typed last, but a repeated input is reported under '-f'
  // even when '--filename' brought it. An empty attached value counts as missing. As --to is
  // exclusive, equal bounds are refused, and 23:59:60 ranks after 23:59:59.9.
  const Case cases[] = {
      // unknown options, with a suggestion one edit or a cut away
      {{"--file", "a.txt"}, "unknown option '--file' (did you mean '--filename'?)"},
      {{"--directroy", "."},
       "unknown option '--directroy' (did you mean '--directory'?)"},
      {{"--s"}, "unknown option '--s' (did you mean '-s'?)"},
      {{"--show"}, "unknown option '--show'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-sx"}, "unknown option '-x' in '-sx'"},
      // positional arguments
      {{"a.txt"}, "unexpected argument 'a.txt' (the command takes none)"},
      {{"-f", "a.txt", "extra"}, "unexpected argument 'extra' (the command takes none)"},
      {{"-f", "a.txt", "--", "b"}, "unexpected argument 'b' (the command takes none)"},
      // duplicates, also under the other form and with the same value
      {{"-f", "a.txt", "--sensors", "T1MBH", "--sensors", "T2MBH"},
       "option '--sensors' given more than once"},
      {{"-d", ".", "--directory", "."}, "option '--directory' given more than once"},
      {{"-s", "-s", "-f", "a.txt"}, "option '-s' given more than once"},
      // one input twice, by the same text or as one file under two names
      {{"-f", "a.txt", "-f", "a.txt"}, "option '-f' given the same input twice: 'a.txt'"},
      {{"-f", "a.txt", "--filename", "./a.txt"},
       "option '-f' given the same input twice: 'a.txt' and './a.txt' are one file"},
      {{"-f", "-", "-f", "a.txt", "-f", "-"},
       "option '-f' given the same input twice: '-'"},
      {{"-f", "a.txt", "-f", "link.txt"},
       "option '-f' given the same input twice: 'a.txt' and 'link.txt' are one file"},
      // missing values
      {{"-f"}, "option '-f' requires a value"},
      {{"-d"}, "option '-d' requires a value"},
      {{"--filename="}, "option '--filename' requires a value"},
      {{"-f", "-s"}, "option '-f' requires a value; '-s' is taken for an option"},
      {{"-sf", "-d"}, "option '-f' requires a value; '-d' is taken for an option"},
      // values for flags
      {{"-s=1"}, "option '-s' takes no value"},
      {{"--help=x"}, "option '--help' takes no value"},
      {{"--version=1"}, "option '--version' takes no value"},
      // texts that are not UTF-8
      {{"-f", "a\xFF.txt"}, "argument 2 is not valid UTF-8: 'a\xEF\xBF\xBD.txt'"},
      {{"-f\xC0\xAF"}, "argument 1 is not valid UTF-8: '-f\xEF\xBF\xBD\xEF\xBF\xBD'"},
      // values that are no sensors or no times
      {{"--sensors", "T5MBH", "-f", "a.txt"},
       "invalid sensor 'T5MBH' in '--sensors' (a list of T1MBH, T2MBH, T3MBH, T4MBH, or "
       "of "
       "T1ZRK, T2ZRK, T3ZRK, T4ZRK)"},
      {{"--sensors=T1MBH,", "-f", "a.txt"},
       "invalid sensor '' in '--sensors' (a list of T1MBH, T2MBH, T3MBH, T4MBH, or of "
       "T1ZRK, T2ZRK, T3ZRK, T4ZRK)"},
      {{"--from", "2025-13-01", "-f", "a.txt"},
       "invalid time '2025-13-01' for '--from' (dd.mm.yyyy[ hh:mm:ss[.f]] or "
       "yyyy-mm-dd[Thh:mm:ss[.f]])"},
      {{"--to=yesterday", "-f", "a.txt"},
       "invalid time 'yesterday' for '--to' (dd.mm.yyyy[ hh:mm:ss[.f]] or "
       "yyyy-mm-dd[Thh:mm:ss[.f]])"},
      {{"-o"}, "option '-o' requires a value"},
      {{"--timestamps=utc", "-f", "a.txt"},
       "invalid form 'utc' for '--timestamps' (as-read, iso, iso-utc or epoch)"},
      {{"-f", "a.txt", "--timestamps", "epoch", "--iso-8601"},
       "'--iso-8601' and '--timestamps epoch' ask for two forms of timestamp"},
      {{"--delimiter=|", "-f", "a.txt"},
       "invalid delimiter '|' for '--delimiter' (;, , or tab)"},
      {{"-f", "a.txt", "--decimal-comma", "--delimiter", ","},
       "'--decimal-comma' and '--delimiter ,' would both put commas between the fields"},
      {{"--order=time", "-f", "a.txt"},
       "invalid order 'time' for '--order' (second or instant)"},
      {{"-f", "a.txt", "--every", "1m"},
       "invalid duration '1m' for '--every' (a whole number of s, min, h or d, e.g. 10s, "
       "1min, 1h, 1d)"},
      // options that cannot go together: a window that keeps nothing would
      // leave header-only files in place of the old ones
      {{"-f", "a.txt", "--from", "02.01.2025", "--to", "2025-01-01T23:59:59"},
       "'--from' '02.01.2025' is not before '--to' '2025-01-01T23:59:59', so no reading "
       "could be kept"},
      {{"--to", "01.01.2025 00:00:01", "--from", "01.01.2025 00:00:01", "-f", "a.txt"},
       "'--from' '01.01.2025 00:00:01' is not before '--to' '01.01.2025 00:00:01', so "
       "no reading could be kept"},
      {{"-f", "a.txt", "--from", "31.12.2016 23:59:60", "--to", "31.12.2016 23:59:59.9"},
       "'--from' '31.12.2016 23:59:60' is not before '--to' '31.12.2016 23:59:59.9', so "
       "no reading could be kept"},
      {{"-s", "-f", "a.txt", "--summary", "-"},
       "'-s' and '--summary -' cannot both write to standard output"},
      // the first fault wins, and help or version only when they come first
      {{"-x", "-V"}, "unknown option '-x'"},
      {{"a.txt", "--help"}, "unexpected argument 'a.txt' (the command takes none)"},
  };
  for (const Case& c : cases) {
    // The cases share the assertions below, so a failure is told apart only by this trace, which
    // prints the arguments of the case.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = run_varnok(c.args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    // The whole text is compared, so a second message, or a different order of message and usage,
    // fails the case as well.
    EXPECT_EQ(r.err,
              "varnok: " + c.message +
                  "\nUsage: varnok [OPTIONS]\nRun with --help for more information.\n");
    // The directory is shared by the cases, so a file written by one of them would fail this check
    // for those after it too.
    EXPECT_FALSE(file_exists(work / "a_T1ZRK.csv"));
  }
  // The counterpart of the {"-x", "-V"} case: arguments are taken from left to right, so -V in
  // front answers before the unknown -x is looked at.
  EXPECT_EQ(run_varnok({"-V", "-x"}, {}).out,
            "varnok " + std::string(varnok::kVersion) + "\n");
}

TEST(Cli, AUsageErrorReachesATerminalEscaped) {
  // A terminal obeys control characters: what was typed could set its
  // title. Into a pipe the bytes go as they were typed.
  const std::string typed = "\x1b]0;pwn\a";
  // No x.txt is created here: the stray argument is reported before the input is opened. With both
  // streams on a terminal the message is expected in `out`, not in `err`.
  const auto r = run_varnok({"-f", "x.txt", typed},
                            {.stdout_terminal = true, .stderr_terminal = true});
  EXPECT_EQ(r.exit_status, 2);
  // The escape byte is shown as the octal "\033" and the bell as "\a"; the printable characters
  // between them stay as they are.
  EXPECT_EQ(r.out,
            "varnok: unexpected argument '\\033]0;pwn\\a' (the command takes none)\n"
            "Usage: varnok [OPTIONS]\nRun with --help for more information.\n");
  // The same arguments without a terminal: the message moves to `err` and holds the two control
  // bytes unchanged, so a program reading the pipe gets exactly what was typed.
  EXPECT_EQ(run_varnok({"-f", "x.txt", typed}, {}).err,
            "varnok: unexpected argument '" + typed +
                "' (the command takes none)\nUsage: varnok [OPTIONS]\n"
                "Run with --help for more information.\n");
}

// A value in an argument of its own that looks like an option is refused, as the "-f", "-s" case
// above shows. Attached to its option, as in "-f-x.txt" or "--filename=-x.txt", it cannot be
// mistaken for one and is accepted.
TEST(Cli, AttachedValuesMayBeginWithADash) {
  TempDir work;
  write_file(work / "-x.txt", kData);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f-x.txt"},
        std::vector<std::string>{"--filename=-x.txt"}}) {
    const auto r = run_varnok(args, {.working_directory = work.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The dash stays in the name of the output, which is the input's name without ".txt" followed
    // by "_T1ZRK.csv".
    EXPECT_TRUE(file_exists(work / "-x_T1ZRK.csv"));
  }
}

// On a terminal a failed job is followed by what was likely meant; the
// job's own message stays the same, and nothing more goes to a pipe.
TEST(Cli, AFailedJobHintsAtMinusDOrMinusZOnATerminal) {
  TempDir dir;
  // The content is a valid line once decompressed, but the runs below leave out -z, so the
  // compressed bytes are read as text. The second byte of a gzip stream, 0x8B, cannot begin a
  // UTF-8 character, which gives the error expected below.
  write_file(dir / "ZRK_1_A-1.txt.gz",
             test_support::gzip_of("T1MBH 1 C OK 01.01.2025 00:00:01\n"));
  // The message is expected in both runs of a case, the hint in the terminal run alone.
  struct Case {
    std::string file;
    std::string message;
    std::string hint;
  };
  // The first case passes a directory to -f; 21 is the number of EISDIR on Linux, so this text is
  // tied to that platform.
  const Case cases[] = {
      {dir.path().string(),
       "Error reading file " + dir.path().string() + ": Is a directory (os error 21)",
       "varnok: hint: " + dir.path().string() +
           " is a directory; -d converts the data files below it"},
      {dir / "ZRK_1_A-1.txt.gz",
       "Error reading file " + (dir / "ZRK_1_A-1.txt.gz") +
           ": stream did not contain valid UTF-8",
       "varnok: hint: " + (dir / "ZRK_1_A-1.txt.gz") +
           " is gzip-compressed; -z reads it decompressed"},
  };
  for (const Case& c : cases) {
    // With -q there are no progress lines, so the output can be compared whole with the message.
    const auto piped =
        run_varnok({"-q", "-f", c.file}, {.working_directory = dir.path().string()});
    // A job that started and failed ends with 1, which a caller can tell from the 2 of a usage
    // error.
    EXPECT_EQ(piped.exit_status, 1);
    // The error of a failed job goes to standard output even in a pipe, whereas a usage error goes
    // to standard error there.
    EXPECT_EQ(piped.out, c.message + "\n");
    EXPECT_EQ(piped.err, "");
    const auto shown =
        run_varnok({"-q", "-f", c.file}, {.working_directory = dir.path().string(),
                                          .stdout_terminal = true,
                                          .stderr_terminal = true});
    EXPECT_EQ(shown.exit_status, 1);
    // The hint comes on a line of its own after the unchanged message, so the terminal output is
    // the piped output with something appended.
    EXPECT_EQ(shown.out, c.message + "\n" + c.hint + "\n");
  }
  // Only the input the message is about gets a hint.
  const std::string gz = dir / "ZRK_1_A-1.txt.gz";
  // Never created, so reading it fails.
  const std::string missing = dir / "missing.txt";
  // In both runs the compressed file is among the inputs, but the failure lies elsewhere: first in
  // the missing file named before it, then in an output directory that does not exist. A hint at
  // -z would mislead in either.
  const std::vector<std::string> others[] = {
      {"-q", "-f", missing, "-f", gz},
      {"-q", "-f", gz, "-o", dir / "nodir"},
  };
  for (const std::vector<std::string>& args : others) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto shown = run_varnok(args, {.working_directory = dir.path().string(),
                                         .stdout_terminal = true,
                                         .stderr_terminal = true});
    EXPECT_EQ(shown.exit_status, 1);
    EXPECT_EQ(shown.out.find("hint"), std::string::npos) << shown.out;
  }
}

TEST(Cli, HelpAndVersion) {
  const auto help = run_varnok({"--help"}, {});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  // The short form is compared with the long one, so the full text needs to be written out just
  // once, below.
  EXPECT_EQ(run_varnok({"-h"}, {}).out, help.out);
  // Not a terminal: 80 columns.
  EXPECT_EQ(
      help.out,
      "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, T4MBH\n"
      "sensors data from files like ZRK_010125_A-000.txt (see <sd> directory in science\n"
      "ZRK data) and saves this data in csv-format files\n"
      "\n"
      "Usage: varnok [OPTIONS]\n"
      "\n"
      "Options:\n"
      "  -f, --filename FILE_DATA         file with accompanying ZRK data; - reads\n"
      "                                   standard input, and files given by several -f\n"
      "                                   are converted together, as a directory's are\n"
      "  -d, --directory DIRECTORY_DATA   directory with accompanying ZRK data\n"
      "  -o, --output-directory DIR       write the csv files, and readings kept on\n"
      "                                   disk, in DIR instead of the working directory\n"
      "  -s                               show data in console\n"
      "      --sensors LIST               convert only these sensors, e.g. T1MBH,T3MBH\n"
      "      --from TIME                  keep only readings at or after TIME: a date\n"
      "                                   dd.mm.yyyy or yyyy-mm-dd, with a time of day\n"
      "                                   hh:mm:ss[.f] after a space or a T if wanted,\n"
      "                                   counted to the nanosecond\n"
      "      --to TIME                    keep only readings before TIME, which must be\n"
      "                                   later than that of --from\n"
      "      --order ORDER                second (the default): readings of one second\n"
      "                                   in the order read; instant: by their whole\n"
      "                                   instant, fraction included\n"
      "      --iso-8601                   write timestamps in ISO 8601, as --timestamps\n"
      "                                   iso\n"
      "      --timestamps FORM            write timestamps as-read (the default), iso\n"
      "                                   (ISO 8601), iso-utc (ISO 8601 marked UTC with\n"
      "                                   Z) or epoch (seconds since 1970, the fraction\n"
      "                                   as read)\n"
      "      --delimiter CHAR             separate the fields of the csv files and the\n"
      "                                   table by CHAR: ; (the default), , or tab\n"
      "      --decimal-comma              write the temperatures of the csv files and\n"
      "                                   the table with a decimal comma\n"
      "      --every DURATION             write one line per interval of DURATION (10s,\n"
      "                                   1min, 1h, 1d, ...) that has readings instead\n"
      "                                   of each reading: its mean, lowest, highest\n"
      "                                   and count\n"
      "  -z, --decompress                 read gzip-, zstd-, xz- and bzip2-compressed\n"
      "                                   data files\n"
      "  -k, --keep-going                 report bad lines, and unreadable files of a\n"
      "                                   tree or of several -f, pass them over and go\n"
      "                                   on\n"
      "  -q, --quiet                      print no progress lines: only the listing,\n"
      "                                   what was passed over, and errors\n"
      "      --table FILE                 write every series into FILE too, as one csv\n"
      "                                   table timestamp;sensor;temperature in time\n"
      "                                   order, after their csv files\n"
      "      --wide FILE                  write every series into FILE too, as one csv\n"
      "                                   table with a line an instant and a column a\n"
      "                                   sensor, after the long table\n"
      "      --summary FILE               write a summary of the job in JSON to FILE,\n"
      "                                   or with - to standard output, after the csv\n"
      "                                   files\n"
      "      --plot FILE                  draw the series over time into FILE, an .svg\n"
      "                                   or a .png picture, after the csv files\n"
      "  -h, --help                       Print help\n"
      "  -V, --version                    Print version\n");

  // The version line must keep the fixed name "varnok" even when the program is called by another
  // one. The usage line differs: it follows the name in argv0, as the last test checks.
  TempDir dir;
  const std::string copy = dir / "other-name";
  std::filesystem::copy_file(test_support::varnok_path(), copy);
  // This replaces the mode of the copy: read, write and execute for the owner, nothing for others,
  // whatever mode the built program has.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  for (const char* flag : {"-V", "--version"}) {
    const auto r = run_varnok({flag}, {.argv0 = copy});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "varnok " + std::string(varnok::kVersion) + "\n");
  }
}

TEST(Cli, HelpWrapsAtWordsToAnyWidth) {
  // The paragraph as one run of words. The exact test above has it broken over three lines at 80
  // columns; here the breaks may fall anywhere.
  const std::string about =
      "Raw accompanying ZRK data parser. The parser reads T1MBH, T2MBH, T3MBH, T4MBH "
      "sensors data from files like ZRK_010125_A-000.txt (see <sd> directory in science "
      "ZRK data) and saves this data in csv-format files";
  // From 20 columns, narrower than some option names with their values, to 200, where many
  // descriptions fit on one line. The text is built by calling help_text directly, since a piped
  // run would use 80.
  for (std::size_t width : {20u, 40u, 60u, 80u, 100u, 200u}) {
    SCOPED_TRACE(width);
    const std::string help = varnok::help_text("varnok", width);
    std::istringstream lines(help);
    std::string words;  // the words of the help, one space after each
    for (std::string line; std::getline(lines, line);) {
      // Only a word, the usage line or an option's name longer than the
      // width may overflow.
      if (line.size() > width && !line.starts_with("  -") &&
          !line.starts_with("      --") && !line.starts_with("Usage:")) {
        // Holds when the line is a single word after its indentation: with five leading spaces the
        // first other character is at 5 and the last space at 4, and 4 + 1 is 5. A second word
        // would move the last space further right. Without any space rfind gives npos, and npos +
        // 1 wraps to 0, the place of the first character.
        EXPECT_EQ(line.find_first_not_of(' '), line.rfind(' ') + 1) << line;
      }
      // Padding up to the description column must not be left at the end of a line that has no
      // description after it.
      EXPECT_FALSE(line.ends_with(' ')) << line;
      std::istringstream line_words(line);
      // Extraction skips spaces of any number, so indentation, column padding and line breaks
      // vanish, and `words` comes out the same for each width if wrapping neither loses, splits
      // nor reorders a word.
      for (std::string word; line_words >> word;) words += word + ' ';
    }
    // The blank line before the usage line leaves no trace in `words`, so one space is expected
    // between the two parts.
    EXPECT_TRUE(words.starts_with(about + " Usage: varnok [OPTIONS]")) << help;
    // The pieces of several words are found only if their words still follow one another, which
    // catches a description mixed up with the option column beside it.
    for (std::string_view piece :
         {"-f, --filename FILE_DATA", "file with accompanying ZRK data",
          "-d, --directory DIRECTORY_DATA", "directory with accompanying ZRK data", "-s",
          "show data in console", "-h, --help", "Print help", "-V, --version",
          "Print version"}) {
      EXPECT_NE(words.find(piece), std::string::npos) << piece;
    }
  }
}

// The version is written in three places: the constant in the program, the man page and the
// changelog. Raising it in one alone fails here.
TEST(Cli, TheVersionIsTheSameInTheManPageAndTheChangelog) {
  const std::string version(varnok::kVersion);
  const std::string man =
      test_support::read_file(test_support::source_dir() + "/man/varnok.1");
  // Only the first line of the page is searched, so a mention of the version further down does not
  // count. The quotes are part of the text sought: "1.2" would not be satisfied by "1.2.1".
  EXPECT_NE(man.substr(0, man.find('\n')).find("\"varnok " + version + "\""),
            std::string::npos);
  const std::string changelog =
      test_support::read_file(test_support::source_dir() + "/packaging/changelog");
  // The text must stand at the very start, so the entry of the current version has to be the
  // topmost one.
  EXPECT_TRUE(changelog.starts_with("varnok (" + version + ") ")) << changelog;
}

// The name in the usage line is the part of argv0 after the last slash, and this holds for the
// help as well as for an error.
TEST(Cli, UsageLinesNameTheProgramAsCalled) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  // The last three have no usable name and fall back to "varnok": an empty argv0, a name that is
  // not valid UTF-8, and a path ending in a slash, after which nothing is left.
  const Case cases[] = {
      {"/usr/local/bin/zrk-convert", "zrk-convert"},
      {"", "varnok"},
      {"/opt/\xFF\xFE", "varnok"},
      {"dir/", "varnok"},
  };
  for (const Case& c : cases) {
    const auto help = run_varnok({"--help"}, {.argv0 = c.argv0});
    EXPECT_NE(help.out.find("Usage: " + c.name + " [OPTIONS]\n"), std::string::npos)
        << help.out;
    // An unknown option is the shortest way to a usage error, whose usage line goes to `err`; the
    // help above prints its own to `out`.
    const auto error = run_varnok({"--bogus"}, {.argv0 = c.argv0});
    EXPECT_NE(error.err.find("Usage: " + c.name + " [OPTIONS]\n"), std::string::npos)
        << error.err;
  }
}

}  // namespace
