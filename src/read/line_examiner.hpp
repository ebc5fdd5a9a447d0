// What the lines of a data file mean: the examiner takes stretches of whole
// lines, finds the sensor names in them, parses the sensor lines and appends
// their readings to the job's store. It keeps the first bad line's message.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.hpp"
#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "read/reading_filter.hpp"
#include "read/scan/scan.hpp"
#include "read/usual_line.hpp"
#include "store/reading_store.hpp"
#include "text/datetime.hpp"
#include "text/text_scan.hpp"

namespace zrk_tm_temp {

// What a job passes over when it keeps going (-k): bad sensor lines and
// data files that cannot be read, each reported with the message it would
// have ended the job with, the first kMostReports of them, on `messages`.
struct PassedOver {
  static constexpr std::uint64_t kMostReports = 100;
  std::uint64_t lines = 0;
  std::uint64_t files = 0;
  MessageStream messages = MessageStream::kStandardOutput;
};
// Counts `why` as one more unreadable file passed over, printing it while
// fewer than kMostReports were.
void pass_over_file(PassedOver& passed, const Status& why);

// The bad lines of one file, held until the file is read to its end: a
// file that turns out unreadable is passed over as a whole, and none of
// its lines is counted or reported. Only the reports that can still be
// printed are kept.
struct HeldLines {
  explicit HeldLines(const PassedOver& passed)
      : room(PassedOver::kMostReports -
             std::min(PassedOver::kMostReports, passed.lines + passed.files)) {}
  std::uint64_t room;
  std::uint64_t lines = 0;
  std::vector<std::string> reports;
};
// Counts and prints the lines `held` for a file read whole.
void pass_over_lines(PassedOver& passed, const HeldLines& held);

class LineExaminer {
 public:
  // `scan` is the form of the scans to use: the widest unless a test
  // compares them.
  LineExaminer(std::string_view path, ReadingStore& store,
               const ScanForm& scan = widest_scan_form(),
               const ReadingFilter& filter = {}, HeldLines* held = nullptr)
      : path_(path),
        store_(store),
        filter_(filter),
        held_(held),
        find_name_(scan.find_sensor_name),
        read_usual_line_(scan.read_usual_line),
        read_usual_lines_(scan.read_usual_lines) {}

  // What a stretch's line feeds are when the reader did not count them.
  static constexpr std::size_t kLineFeedsNotCounted = SIZE_MAX;
  // Where the examiner learns, for the message of a bad line, how many
  // lines came before the stretch, when the reader did not count them:
  // the line feeds of the file before the first byte of the stretch.
  using LinesBefore = std::function<Status(std::uint64_t& lines)>;
  void count_lines_by(LinesBefore lines_before) {
    lines_before_stretch_ = std::move(lines_before);
  }

  // Examines the whole lines in [begin, end): `end` is just past a line
  // feed, or the end of the file, and the stretch holds `line_feeds` line
  // feeds, or kLineFeedsNotCounted. The first line starts at `begin`; its bytes before
  // `scan_from` were searched before and named `known`. Lines lie in a buffer with
  // kSplitPadding readable bytes past `end`. Nothing is examined after the
  // first bad line.
  void examine(const char* begin, const char* scan_from, const char* end, unsigned known,
               std::size_t line_feeds);

  // The first bad sensor line, or the store's failure, if any.
  Status take_result() { return std::move(result_); }
  // The store could not keep a reading: the job cannot go on.
  bool store_failed() const { return store_failed_; }

 private:
  // Appends the reading of the line [start, stop) of the stretch to the
  // series of `sensors`: `usual` when the usual path read it, else the
  // line read the general way.
  void take_line(const char* start, const char* stop, unsigned sensors,
                 const UsualReading* usual);
  Status read_sensor_line(std::string_view line, unsigned sensors);
  // "Error parsing file ..." for the line of the stretch at `line_start`;
  // the reading's own failure when the lines before it cannot be counted.
  Status line_error(const char* line_start, std::string_view what,
                    std::string_view detail) const;
  // Appends `reading` to the series of `sensors`; false, with the result
  // saying why, when the store could not keep it.
  bool append_usual(const UsualReading& reading, unsigned sensors);
  // The same for a reading the filter may drop.
  bool append_filtered(const UsualReading& reading, unsigned sensors);

  std::string_view path_;
  ReadingStore& store_;
  ReadingFilter filter_;
  HeldLines* held_;  // null: the first bad line ends the examining
  // The scans, looked up once.
  const char* (*find_name_)(const char*, const char*);
  UsualLineParser read_usual_line_;
  UsualLinesParser read_usual_lines_;
  const char* stretch_ = nullptr;  // the stretch being examined
  std::size_t lines_before_ = 0;   // line feeds in the stretches before it
  bool lines_counted_ = true;      // false: lines_before_ is not known
  LinesBefore lines_before_stretch_;
  LineFields fields_;  // reused: constructing it per line shows in profiles
  UsualLineMemo memo_;
  Status result_;
  bool failed_ = false;
  bool store_failed_ = false;
};

}  // namespace zrk_tm_temp
