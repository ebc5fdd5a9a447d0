// A run: a stretch of one series' readings, held in memory or written to
// the spill file, and the entry in which a reading keeps texts that its code
// cannot give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "store/mapped_array.hpp"
#include "store/reading_code.hpp"

namespace zrk_tm_temp {

// Readings in the order they were appended, until the job ends its reading;
// then sorted by timestamp, stably. A reading's texts that have no code are
// kept in `texts` as a text entry, where its code points (kStoredTexts |
// offset). On disk a run is its records one after another, each followed by
// its text entry if it has one.
struct Run {
  MappedArray<StoredReading> readings;
  std::vector<char> texts;
  bool sorted = false;
  // While appending: whether the readings lie in order as they are, so that
  // the run needs no sorting, and how many moves back of late readings it
  // may still take (store/run_tails.hpp).
  bool in_order = true;
  std::uint64_t moves_left = 0;
  // While appending: where the pieces of the run begin, but the first: at
  // each file's first reading, and at each late reading that could not be
  // moved back far enough. Each piece lies in order, as `pieces_in_order`
  // says, unless the run keeps the order read; the sort then puts them in
  // order first.
  std::vector<std::size_t> piece_starts;
  bool pieces_in_order = true;
  // In memory and sorted: where the pieces end that are each in order, to
  // be merged when read; empty when the whole run is in order.
  std::vector<std::size_t> piece_ends;
  bool on_disk = false;
  std::uint64_t offset = 0;  // on disk: where it starts in the spill file
  std::uint64_t bytes = 0;   // and how long it is
  std::uint64_t count = 0;   // on disk: how many readings
  std::int64_t first = 0;    // on disk: its earliest timestamp
  std::int64_t last = 0;     // and its latest

  std::uint64_t size() const { return on_disk ? count : readings.size(); }
};

// A text entry: the lengths of the date and the time as two 32-bit words,
// then their bytes.
inline constexpr std::size_t kTextEntryHeader = 2 * sizeof(std::uint32_t);

// The header of the entry of these texts.
inline std::array<char, kTextEntryHeader> text_entry_header(std::string_view date,
                                                            std::string_view time) {
  const std::uint32_t lengths[2] = {static_cast<std::uint32_t>(date.size()),
                                    static_cast<std::uint32_t>(time.size())};
  std::array<char, kTextEntryHeader> header;
  std::memcpy(header.data(), lengths, sizeof lengths);
  return header;
}

// Bytes of the entry whose header, at least, is at `entry`.
inline std::size_t text_entry_size(const char* entry) {
  std::uint32_t lengths[2];
  std::memcpy(lengths, entry, sizeof lengths);
  return kTextEntryHeader + std::size_t{lengths[0]} + lengths[1];
}

// The texts of the whole entry at `entry`.
inline void stored_texts(const char* entry, std::string_view& date,
                         std::string_view& time) {
  std::uint32_t lengths[2];
  std::memcpy(lengths, entry, sizeof lengths);
  date = {entry + kTextEntryHeader, lengths[0]};
  time = {date.data() + lengths[0], lengths[1]};
}

// A reading as the merge gives it; `date` and `time` are set only when the
// reading's texts are stored, and stay valid until the next call.
struct MergedReading {
  StoredReading reading;
  std::string_view date;
  std::string_view time;
};

}  // namespace zrk_tm_temp
