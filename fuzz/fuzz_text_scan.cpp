// UTF-8 checking, field splitting, sensor finding and the usual sensor
// line against plain reference answers.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "read/scan/scan.hpp"
#include "store/reading_code.hpp"
#include "text/datetime.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "text/text_scan.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Whether two temperatures are the same bits (a NaN's payload, the sign
// of a zero), as the converter promises.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = zrk_tm_temp::is_valid_utf8(bytes);
  const std::string lossy = zrk_tm_temp::to_utf8_lossy(bytes);
  // Replacement leaves valid text alone and always yields valid text.
  if (valid != (lossy == bytes)) std::abort();
  if (!zrk_tm_temp::is_valid_utf8(lossy)) std::abort();

  // Lines are split where they lie in the read buffer, which has padding
  // past them; bytes that are not white space stand in for what follows.
  const std::string padding(zrk_tm_temp::kSplitPadding, 'x');
  const std::string padded = lossy + padding;
  const std::string_view line(padded.data(), lossy.size());
  zrk_tm_temp::LineFields fields;
  const std::size_t count = zrk_tm_temp::split_fields_padded(line, fields);
  const char* previous_end = line.data();
  for (std::size_t i = 0; i < count; ++i) {
    // Fields are non-empty, in order, inside the line, and split again into
    // exactly themselves.
    if (fields[i].empty() || fields[i].data() < previous_end ||
        fields[i].data() + fields[i].size() > line.data() + line.size()) {
      std::abort();
    }
    previous_end = fields[i].data() + fields[i].size();
    const std::string field = std::string(fields[i]) + padding;
    zrk_tm_temp::LineFields again;
    if (zrk_tm_temp::split_fields_padded(std::string_view(field.data(), fields[i].size()),
                                         again) != 1 ||
        again[0] != fields[i])
      std::abort();
  }

  unsigned expected = 0;
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if (bytes.find(zrk_tm_temp::tm_idx[i]) != std::string_view::npos) expected |= 1u << i;
  }
  if (zrk_tm_temp::sensors_in_line(bytes) != expected) std::abort();

  std::size_t want = bytes.size();
  for (std::string_view name : zrk_tm_temp::tm_idx)
    want = std::min(want, bytes.find(name));
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  std::size_t want_feeds = 0;
  for (std::size_t i = 0; i < ascii; ++i) want_feeds += bytes[i] == '\n';
  const char* end = bytes.data() + bytes.size();
  for (const auto& form : zrk_tm_temp::scan_forms()) {
    if (!form.supported) continue;
    if (form.find_sensor_name(bytes.data(), end) != bytes.data() + want) std::abort();
    std::size_t feeds = 0;
    if (form.ascii_line_feeds(bytes.data(), end, feeds) != bytes.data() + ascii)
      std::abort();
    if (form.ascii_end(bytes.data(), end) != bytes.data() + ascii) std::abort();
    if (feeds != want_feeds) std::abort();
  }

  // The usual sensor line, in every form, gives what the general path
  // gives, or declines the line; twice, the second time through the memo.
  std::string window(bytes.substr(0, std::min<std::size_t>(bytes.size(), 200)));
  window.append(zrk_tm_temp::kSplitPadding + 16, '\n');
  const std::size_t line_size = window.find('\n');
  bool general = false;
  zrk_tm_temp::StoredReading want_reading{};
  zrk_tm_temp::LineFields split;
  if (zrk_tm_temp::split_fields_padded(std::string_view(window.data(), line_size),
                                       split) == split.size() &&
      zrk_tm_temp::parse_date_and_time(split[4], split[5], want_reading.timestamp).ok() &&
      zrk_tm_temp::parse_temperature(split[1], want_reading.temp).ok()) {
    if (const auto code = zrk_tm_temp::text_code(split[4], split[5])) {
      want_reading.code = *code;
      general = true;
    }
  }
  for (const auto& form : zrk_tm_temp::scan_forms()) {
    if (!form.supported) continue;
    zrk_tm_temp::UsualLineMemo memo;
    for (int pass = 0; pass < 2; ++pass) {
      zrk_tm_temp::UsualFields usual_fields;
      zrk_tm_temp::UsualReading reading{};
      if (!form.read_usual_line(window.data(), line_size, memo, usual_fields, reading))
        continue;
      if (!general || reading.timestamp != want_reading.timestamp ||
          reading.code != want_reading.code ||
          !same_bits(reading.temp, want_reading.temp))
        std::abort();
    }
  }
  return 0;
}
