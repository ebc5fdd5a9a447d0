// The CSV file of one series: "timestamp;<column>", then one
// "<date> <time>;<temperature text>" per reading, lines separated by "\n".
// The lines are built in a buffer of fixed size that is written whenever it
// fills, so a series of any length needs no memory of its own size; they go
// to a new file that replaces the old one only once it is complete.
#include "output/csv_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "base/console.hpp"
#include "output/csv_output.hpp"
#include "output/intervals.hpp"
#include "output/output_file.hpp"
#include "output/reading_source.hpp"
#include "output/summary.hpp"
#include "text/temperature_format.hpp"

namespace zrk_tm_temp {

namespace {

// The lines of readings, written straight into the output's buffer: `at`
// is where the next one goes, kept in a register and committed only when
// the buffer must be flushed.
inline constexpr std::size_t kShortLine = 1 + kTextMove + 1 + kMaxTemperatureText;

// ".fff;" of each millisecond in bytes 2 to 6 of a word, after the room for
// two digits of seconds: "ss.fff;" is one or of a word and the seconds; or
// ".fffZ;" in bytes 2 to 7 for the texts marked UTC. One table for each
// delimiter and each.
template <char kDelimiter, bool kUtc>
inline constexpr auto kMillisecondsClock = [] {
  std::array<std::uint64_t, 1000> words{};
  for (std::size_t v = 0; v < words.size(); ++v) {
    std::uint64_t word = std::uint64_t{static_cast<unsigned char>(kDelimiter)}
                         << (kUtc ? 56 : 48);
    if (kUtc) word |= std::uint64_t{'Z'} << 48;
    for (std::size_t i = 0; i < 4; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(kMilliseconds.text[v][i])}
              << (16 + 8 * i);
    words[v] = word;
  }
  return words;
}();
static_assert(kCsvDelimiters == ";,\t");
template <bool kUtc>
const std::uint64_t* milliseconds_clock(char delimiter) {
  if (delimiter == ',') return kMillisecondsClock<',', kUtc>.data();
  if (delimiter == '\t') return kMillisecondsClock<'\t', kUtc>.data();
  return kMillisecondsClock<';', kUtc>.data();
}

struct CsvLines {
  CsvOutput* out;
  char* at;
  char* limit;  // the last place a short line fits
  TemperatureTextCache* texts;
  const std::uint64_t* clock_words;      // kMillisecondsClock of the delimiter
  const std::uint64_t* utc_clock_words;  // and those marked UTC
  char delimiter;

