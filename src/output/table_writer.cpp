// The long table, from the four series read side by side: the next line is
// that of the earliest of their next readings.
#include "output/table_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/vocabulary.hpp"
#include "output/csv_output.hpp"
#include "output/intervals.hpp"
#include "output/side_by_side.hpp"
#include "store/reading_code.hpp"
#include "store/series_merge.hpp"
#include "store/timestamp_text.hpp"

namespace zrk_tm_temp {

namespace {

// "<name>;" of each sensor, in kNameRoom bytes, with the style's delimiter.
constexpr std::size_t kNameRoom = 8;
struct NameFields {
  char fields[kSensorCount][kNameRoom];
  char names[kSensorCount][kNameRoom];  // ";<name>"
  std::size_t sizes[kSensorCount];
};
constexpr NameFields name_fields(char delimiter) {
  NameFields names{};
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    const std::string_view name = tm_idx_write[i];
    for (std::size_t k = 0; k < name.size(); ++k) names.fields[i][k] = name[k];
    names.fields[i][name.size()] = delimiter;
    names.names[i][0] = delimiter;
    for (std::size_t k = 0; k < name.size(); ++k) names.names[i][k + 1] = name[k];
    names.sizes[i] = name.size() + 1;
  }
  return names;
}
static_assert(tm_idx_write[0].size() < kNameRoom && tm_idx_write[3].size() < kNameRoom);

// A line per reading.
void write_readings(SeriesSideBySide& series, CsvOutput& out, CsvBuffer& buffer,
                    const OutputStyle& style) {
  const NameFields fields = name_fields(style.delimiter);
  // Room for a line of a short timestamp text; a longer one is put piece
  // by piece.
  constexpr std::size_t kShortTableLine =
      1 + kTextMove + 1 + kNameRoom + 1 + kMaxTemperatureText;
  // One rebuilder for the texts of every series: the readings of one
  // instant, one of each sensor, mostly follow one another, and the text of
  // the one before serves again.
  TimestampRebuilder texts(style.timestamps);
  TimestampText text;
  StoredReading last{};
  last.code = kStoredTexts;
  for (std::size_t sensor; (sensor = series.next()) != kSensorCount;
       series.advance(sensor)) {
    const MergedReading& reading = series.head(sensor);
    if (reading.reading.timestamp != last.timestamp ||
        reading.reading.code != last.code || (reading.reading.code & kStoredTexts) != 0) {
      texts.of(reading, text);
      last = reading.reading;
    }
    char* at = out.reserve(kShortTableLine);
    if (text.text.size() < kTextMove) {
      *at++ = '\n';
      std::memcpy(at, text.text.data(), kTextMove);  // the bytes past it are overwritten
      at += text.text.size();
    } else {
      out.put("\n");
      out.put(text.text);
      at = out.reserve(kShortTableLine);
    }
    *at++ = style.delimiter;
    // The name and its separator in one move of kNameRoom bytes.
    std::memcpy(at, fields.fields[sensor], kNameRoom);
    at += fields.sizes[sensor];
    out.commit(put_temperature(reading.reading.temp, at, *buffer.texts));
  }
}

// A line per interval of a series: all of an interval's readings, of every
// series, are in once a reading of a later one comes, and its lines go by
// sensor.
void write_intervals(SeriesSideBySide& series, CsvOutput& out, const OutputStyle& style) {
  const NameFields fields = name_fields(style.delimiter);
  std::array<std::optional<IntervalGatherer>, kSensorCount> gatherers;
  std::array<std::optional<IntervalFigures>, kSensorCount> done;
  for (auto& gatherer : gatherers) gatherer.emplace(style.every);
  const auto write_done = [&] {
    for (std::size_t i = 0; i < kSensorCount; ++i) {
      if (!done[i]) continue;
      char* at = out.reserve(1 + kMaxIntervalLine + kNameRoom);
      *at++ = '\n';
      at = write_interval_start(done[i]->start, style.timestamps, at);
      std::memcpy(at, fields.names[i], kNameRoom);
      at += fields.sizes[i];
      out.commit(write_interval_figures(*done[i], style, at));
      done[i].reset();
    }
  };
  std::optional<std::int64_t> current;  // the start of the interval being gathered
  for (std::size_t sensor; (sensor = series.next()) != kSensorCount;
       series.advance(sensor)) {
    const MergedReading& reading = series.head(sensor);
    const std::int64_t start = gatherers[sensor]->start_of(reading.reading.timestamp);
    if (current && start != *current) {
      for (std::size_t i = 0; i < kSensorCount; ++i)
        gatherers[i]->finish([&](const IntervalFigures& f) { done[i] = f; });
      write_done();
    }
    current = start;
    gatherers[sensor]->add(reading.reading.timestamp, reading.reading.temp,
                           [](const IntervalFigures& /*figures*/) {});
  }
  for (std::size_t i = 0; i < kSensorCount; ++i)
    gatherers[i]->finish([&](const IntervalFigures& f) { done[i] = f; });
  write_done();
}

}  // namespace

Status save_table_csv(ReadingStore& store, unsigned sensors, std::string_view file_name,
                      CsvBuffer& buffer, const OutputGuard& guard, OutputStyle style) {
  OutputFile file;
  if (Status s = file.open(std::string(file_name), guard, kCsvFailure); !s.ok()) return s;
  buffer.prepare(4096, style.decimal_point);
  CsvOutput out(file.fd(), buffer);
  SeriesSideBySide series(store, sensors,
                          store.limits().order == ReadingOrder::by_instant);
  std::string header = style.every != 0 ? "timestamp;sensor;mean;min;max;count"
                                        : "timestamp;sensor;temperature";
  std::replace(header.begin(), header.end(), ';', style.delimiter);
  out.put(header);
  if (style.every != 0) {
    write_intervals(series, out, style);
  } else {
    write_readings(series, out, buffer, style);
  }
  out.flush();
  if (Status s = series.status(); !s.ok()) return s;
  if (out.error() != 0) return file.write_failure(out.error());
  return file.commit();
}

}  // namespace zrk_tm_temp
