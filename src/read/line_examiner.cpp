// The line examiner: sensor search, line bounds, fields, the parsers and the
// readings appended.
#include "read/line_examiner.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "base/console.hpp"
#include "base/vocabulary.hpp"
#include "read/scan/scan.hpp"
#include "read/usual_line.hpp"
#include "store/reading_code.hpp"
#include "text/temperature_literal.hpp"

namespace zrk_tm_temp {

namespace {

std::string line_message(std::string_view path, std::uint64_t line_index,
                         std::string_view what, std::string_view detail) {
  std::string message(err_patterns[0]);
  message += ' ';
  message += path;
  message += " (string: ";
  message += std::to_string(line_index);
  message += "). ";
  message += what;
  message += ": ";
  message += detail;
  return message;
}

std::string_view view(const char* from, const char* to) {
  return {from, static_cast<std::size_t>(to - from)};
}

}  // namespace

Status LineExaminer::read_sensor_line(std::string_view line, unsigned sensors) {
  // Lines lie in the read buffer, which has the padding this needs.
  const std::size_t count = split_fields_padded(line, fields_);
  if (count < fields_.size()) {
    return line_error(line.data(), "Can not read sensor line",
                      "expected at least 6 fields, found " + std::to_string(count));
  }
  const std::string_view temperature = fields_[1];
  const std::string_view date = fields_[4];
  const std::string_view time = fields_[5];

  // The usual forms first; the full parsers name what is wrong.
  std::int64_t timestamp = 0;
  std::optional<std::uint32_t> code;
  if (parse_usual_date_and_time(date, time, timestamp, memo_.date)) {
    code = usual_form_code(time);
  } else {
    if (const FieldResult r = parse_date_and_time(date, time, timestamp); !r.ok()) {
      return line_error(line.data(), "Can not decode datetime", r.text());
    }
    code = text_code(date, time);
  }
  if (!filter_.keeps_every_instant() && !filter_.keeps(instant_of(timestamp, time))) {
    return Status();
  }
  float temp = 0;
  if (!usual_temperature(temperature.data(), temperature.size(), temp)) {
    if (const FieldResult r = parse_temperature(temperature, temp); !r.ok()) {
      return line_error(line.data(), "Temperature string can not convert to float",
                        r.text());
    }
  }
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((sensors & (1u << i)) == 0) continue;
    if (Status s = store_.append(i, code, date, time, timestamp, temp); !s.ok()) {
      store_failed_ = true;
      return s;
    }
  }
  return Status();
}

void pass_over_file(PassedOver& passed, const Status& why) {
  if (passed.lines + passed.files < PassedOver::kMostReports)
    print_line(why.message(), passed.messages);
  ++passed.files;
}

void pass_over_lines(PassedOver& passed, const HeldLines& held) {
  for (const std::string& report : held.reports) print_line(report, passed.messages);
  passed.lines += held.lines;
}

Status LineExaminer::line_error(const char* line_start, std::string_view what,
                                std::string_view detail) const {
  // Lines are numbered only for a message: by the line feeds before this
  // one in the stretch, added to those of the stretches before, which are
  // counted now if the reader did not count them.
  std::uint64_t before = lines_before_;
  if (!lines_counted_ && lines_before_stretch_) {
    if (Status s = lines_before_stretch_(before); !s.ok()) return s;
  }
  return Status::error(line_message(
      path_, before + static_cast<std::uint64_t>(std::count(stretch_, line_start, '\n')),
      what, detail));
}

inline bool LineExaminer::append_filtered(const UsualReading& reading, unsigned sensors) {
  if (!filter_.keeps_every_instant() &&
      !filter_.keeps_coded(reading.timestamp, reading.code))
    return true;
  return append_usual(reading, sensors & filter_.sensors);
}

inline bool LineExaminer::append_usual(
    const UsualReading& reading,
    unsigned sensors) {  // Mostly one sensor a line: its bit alone is visited.
  for (unsigned left = sensors; left != 0; left &= left - 1) {
    const auto sensor = static_cast<std::size_t>(std::countr_zero(left));
    if (Status s = store_.append_coded(sensor, reading); !s.ok()) {
      store_failed_ = true;
      result_ = std::move(s);
      failed_ = true;
      return false;
    }
  }
  return true;
}

inline void LineExaminer::take_line(const char* start, const char* stop, unsigned sensors,
                                    const UsualReading* usual) {
  if (usual != nullptr) {
    append_filtered(*usual, sensors);
    return;
  }
  sensors &= filter_.sensors;
  if (sensors == 0) return;  // as a line that names no sensor
  // The CR of a CR LF ending is white space, so it never reaches a field.
  if (Status s = read_sensor_line(view(start, stop), sensors); !s.ok()) {
    if (held_ != nullptr && !store_failed_) {
      if (held_->reports.size() < held_->room) held_->reports.push_back(s.message());
      ++held_->lines;
      return;
    }
    result_ = std::move(s);
    failed_ = true;
  }
}

void LineExaminer::examine(const char* begin, const char* scan_from, const char* end,
                           unsigned known, std::size_t line_feeds) {
  if (failed_) return;
  stretch_ = begin;
  const char* line_begin = begin;
  const char* search = scan_from;
  if (known != 0) {
    const char* const stop = line_end(search, end);
    UsualFields fields;
    UsualReading usual;
    const bool read = read_usual_line_(begin, static_cast<std::size_t>(stop - begin),
                                       memo_, fields, usual);
    take_line(begin, stop, known | sensors_in_line(view(search, stop)),
              read ? &usual : nullptr);
    if (failed_ || stop == end) return;
    line_begin = search = stop + 1;
  }
  // Jump from one sensor name to the next instead of walking every line:
  // lines without a sensor name are never examined. The usual lines are
  // read in batches by the scan; the line it declines is read here.
  const char* hit = find_name_(search, end);
  while (hit != end) {
    // The usual lines go straight into the runs, as far as they have room.
    RunTails tails = store_.open_tails();
    const UsualLines usual =
        read_usual_lines_(line_begin, hit, end, memo_, tails, filter_);
    store_.close_tails(tails);
    line_begin = usual.line_begin;
    hit = usual.hit;
    if (usual.pending.sensors != 0) {
      if (!append_usual(usual.pending.reading, usual.pending.sensors)) return;
      continue;
    }
    if (hit == end) continue;
    const char* const start = line_start(line_begin, hit);
    const char* const stop = line_end(hit, end);
    unsigned sensors = sensor_bit_of_name(hit);
    for (hit = find_name_(hit + 1, end); hit < stop; hit = find_name_(hit + 1, end)) {
      sensors |= sensor_bit_of_name(hit);
    }
    take_line(start, stop, sensors, nullptr);
    if (failed_ || stop == end) break;
    line_begin = stop + 1;
  }
  if (line_feeds == kLineFeedsNotCounted) {
    lines_counted_ = false;
  } else if (!failed_) {
    lines_before_ += line_feeds;
  }
}

}  // namespace zrk_tm_temp
