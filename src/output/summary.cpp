// The job's summary in JSON.
#include "output/summary.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "store/timestamp_text.hpp"
#include "text/temperature_format.hpp"
#include "version.hpp"

namespace zrk_tm_temp {

namespace {

// A temperature as a JSON number; JSON has none for infinities.
std::string json_temperature(const std::optional<float>& value) {
  if (!value || !std::isfinite(*value)) return "null";
  char text[kMaxTemperatureText];
  return std::string(text, format_temperature(*value, text));
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // A plain char may be signed: without the cast a byte from 0x80 up could be negative, pass the
    // test below 0x20 and be escaped, where UTF-8 text should go through as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// The ISO 8601 text of `reading`, as the store's readings are rebuilt.
std::string iso_text(const SeriesSummarySink::Reading& reading) {
  MergedReading merged{reading.reading, {}, {}};
  // Without a text the reading is rebuilt from its timestamp and code alone, as for stretches
  // written straight from a run.
  if (!reading.text.empty()) {
    const TimestampText text{reading.text, reading.date_size};
    merged.date = text.date();
    merged.time = text.time();
  }
  TimestampRebuilder iso(TimestampForm::iso);
  TimestampText out;
  iso.of(merged, out);
  // Copied, as the rebuilt text may lie in the local rebuilder, which ends here.
  return std::string(out.text);
}

}  // namespace

void SeriesSummarySink::finish(std::uint64_t readings, float lowest, float highest,
                               const Reading& last) {
  out_->readings = readings;
  // No first reading was ever set: the texts and extremes stay empty, and summary_json writes them
  // as null.
  if (readings == 0) return;
  // The last text may lie in out_->last.
  const std::string last_iso = iso_text(last);
  // This overwrites the text that first_ views, so finish can run only once for a series.
  out_->first = iso_text(first_);
  out_->last = last_iso;
  // The extremes start at INFINITY and -INFINITY, so they are still crossed when every reading was
  // NaN, and both stay empty.
  if (lowest <= highest) {
    out_->lowest = lowest;
    out_->highest = highest;
  }
}

std::string summary_json(const JobSummary& summary) {
  std::string json = "{\"version\":" + json_string(varnok::kVersion);
  // Inserted unescaped: it must already be valid JSON.
  json += ",\"options\":" + summary.options_json;
  json += ",\"files\":" + std::to_string(summary.files);
  json += ",\"bytes\":" + std::to_string(summary.bytes);
  json += ",\"lines\":" + std::to_string(summary.lines);
  json += ",\"series\":{";
  bool first = true;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    // A series not written has no key at all; one written without readings is listed with a count
    // of 0 and nulls.
    if (!summary.series[i]) continue;
    const SeriesSummary& s = *summary.series[i];
    // The comma depends on what was written before, not on i, since the lower sensors may be
    // missing.
    if (!first) json += ',';
    first = false;
    json += json_string(tm_idx_write[i]) + ":{\"readings\":" + std::to_string(s.readings);
    json += ",\"first\":" + (s.readings > 0 ? json_string(s.first) : std::string("null"));
    json += ",\"last\":" + (s.readings > 0 ? json_string(s.last) : std::string("null"));
    json += ",\"lowest\":" + json_temperature(s.lowest);
    json += ",\"highest\":" + json_temperature(s.highest) + "}";
  }
  json += "}";
  if (summary.passed_over) {
    json +=
        ",\"passed_over\":{\"bad_lines\":" + std::to_string(summary.passed_over->lines) +
        ",\"unreadable_files\":" + std::to_string(summary.passed_over->files) + "}";
  }
  json += ",\"bytes_kept_on_disk\":" + std::to_string(summary.bytes_kept_on_disk);
  json += ",\"exit_status\":" + std::to_string(summary.exit_status);
  json +=
      ",\"error\":" + (summary.error ? json_string(*summary.error) : std::string("null"));
  char seconds[32];
  // Rounded to milliseconds: 1.23456 gives 1.235.
  std::snprintf(seconds, sizeof seconds, "%.3f", summary.wall_seconds);
  json += ",\"wall_seconds\":" + std::string(seconds) + "}";
  return json;
}

}  // namespace zrk_tm_temp