  void operator()(const TimestampText& timestamp, float temp, std::int64_t /*seconds*/) {
    (*this)(timestamp, temp);
  }
  void took(const StoredReading* /*from*/, const StoredReading* /*to*/) const {}
  void operator()(const TimestampText& timestamp, float temp) {
    const std::string_view text = timestamp.text;
    if (at > limit) {
      out->commit(at);
      at = out->reserve(kShortLine);
    }
    if (text.size() < kTextMove) {
      // A short text is copied in one fixed-size move; the bytes past it
      // are overwritten by what follows it.
      *at++ = '\n';
      std::memcpy(at, text.data(), kTextMove);
      at += text.size();
    } else {
      out->commit(at);
      out->put("\n");
      out->put(text);
      at = out->reserve(1 + kMaxTemperatureText);
    }
    *at++ = delimiter;
    at = put_temperature(temp, at, *texts);
  }
  // The straight readings of a minute: each line its minute's prefix
  // moved whole, then mostly "ss.fff;" as one word from two tables, then the
  // temperature's text when the cache holds it. Readings in milliseconds
  // have a loop of their own, which stops at a reading of another fraction.
  const StoredReading* quick_clock_lines(const StoredReading* next,
                                         const StoredReading* end, const ClockRun& run) {
    constexpr std::uint32_t kDigitBits = 7u << kFractionDigitsShift;
    const bool in_milliseconds =
        next != end && (next->code & kDigitBits) == 3u << kFractionDigitsShift;
    ClockRun milliseconds = run;
    if (in_milliseconds) {
      milliseconds.mask |= kDigitBits;
      milliseconds.shape |= 3u << kFractionDigitsShift;
    }
    if (run.utc) [[unlikely]] {
      return in_milliseconds ? clock_loop<true, true>(next, end, milliseconds)
                             : clock_loop<false, true>(next, end, run);
    }
    return in_milliseconds ? clock_loop<true, false>(next, end, milliseconds)
                           : clock_loop<false, false>(next, end, run);
  }
  // The loop keeps what it uses in locals, since a store into the buffer
  // may alias any member; it stops at a line it cannot write without a
  // call. It is a function of its own, so that what else the writer
  // inlines leaves its registers alone, and writes the clock itself, not
  // through put_clock, which costs it an instruction a line more.
  template <bool kInMilliseconds, bool kUtc>
  [[gnu::noinline]] const StoredReading* clock_loop(const StoredReading* next,
                                                    const StoredReading* end,
                                                    const ClockRun& run) {
    char* put = at;
    char* const last = limit;
    const TemperatureTextCache::Entry* const entries = texts->entries.data();
    const char* const prefix = run.prefix;
    const std::size_t prefix_size = run.prefix_size;
    const std::uint64_t* const words = kUtc ? utc_clock_words : clock_words;
    const char separator = delimiter;
    for (; next != end; ++next) {
      const StoredReading reading = *next;
      if (!run.takes(reading)) break;
      const TemperatureTextCache::Entry& entry = entries[temperature_index(reading.temp)];
      if (put > last || !holds(entry, reading.temp)) [[unlikely]]
        break;
      char* const clock = put + 1 + prefix_size;
      *put = '\n';
      std::memcpy(put + 1, prefix, kTextMove);
      const auto second = static_cast<unsigned>(reading.timestamp - run.minute_start);
      char* const text =
          kInMilliseconds
              ? put_milliseconds_clock(clock, second, reading.code, words, kUtc)
              : put_any_clock(clock, second, reading.code, separator, kUtc);
      std::memcpy(text, &entry, sizeof entry);
      put = text + entry.length;
    }
    at = put;
    return next;
  }
  void clock_line(const ClockRun& run, unsigned second, std::uint32_t code, float temp) {
    if (at > limit) {
      out->commit(at);
      at = out->reserve(kShortLine);
    }
    at = put_temperature(temp, put_clock(at, run, second, code), *texts);
  }
  // The line up to its temperature; returns its end.
  char* put_clock(char* put, const ClockRun& run, unsigned second,
                  std::uint32_t code) const {
    *put = '\n';
    std::memcpy(put + 1, run.prefix, kTextMove);
    char* const clock = put + 1 + run.prefix_size;
    return ((code >> kFractionDigitsShift) & 7u) == 3
               ? put_milliseconds_clock(clock, second, code,
                                        run.utc ? utc_clock_words : clock_words, run.utc)
               : put_any_clock(clock, second, code, delimiter, run.utc);
  }
  // "ss.fff;" (or "ss.fffZ;") at `clock`, in one word of `words`; returns
  // its end.
  static char* put_milliseconds_clock(char* clock, unsigned second, std::uint32_t code,
                                      const std::uint64_t* words, bool utc) {
    std::uint16_t seconds;
    std::memcpy(&seconds, kTwoDigits[second].data(), sizeof seconds);
    const std::uint64_t word =
        words[code >> kFractionShift & (kFractionLimit - 1)] | seconds;
    std::memcpy(clock, &word, sizeof word);
    return clock + (utc ? 8 : 7);
  }
  static char* put_any_clock(char* clock, unsigned second, std::uint32_t code,
                             char delimiter, bool utc) {
    std::memcpy(clock, kTwoDigits[second].data(), 2);
    clock = write_coded_fraction(code, clock + 2);
    if (utc) *clock++ = 'Z';
    *clock = delimiter;
    return clock + 1;
  }
};

// What a sink over lines hands on to them as it is: the lines of a
// stretch written straight, their texts or their clocks.
template <typename Lines>
struct OverLines {
  Lines lines;

  void operator()(const TimestampText& timestamp, float temp) { lines(timestamp, temp); }
  const StoredReading* quick_clock_lines(
      const StoredReading* next, const StoredReading* end,
      const ClockRun& run) requires WritesClocks<Lines> {
    return lines.quick_clock_lines(next, end, run);
  }
  void clock_line(const ClockRun& run, unsigned second, std::uint32_t code,
                  float temp) requires WritesClocks<Lines> {
    lines.clock_line(run, second, code, temp);
  }
};

// The lines of a CSV file whose readings also go into a chart's columns:
// one at a time, or a stretch of a run at once once its lines are written.
template <typename Lines>
struct PlottedLines : OverLines<Lines> {
  static constexpr bool kWithoutTexts = without_texts<Lines>();
  SeriesColumns* columns;

  using OverLines<Lines>::operator();
  void operator()(const TimestampText& timestamp, float temp, std::int64_t seconds) {
    this->lines(timestamp, temp, seconds);
    columns->add_timestamped(seconds, timestamp, temp);
  }
  void took(const StoredReading* from, const StoredReading* to) {
    this->lines.took(from, to);
    columns->add_stretch(from, to);
  }
};

// Lines whose readings also go into a series' summary; a reading of a
// stretch written straight is counted by took().
template <typename Lines>
struct SummarizedLines : OverLines<Lines> {
  static constexpr bool kWithoutTexts = without_texts<Lines>();
  SeriesSummarySink* sink;
  RunningFigures figures = {};

