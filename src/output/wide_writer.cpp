// The wide table, from the series read side by side by instant: the
// readings of one instant fill one line, a column each.
#include "output/wide_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/vocabulary.hpp"
#include "output/csv_output.hpp"
#include "output/intervals.hpp"
#include "output/side_by_side.hpp"
#include "store/reading_code.hpp"
#include "store/series_order.hpp"
#include "store/timestamp_text.hpp"

namespace zrk_tm_temp {

namespace {

// The cells of the line being gathered, a temperature for each series that
// has one.
using Cells = std::array<std::optional<float>, kSensorCount>;

// The longest line of a short timestamp text: its line feed and text, and
// a delimiter and a temperature text a column.
constexpr std::size_t kShortWideLine =
    1 + kTextMove + kSensorCount * (1 + kMaxTemperatureText);

// "\n<timestamp>", then "<delimiter><temperature text>" for each series
// asked for, or the delimiter alone where its cell is empty.
void put_line(std::string_view text, const Cells& cells, unsigned sensors, char delimiter,
              CsvOutput& out, TemperatureTextCache& texts) {
  char* at = out.reserve(kShortWideLine);
  if (text.size() < kTextMove) {
    *at++ = '\n';
    std::memcpy(at, text.data(), kTextMove);  // the bytes past it are overwritten
    at += text.size();
  } else {
    out.put("\n");
    out.put(text);
    at = out.reserve(kShortWideLine);
  }
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    *at++ = delimiter;
    if (cells[i]) at = put_temperature(*cells[i], at, texts);
  }
  out.commit(at);
}

// The readings of one instant, gathered a series at a time: the k-th of
// each series goes on the instant's k-th line. Mostly each series has one
// reading an instant, and its line is all there is.
void write_instants(SeriesSideBySide& series, unsigned sensors, CsvOutput& out,
                    TemperatureTextCache& texts, const OutputStyle& style) {
  TimestampRebuilder rebuilder(style.timestamps);
  TimestampText text;
  Cells first;
  std::array<std::vector<float>, kSensorCount> more;  // each series' later ones
  bool any_more = false;
  bool open = false;
  std::int64_t seconds = 0;
  std::uint32_t within = 0;
  const auto finish_instant = [&] {
    put_line(text.text, first, sensors, style.delimiter, out, texts);
    first = Cells{};
    if (!any_more) return;
    for (std::size_t k = 0;; ++k) {
      Cells cells;
      bool filled = false;
      for (std::size_t i = 0; i < kSensorCount; ++i) {
        if (k < more[i].size()) {
          cells[i] = more[i][k];
          filled = true;
        }
      }
      if (!filled) break;
      put_line(text.text, cells, sensors, style.delimiter, out, texts);
    }
    for (std::vector<float>& temps : more) temps.clear();
    any_more = false;
  };
  for (std::size_t sensor; (sensor = series.next()) != kSensorCount;
       series.advance(sensor)) {
    const MergedReading& reading = series.head(sensor);
    const std::uint32_t its_within = series.head_within(sensor);
    if (!open || reading.reading.timestamp != seconds || its_within != within) {
      if (open) finish_instant();
      // The lines' text is the instant's first reading's, valid until the
      // next call.
      rebuilder.of(reading, text);
      seconds = reading.reading.timestamp;
      within = its_within;
      open = true;
    }
    if (!first[sensor]) {
      first[sensor] = reading.reading.temp;
    } else {
      more[sensor].push_back(reading.reading.temp);
      any_more = true;
    }
  }
  if (open) finish_instant();
}

void write_intervals(SeriesSideBySide& series, unsigned sensors, CsvOutput& out,
                     TemperatureTextCache& texts, const OutputStyle& style) {
  std::array<std::optional<IntervalGatherer>, kSensorCount> gatherers;
  for (auto& gatherer : gatherers) gatherer.emplace(style.every);
  std::optional<std::int64_t> current;  // the start of the interval being gathered
  const auto finish_interval = [&] {
    Cells means;
    for (std::size_t i = 0; i < kSensorCount; ++i) {
      gatherers[i]->finish([&](const IntervalFigures& f) { means[i] = f.mean(); });
    }
    char start[kMaxIntervalStart];
    const char* const end = write_interval_start(*current, style.timestamps, start);
    put_line(std::string_view(start, static_cast<std::size_t>(end - start)), means,
             sensors, style.delimiter, out, texts);
  };
  for (std::size_t sensor; (sensor = series.next()) != kSensorCount;
       series.advance(sensor)) {
    const MergedReading& reading = series.head(sensor);
    const std::int64_t start = gatherers[sensor]->start_of(reading.reading.timestamp);
    if (current && start != *current) finish_interval();
    current = start;
    gatherers[sensor]->add(reading.reading.timestamp, reading.reading.temp,
                           [](const IntervalFigures& /*figures*/) {});
  }
  if (current) finish_interval();
}

}  // namespace

Status save_wide_csv(ReadingStore& store, unsigned sensors, std::string_view file_name,
                     CsvBuffer& buffer, const OutputGuard& guard,
                     const OutputStyle& style) {
  OutputFile file;
  if (Status s = file.open(std::string(file_name), guard, kCsvFailure); !s.ok()) return s;
  static_assert(kShortWideLine < 4096);
  buffer.prepare(4096, style.decimal_point);
  CsvOutput out(file.fd(), buffer);
  out.put("timestamp");
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    out.put(std::string_view(&style.delimiter, 1));
    out.put(tm_idx_write[i]);
    if (style.every != 0) out.put("_mean");
  }
  // Readings of one instant come together only by instant.
  SeriesSideBySide series(store, sensors, true);
  if (style.every != 0) {
    write_intervals(series, sensors, out, *buffer.texts, style);
  } else {
    write_instants(series, sensors, out, *buffer.texts, style);
  }
  out.flush();
  if (Status s = series.status(); !s.ok()) return s;
  if (out.error() != 0) return file.write_failure(out.error());
  return file.commit();
}

}  // namespace zrk_tm_temp
