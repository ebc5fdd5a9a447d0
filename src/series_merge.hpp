// One series of a store in time order: a stable merge of its sorted runs.
// Of equal timestamps the earlier run's reading comes first, and a run
// keeps its own order, so the merge gives exactly the order of one stable
// sort of everything the series was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading_store.hpp"

namespace zrk_tm_temp {

// A reading as the merge gives it; `date` and `time` are set only when the
// reading's texts are stored, and stay valid until the next call.
struct MergedReading {
  StoredReading reading;
  std::string_view date;
  std::string_view time;
};

class SeriesMerge {
 public:
  // `runs` are sorted; those on disk are read through buffers of
  // `buffer_size` bytes.
  SeriesMerge(std::span<const Run> runs, SpillFile& spill, std::size_t buffer_size);

  // The next reading, valid until the next call; null after the last one
  // or on a read failure.
  const MergedReading* next() {
    if (current_ != kNone && status_.ok()) {
      Source& from = sources_[current_];
      // In memory, with a code for its texts, and no other run due: the
      // usual next reading, taken straight.
      if (from.next != from.end && (from.next->text & kStoredTexts) == 0 &&
          (heap_.empty() || from.next->timestamp < heap_.front().timestamp)) {
        from.head.reading = *from.next++;
        return &from.head;
      }
    }
    return next_of_any_run();
  }
  // Success, or why a run on disk could not be read.
  const Status& status() const { return status_; }

  // The readings that may be taken straight after the one next() gave:
  // those of its run from `next`, in memory up to `end`, for as long as
  // they have codes for their texts and come before `before`, the earliest
  // of the other runs. Empty when there are none.
  struct Straight {
    const StoredReading* next = nullptr;
    const StoredReading* end = nullptr;
    std::int64_t before = 0;
  };
  Straight straight() const {
    if (current_ == kNone || !status_.ok()) return {};
    const Source& from = sources_[current_];
    return {from.next, from.end, heap_.empty() ? INT64_MAX : heap_.front().timestamp};
  }
  // The straight readings before `upto` were taken.
  void took_straight(const StoredReading* upto) { sources_[current_].next = upto; }

 private:
  struct Source {
    const Run* run = nullptr;
    // In memory: the readings not yet taken.
    const StoredReading* next = nullptr;
    const StoredReading* end = nullptr;
    // On disk: the buffer and what of the run is not yet in it.
    std::vector<char> buffer;
    std::size_t position = 0;
    std::size_t filled = 0;
    std::uint64_t file_offset = 0;
    std::uint64_t left_on_disk = 0;
    MergedReading head;
  };

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const MergedReading* next_of_any_run();
  bool advance(Source& source);
  bool advance_on_disk(Source& source);
  bool have(Source& source, std::size_t bytes);
  // Of two heads the one with the smaller timestamp comes first, and of
  // equal ones that of the earlier run.
  struct Key {
    std::int64_t timestamp;
    std::size_t source;
    friend bool operator<(const Key& a, const Key& b) {
      return a.timestamp < b.timestamp ||
             (a.timestamp == b.timestamp && a.source < b.source);
    }
  };
  void push(std::size_t source);
  void replace_top(Key key);

  std::vector<Source> sources_;
  std::vector<Key> heap_;  // of the sources but the current one, earliest on top
  std::size_t current_;    // source of the reading last given out
  SpillFile& spill_;
  Status status_;
};

// A timestamp as text: the date, one byte (' ', or 'T' in ISO 8601), the
// time. A text shorter than kTextMove bytes has kTextMove readable bytes at
// its start, so that the writers copy it in one fixed-size move.
inline constexpr std::size_t kTextMove = 32;
struct TimestampText {
  std::string_view text;
  std::size_t date_size = 0;