  using OverLines<Lines>::operator();
  void operator()(const TimestampText& timestamp, float temp, std::int64_t seconds) {
    this->lines(timestamp, temp, seconds);
    figures.add(*sink,
                SeriesSummarySink::of_text(seconds, sink->keep(timestamp.source()),
                                           timestamp.date_size),
                temp);
  }
  void took(const StoredReading* from, const StoredReading* to) {
    this->lines.took(from, to);
    figures.add(*sink, from, to);
  }
};

// Hands a pass's figures to its sink.
template <typename Lines>
Lines finished(const SummarizedLines<Lines>& summarized) {
  const RunningFigures& f = summarized.figures;
  summarized.sink->finish(f.readings, f.lowest, f.highest, f.last);
  return summarized.lines;
}

// One pass over `readings` into `lines`, a function of its own for each kind
// of lines: together in one, the loops would share its registers.
template <typename Readings, typename Lines>
[[gnu::noinline]] Lines pass(Readings& readings, Lines lines) {
  return readings.each(lines);
}

// One pass of `lines` over `readings`, into `plotted` and `summary` when set.
// The figures are handed over while the last reading's text is still where
// it was written.
template <typename Readings, typename Lines>
Lines pass_with_sinks(Readings& readings, Lines lines, SeriesColumns* plotted,
                      SeriesSummarySink* summary) {
  if (summary != nullptr && plotted != nullptr) {
    using Summarized = SummarizedLines<PlottedLines<Lines>>;
    return finished(pass(readings,
                         Summarized{{PlottedLines<Lines>{{lines}, plotted}}, summary}))
        .lines;
  }
  if (summary != nullptr)
    return finished(pass(readings, SummarizedLines<Lines>{{lines}, summary}));
  if (plotted != nullptr)
    return pass(readings, PlottedLines<Lines>{{lines}, plotted}).lines;
  return pass(readings, lines);
}

// Writes `readings` as the CSV file `file_name` in `style`, into `plotted`
// and into `summary` when set.
template <typename Readings>
Status write_csv(Readings& readings, std::string_view file_name,
                 std::string_view column_name, CsvBuffer& buffer,
                 const OutputGuard& guard, OutputStyle style = {},
                 SeriesColumns* plotted = nullptr, SeriesSummarySink* summary = nullptr) {
  OutputFile file;
  if (Status s = file.open(std::string(file_name), guard, kCsvFailure); !s.ok()) return s;
  const int fd = file.fd();
  // The buffer needs room for the longest line of a short timestamp text,
  // and for that of an interval.
  buffer.prepare(std::max(kShortLine, 1 + kMaxIntervalLine), style.decimal_point);

  CsvOutput out(fd, buffer);
  out.put("timestamp");
  if (style.every != 0) {
    out.put(interval_columns(column_name, style.delimiter));
    // Each interval a line, written once a reading of a later one comes.
    const auto write = [&out, &style](const IntervalFigures& figures) {
      char* const at = out.reserve(1 + kMaxIntervalLine);
      *at = '\n';
      out.commit(write_interval(figures, style, at + 1));
    };
    IntervalGatherer gatherer(style.every);
    pass_with_sinks(readings, GatheredLines{&gatherer, write}, plotted, summary);
    gatherer.finish(write);
  } else {
    out.put(std::string_view(&style.delimiter, 1));
    out.put(column_name);
    CsvLines lines{&out,
                   out.reserve(kShortLine),
                   out.limit(kShortLine),
                   buffer.texts.get(),
                   milliseconds_clock<false>(style.delimiter),
                   milliseconds_clock<true>(style.delimiter),
                   style.delimiter};
    lines = pass_with_sinks(readings, lines, plotted, summary);
    out.commit(lines.at);
  }
  out.flush();
  if (!readings.status().ok()) return readings.status();
  if (out.error() != 0) return file.write_failure(out.error());
  return file.commit();
}

}  // namespace

Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name) {
  CsvBuffer buffer;
  return save_data_csv(series, file_name, column_name, buffer);
}

Status save_data_csv(const std::vector<TMtemp>& series, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const OutputGuard& guard) {
  TMtempReadings readings(series);
  return write_csv(readings, file_name, column_name, buffer, guard);
}

Status save_data_csv(ReadingStore& store, std::size_t sensor, std::string_view file_name,
                     std::string_view column_name, CsvBuffer& buffer,
                     const OutputGuard& guard, OutputStyle style, SeriesColumns* plotted,
                     SeriesSummary* summarized) {
  std::optional<SeriesSummarySink> summary;
  if (summarized != nullptr) summary.emplace(*summarized);
  StoreReadings readings(store, sensor, style.timestamps);
  return write_csv(readings, file_name, column_name, buffer, guard, style, plotted,
                   summary ? &*summary : nullptr);
}

}  // namespace zrk_tm_temp
