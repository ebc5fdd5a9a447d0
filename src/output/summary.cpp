// The job's summary in JSON.
#include "output/summary.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "store/reading_code.hpp"
#include "text/datetime.hpp"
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

std::string iso_timestamp(std::string_view text, std::size_t date_size) {
  const std::string_view date = text.substr(0, date_size);
  const std::string_view time = text.substr(date_size + 1);
  std::int64_t timestamp = 0;
  if (!parse_date_and_time(date, time, timestamp).ok()) return std::string(text);
  char iso[2 * kMaxCodedText + 1];
  char* end = write_iso_date(timestamp, iso);
  *end++ = 'T';
  end = write_iso_clock(timestamp, instant_of(timestamp, time).leap_second, end);
  const std::size_t point = time.find('.');
  std::string out(iso, end);
  if (point != std::string_view::npos) out.append(time.substr(point));
  return out;
}

namespace {

// The ISO 8601 text of a reading whose text its code gives.
std::string iso_timestamp(const StoredReading& reading) {
  char iso[3 * kMaxCodedText];
  char* end = write_iso_date(reading.timestamp, iso);
  *end++ = 'T';
  end = write_iso_clock(reading.timestamp, (reading.code & kLeapCodeBit) != 0, end);
  return std::string(iso, write_coded_fraction(reading.code, end));
}

}  // namespace

void SeriesSummarySink::finish(std::uint64_t readings, float lowest, float highest,
                               const Last& last) {
  out_->readings = readings;
  if (readings == 0) return;
  const std::string last_text(last.text);  // it may lie in out_->last
  if (first_) {
    out_->first = iso_timestamp(*first_);
  } else if (!iso_8601_) {
    out_->first = iso_timestamp(out_->first, first_date_size_);
  }
  if (last.text.empty()) {
    out_->last = iso_timestamp(last.reading);
  } else {
    out_->last = iso_8601_ ? last_text : iso_timestamp(last_text, last.date_size);
  }
  if (lowest <= highest) {
    out_->lowest = lowest;
    out_->highest = highest;
  }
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