  std::string_view date() const { return text.substr(0, date_size); }
  std::string_view time() const { return text.substr(date_size + 1); }
};

// "00" to "59".
inline constexpr auto kTwoDigits = [] {
  std::array<std::array<char, 2>, 60> digits{};
  for (unsigned i = 0; i < 60; ++i)
    digits[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  return digits;
}();

// The timestamp texts of merged readings, rebuilt from their codes.
class ReadingTexts {
 public:
  // With `iso_8601` the texts are those of the same instant in ISO 8601
  // (write_iso_date, write_iso_clock), the fraction as it was read.
  explicit ReadingTexts(bool iso_8601 = false) : iso_8601_(iso_8601) {}

  // The texts of straight readings from `next` (see SeriesMerge::straight)
  // for as long as each is of the minute and shape of the one before:
  // `line(text, temp)` is called with each text, valid until the next call.
  // Returns where it stopped and `line` as it is then: it is taken by
  // value, and the loop is a function of its own, so that the line's state
  // and the text's stay in registers.
  template <typename Line>
  struct Straightened {
    const StoredReading* upto;
    Line line;
  };
  template <typename Line>
  [[gnu::noinline]] Straightened<Line> of_straight(const StoredReading* next,
                                                   const StoredReading* end,
                                                   std::int64_t before, Line line) {
    // Seconds in two digits, as instruments write them; the other shapes
    // go through of().
    if (iso_8601_ || (time_code_ & (kStoredTexts | kLeapCodeBit)) != 0 ||
        (time_code_ & kSecondTwoCodeBit) == 0)
      return {next, line};
    // Kept in locals: the stores into the text may alias any member.
    char* const text = text_;
    char* const clock_end = text_ + clock_end_;
    const std::size_t date_length = date_length_;
    const std::uint32_t shape = time_code_;
    const std::int64_t minute_start = minute_start_;
    const StoredReading* const first = next;
    for (; next != end; ++next) {
      const StoredReading reading = *next;
      const auto second = static_cast<std::uint64_t>(reading.timestamp - minute_start);
      if (reading.timestamp >= before || second >= 60 ||
          (reading.text & (kStoredTexts | kDateCodeBits | kClockCodeBits)) != shape)
        break;
      // The second mostly changes from one reading to the next.
      std::memcpy(clock_end - 2, kTwoDigits[second].data(), 2);
      const char* const text_end = write_coded_fraction(reading.text, clock_end);
      line(TimestampText{{text, static_cast<std::size_t>(text_end - text)}, date_length},
           reading.temp);
    }
    if (next != first) time_second_ = next[-1].timestamp;
    return {next, line};
  }

  // The text of `merged`, valid until the next call.
  void of(const MergedReading& merged, TimestampText& out) {
    const StoredReading& reading = merged.reading;
    const std::int64_t second = reading.timestamp - minute_start_;
    // Mostly a reading of the minute and shape of the one before, with a
    // later fraction or second: only those are written.
    if (!iso_8601_ && (reading.text & kStoredTexts) == 0 &&
        (reading.text & (kDateCodeBits | kClockCodeBits)) == time_code_ &&
        static_cast<std::uint64_t>(second) < 60 && (reading.text & kLeapCodeBit) == 0 &&
        ((reading.text & kSecondTwoCodeBit) != 0 || second < 10)) {
      if (reading.timestamp != time_second_) {
        const auto s = static_cast<unsigned>(second);
        if ((reading.text & kSecondTwoCodeBit) != 0) {
          std::memcpy(text_ + clock_end_ - 2, kTwoDigits[s].data(), 2);
        } else {
          text_[clock_end_ - 1] = static_cast<char>('0' + s);
        }
        time_second_ = reading.timestamp;
      }
      const char* const end = write_coded_fraction(reading.text, text_ + clock_end_);
      out.text = {text_, static_cast<std::size_t>(end - text_)};
      out.date_size = date_length_;
      return;
    }
    if (iso_8601_) {
      iso_of(merged, out);
    } else {
      read_of(merged, out);
    }
  }

 private:
  void read_of(const MergedReading& merged, TimestampText& out);
  void iso_of(const MergedReading& merged, TimestampText& out);
  // A text kept beside its reading, with the date and time given.
  void stored_of(std::string_view date, std::string_view time, TimestampText& out);

  bool iso_8601_;
  std::string long_text_;  // a text too long for text_
  // The date, the byte after it, the time, and room for a move past them.
  alignas(32) char text_[2 * kMaxCodedText + 1 + kTextMove] = {};
  std::size_t date_length_ = 0;
  std::size_t clock_end_ = 0;  // where "h:m:s" ends in text_
  // What the text in the buffer was made from; a stored text makes it
  // match nothing.
  std::int64_t date_day_ = INT64_MIN;
  std::uint32_t date_code_ = kStoredTexts;
  std::int64_t time_second_ = INT64_MIN;
  std::int64_t minute_start_ = 0;  // of the minute the clock text is in
  std::uint32_t time_code_ = kStoredTexts;
};

}  // namespace zrk_tm_temp
