// The job's summary in JSON.
#include "output/summary.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "output/reading_source.hpp"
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

template <typename Readings>
Status summarize(Readings&& readings, SeriesSummary& out) {
  PrintedReading reading;
  out = SeriesSummary{};
  while (readings.next(reading)) {
    if (out.readings == 0) out.first.assign(reading.timestamp.text);
    ++out.readings;
    const float temp = reading.temp;
    if (!std::isnan(temp)) {
      if (!out.lowest || temp < *out.lowest) out.lowest = temp;
      if (!out.highest || temp > *out.highest) out.highest = temp;
    }
    out.last.assign(reading.timestamp.text);  // reuses its room
  }
  return readings.status();
}

}  // namespace

Status summarize_series(ReadingStore& store, std::size_t sensor, bool instant_order,
                        SeriesSummary& out) {
  return instant_order ? summarize(InstantOrderedReadings(store, sensor, true), out)
                       : summarize(StoreReadings(store, sensor, true), out);
}

std::string summary_json(const JobSummary& summary) {
  std::string json = "{\"version\":" + json_string(varnok::kVersion);
  json += ",\"options\":" + summary.options_json;
  json += ",\"files\":" + std::to_string(summary.files);
  json += ",\"bytes\":" + std::to_string(summary.bytes);
  json += ",\"lines\":" + std::to_string(summary.lines);
  json += ",\"series\":{";
  bool first = true;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if (!summary.series[i]) continue;
    const SeriesSummary& s = *summary.series[i];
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
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", summary.wall_seconds);
  json += ",\"wall_seconds\":" + std::string(seconds) + "}";
  return json;
}

}  // namespace zrk_tm_temp
