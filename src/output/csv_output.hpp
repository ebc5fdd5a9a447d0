// The byte side of the CSV outputs: lines collected in a job's buffer and
// handed to the file whenever it fills, and the temperature texts.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/file_access.hpp"
#include "text/temperature_format.hpp"

namespace zrk_tm_temp {

// Between the two fields of every line, unless the style says otherwise.
inline constexpr char kCsvSeparator = ';';
// The delimiters a style may have: the usual one, a comma and a tab.
inline constexpr std::string_view kCsvDelimiters = ";,\t";

// The content of a CSV file is handed to the system in pieces of this size;
// one buffer serves the four files of a job.
inline constexpr std::size_t kCsvChunk = std::size_t{1} << 20;

// Temperature texts already written, by the bits of their float. A sensor
// reports few distinct values (its readings are quantised), so most texts
// are copied from here instead of being worked out again.
struct TemperatureTextCache {
  // The text first: the writer copies it with the bytes after it in one
  // 16-byte move.
  struct Entry {
    char text[11] = {};
    std::uint8_t length = 0;
    std::uint32_t bits = 0;
  };
  static constexpr int kIndexBits = 14;
  // An empty entry holds the bits of a value that is never looked up
  // there: 0 (+0.0, whose entry is the first) but in the first, which holds
  // 1. So an entry holds a value's text when it holds its bits.
  static constexpr std::uint32_t kEmptyFirstBits = 1;
  explicit TemperatureTextCache(char point = '.') : decimal_point(point) {
    entries[0].bits = kEmptyFirstBits;
  }
  std::array<Entry, std::size_t{1} << kIndexBits> entries;
  char decimal_point;  // of every text held
};

struct CsvBuffer {
  explicit CsvBuffer(std::size_t chunk_size = kCsvChunk) : capacity(chunk_size) {}

  // Ready for an output whose longest piece is `least` bytes and whose
  // temperatures have `decimal_point`: the bytes made on first use, the
  // cache of texts made again for another decimal point.
  void prepare(std::size_t least, char decimal_point) {
    capacity = capacity < least ? least : capacity;
    if (!bytes) bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (!texts || texts->decimal_point != decimal_point)
      texts = std::make_unique<TemperatureTextCache>(decimal_point);
  }

  std::size_t capacity;
  std::unique_ptr<char[]> bytes;  // made on first use
  std::unique_ptr<TemperatureTextCache> texts;
};

// Collects bytes for `fd` and writes them when the buffer is full. After
// the first failed write nothing more is written, and `error` keeps it.
class CsvOutput {
 public:
  CsvOutput(int fd, CsvBuffer& buffer)
      : fd_(fd), data_(buffer.bytes.get()), capacity_(buffer.capacity) {}

  void put(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
      flush();
      if (bytes.size() > capacity_) {  // a text longer than the whole buffer
        write(bytes);
        return;
      }
    }
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Room for `bytes` (at most the capacity) more bytes, which the caller
  // writes and then commits.
  char* reserve(std::size_t bytes) {
    if (bytes > capacity_ - size_) flush();
    return data_ + size_;
  }
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }
  // The last place from which `bytes` (at most the capacity) fit.
  char* limit(std::size_t bytes) const { return data_ + (capacity_ - bytes); }

  void flush() {
    write(std::string_view(data_, size_));
    size_ = 0;
  }

  int error() const { return error_; }

 private:
  void write(std::string_view bytes) {
    if (error_ == 0 && !bytes.empty()) error_ = write_fully(fd_, bytes);
  }

  int fd_;
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  int error_ = 0;  // 0, an error number, or -1 when a write stored nothing
};

// The cache's entry for `value`, which holds its text when it was written
// before.
constexpr std::size_t temperature_index(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Fibonacci hashing: 2^32 over the golden ratio spreads temperatures that
  // differ only in their low bits over the whole table.
  constexpr std::uint32_t kGoldenRatioMultiplier = 0x9E3779B1u;
  return (bits * kGoldenRatioMultiplier) >> (32 - TemperatureTextCache::kIndexBits);
}
inline TemperatureTextCache::Entry& temperature_entry(float value,
                                                      TemperatureTextCache& cache) {
  return cache.entries[temperature_index(value)];
}
static_assert(
    temperature_index(0.0f) == 0 &&
    temperature_index(std::bit_cast<float>(TemperatureTextCache::kEmptyFirstBits)) != 0);
inline bool holds(const TemperatureTextCache::Entry& entry, float value) {
  return entry.bits == std::bit_cast<std::uint32_t>(value);
}

// Writes the temperature text of `value` at `out` (room for
// kMaxTemperatureText bytes) and returns its end.
inline char* put_temperature(float value, char* out, TemperatureTextCache& cache) {
  TemperatureTextCache::Entry& entry = temperature_entry(value, cache);
  if (holds(entry, value)) {
    std::memcpy(out, entry.text, sizeof entry.text);
    return out + entry.length;
  }
  char* const end = format_temperature(value, cache.decimal_point, out);
  const auto length = static_cast<std::size_t>(end - out);
  if (length <= sizeof entry.text) {
    entry.bits = std::bit_cast<std::uint32_t>(value);
    entry.length = static_cast<std::uint8_t>(length);
    std::memcpy(entry.text, out, length);
  }
  return end;
}

}  // namespace zrk_tm_temp
