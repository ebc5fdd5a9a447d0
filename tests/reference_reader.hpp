// The reader's rules written straight and slowly, as the answer the real
// reader is held to: the whole file in memory, code points decoded one at a
// time, plain strings, std::strtof for the value, and no fast path. It
// shares no code with the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct Reading {
  std::string date;
  std::string time;
  std::int64_t timestamp = 0;
  float temp = 0;
};

struct Result {
  std::array<std::vector<Reading>, 4> series;
  std::string error;  // empty: success
};

// Reads `bytes`, the content of the data file `path`, appending to `result`
// as read_data appends to its series.
void read(std::string_view path, std::string_view bytes, Result& result);

// The parts, for tests of their own.
bool is_utf8(std::string_view bytes);
std::vector<std::string> fields_of(std::string_view line);
// An empty text on success, or the date error text.
std::string parse_date_time(std::string_view text, std::int64_t& timestamp);
bool parse_float(std::string_view text, float& value);

}  // namespace reference
