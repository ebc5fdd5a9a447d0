// The timestamp texts of merged readings, rebuilt from their codes as they
// were read, or in ISO 8601.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "store/reading_code.hpp"
#include "store/run.hpp"

namespace zrk_tm_temp {

// How the outputs write a timestamp: the date and time as read, in ISO
// 8601 ("2025-01-01T00:00:01.125"), in ISO 8601 marked UTC with a "Z", or
// as seconds since 1970-01-01 00:00:00 UTC with the fraction as read
// ("1735689601.125"). POSIX time has no leap second: 23:59:60.25 is the
// epoch text of 00:00:00.25 the next day, as POSIX's formula gives it.
enum class TimestampForm { as_read, iso, iso_utc, epoch };

// A timestamp as text, as the outputs write it. A text shorter than
// kTextMove bytes has kTextMove readable bytes at its start, so that the
// writers copy it in one fixed-size move. Its source is the date, one byte
// (' ', or 'T' in ISO 8601), the time: the text itself, or for the forms
// marked UTC and in epoch seconds the ISO 8601 text it was made from, which
// the summary and the chart read.
inline constexpr std::size_t kTextMove = 32;
struct TimestampText {
  std::string_view text;
  std::size_t date_size = 0;         // of the source
  std::string_view iso_source = {};  // set for the forms made from ISO 8601

  std::string_view source() const { return iso_source.empty() ? text : iso_source; }
  std::string_view date() const { return source().substr(0, date_size); }
  std::string_view time() const { return source().substr(date_size + 1); }
};

// "00" to "99": the seconds of a minute, and the last two digits of an
// epoch second.
inline constexpr auto kTwoDigits = [] {
  std::array<std::array<char, 2>, 100> digits{};
  for (unsigned i = 0; i < 100; ++i)
    digits[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  return digits;
}();

// The straight readings of one minute that a loop writes: its text's
// prefix up to the seconds, with kTextMove bytes readable at `prefix`, and
// the readings it takes, those of a second before `seconds` from
// `minute_start` whose code's bits `mask` are `shape`; with `utc`, each
// text ends in a "Z" after its fraction.
struct ClockRun {
  const char* prefix;
  std::size_t prefix_size;
  std::int64_t minute_start;
  std::uint64_t seconds;
  std::uint32_t mask, shape;
  bool utc = false;

  bool takes(const StoredReading& reading) const {
    return static_cast<std::uint64_t>(reading.timestamp - minute_start) < seconds &&
           (reading.code & mask) == shape;
  }
};

// Lines that write a straight reading's text themselves, from the run's
// prefix, the reading's second and its fraction's code:
// `line.quick_clock_lines(next, end, run)` writes the lines of the readings
// from `next` that the run takes, as long as it can without a call, and
// returns where it stopped; `line.clock_line(run, second, code, temp)`
// always writes one.
template <typename Line>
concept WritesClocks = requires(Line line, const StoredReading* next, const ClockRun& run,
                                unsigned second, std::uint32_t code, float temp) {
  { line.quick_clock_lines(next, next, run) } -> std::same_as<const StoredReading*>;
  line.clock_line(run, second, code, temp);
};
// The longest prefix handed to clock_line: a line feed, such a prefix, two
// digits of seconds, the longest coded fraction and a separator take at
// most the kTextMove + 1 bytes of a line of a short text before its
// temperature. Dates of up to 15 bytes have one; a "Z" takes a byte of it.
inline constexpr std::size_t kLongestClockPrefix = 22;

// The timestamp texts of merged readings, rebuilt from their codes.
class TimestampRebuilder {
 public:
  // In any form but as read, the texts are made from those of the same
  // instant in ISO 8601 (write_iso_date, write_iso_clock), the fraction as
  // it was read.
  explicit TimestampRebuilder(TimestampForm form = TimestampForm::as_read)
      : form_(form) {}

  // The texts of straight readings from `next` (see SeriesMerge::straight)
  // for as long as each is of the minute and shape of the one before:
  // `line(text, temp)` is called with each text, valid until the next
  // call; the readings themselves are [next, upto) of the run.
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
    if (form_ == TimestampForm::epoch) return epoch_straight(next, end, before, line);
    if (form_ != TimestampForm::as_read) return iso_straight(next, end, before, line);
    // Seconds in two digits, as instruments write them; the other shapes
    // go through of().
    if ((time_code_ & (kStoredTexts | kLeapCodeBit)) != 0 ||
        (time_code_ & kSecondTwoCodeBit) == 0)
      return {next, line};
    // Kept in locals: the stores into the text may alias any member.
    char* const text = text_;
    char* const clock_end = text_ + clock_end_;
    const std::size_t date_length = date_length_;
    const std::uint32_t shape = time_code_;
    const std::int64_t minute_start = minute_start_;
    if constexpr (WritesClocks<Line>) {
      // The text is not touched: what of() finds there stays true.
      if (clock_end_ - 2 <= kLongestClockPrefix) {
        next = clock_lines(next, end, before,
                           kStoredTexts | kDateCodeBits | kClockCodeBits, shape, line);
        return {next, line};
      }
    }
    const StoredReading* const first = next;
    for (; next != end; ++next) {
      const StoredReading reading = *next;
      const auto second = static_cast<std::uint64_t>(reading.timestamp - minute_start);
      if (reading.timestamp >= before || second >= 60 ||
          (reading.code & (kStoredTexts | kDateCodeBits | kClockCodeBits)) != shape)
        break;
      // The second mostly changes from one reading to the next.
      std::memcpy(clock_end - 2, kTwoDigits[second].data(), 2);
      const char* const text_end = write_coded_fraction(reading.code, clock_end);
      line(TimestampText{{text, static_cast<std::size_t>(text_end - text)}, date_length},
           reading.temp);
    }
    if (next != first) time_second_ = next[-1].timestamp;
    return {next, line};
  }

  // The same in ISO 8601, where every clock has two-digit fields: any coded
  // reading of the minute before but the leap second. Its loops are the ones
  // above with another test of the code, in a function of their own: both
  // modes in one function, their masks chosen at run time, cost the plain
  // and the ISO jobs 2 instructions more a reading.
  // Marked UTC, each text has its "Z".
  template <typename Line>
  [[gnu::noinline]] Straightened<Line> iso_straight(const StoredReading* next,
                                                    const StoredReading* end,
                                                    std::int64_t before, Line line) {
    if (time_code_ != kIsoClockReady) return {next, line};
    char* const text = text_;
    char* const clock_end = text_ + clock_end_;
    const std::size_t date_length = date_length_;
    const std::int64_t minute_start = minute_start_;
    const bool utc = form_ == TimestampForm::iso_utc;
    if constexpr (WritesClocks<Line>) {
      if (clock_end_ - 2 + (utc ? 1 : 0) <= kLongestClockPrefix) {
        next = clock_lines(next, end, before, kStoredTexts | kLeapCodeBit, 0, line, utc);
        return {next, line};
      }
    }
    const StoredReading* const first = next;
    for (; next != end; ++next) {
      const StoredReading reading = *next;
      const auto second = static_cast<std::uint64_t>(reading.timestamp - minute_start);
      if (reading.timestamp >= before || second >= 60 ||
          (reading.code & (kStoredTexts | kLeapCodeBit)) != 0)
        break;
      std::memcpy(clock_end - 2, kTwoDigits[second].data(), 2);
      char* text_end = write_coded_fraction(reading.code, clock_end);
      if (utc) *text_end++ = 'Z';
      line(TimestampText{{text, static_cast<std::size_t>(text_end - text)}, date_length},
           reading.temp);
    }
    if (next != first) time_second_ = next[-1].timestamp;
    return {next, line};
  }

  // The same in epoch seconds: any coded reading but the leap second, its
  // digits made once a second. Lines that write their clocks take a run of
  // a hundred seconds at once: the digits but the last two are its prefix,
  // and the last two its "second".
  template <typename Line>
  [[gnu::noinline]] Straightened<Line> epoch_straight(const StoredReading* next,
                                                      const StoredReading* end,
                                                      std::int64_t before, Line line) {
    char* const text = form_text_;
    if constexpr (WritesClocks<Line>) {
      while (next != end && next->timestamp >= 100 && next->timestamp < before &&
             (next->code & (kStoredTexts | kLeapCodeBit)) == 0) {
        const std::int64_t hundred = next->timestamp - next->timestamp % 100;
        if (hundred != form_second_) write_epoch_digits(hundred);
        const std::uint64_t seconds =
            before >= hundred + 100 ? 100 : static_cast<std::uint64_t>(before - hundred);
        const ClockRun run{
            text, form_digits_ - 2, hundred, seconds, kStoredTexts | kLeapCodeBit, 0};
        next = run_clock_lines(run, next, end, line);
      }
      return {next, line};
    }
    for (; next != end; ++next) {
      const StoredReading reading = *next;
      if (reading.timestamp >= before ||
          (reading.code & (kStoredTexts | kLeapCodeBit)) != 0)
        break;
      if (reading.timestamp != form_second_) write_epoch_digits(reading.timestamp);
      const char* const text_end =
          write_coded_fraction(reading.code, text + form_digits_);
      line(TimestampText{{text, static_cast<std::size_t>(text_end - text)}, 0},
           reading.temp);
    }
    return {next, line};
  }

  // The text of `merged`, valid until the next call.
  void of(const MergedReading& merged, TimestampText& out) {
    source_of(merged, out);
    if (form_ > TimestampForm::iso) [[unlikely]]
      made_from_iso(merged.reading, out);
  }

 private:
  // The text as read, or in ISO 8601.
  void source_of(const MergedReading& merged, TimestampText& out) {
    const StoredReading& reading = merged.reading;
    const std::int64_t second = reading.timestamp - minute_start_;
    if (form_ != TimestampForm::as_read) {
      // Mostly a coded reading of the minute before, but not its leap
      // second: only the second and the fraction are written.
      if (time_code_ == kIsoClockReady && static_cast<std::uint64_t>(second) < 60 &&
          (reading.code & (kStoredTexts | kLeapCodeBit)) == 0) {
        if (reading.timestamp != time_second_) {
          std::memcpy(text_ + clock_end_ - 2,
                      kTwoDigits[static_cast<std::size_t>(second)].data(), 2);
          time_second_ = reading.timestamp;
        }
        const char* const end = write_coded_fraction(reading.code, text_ + clock_end_);
        out.text = {text_, static_cast<std::size_t>(end - text_)};
        out.date_size = date_length_;
        return;
      }
      iso_of(merged, out);
      return;
    }
    // Mostly a reading of the minute and shape of the one before, with a
    // later fraction or second: only those are written.
    if ((reading.code & kStoredTexts) == 0 &&
        (reading.code & (kDateCodeBits | kClockCodeBits)) == time_code_ &&
        static_cast<std::uint64_t>(second) < 60 && (reading.code & kLeapCodeBit) == 0 &&
        ((reading.code & kSecondTwoCodeBit) != 0 || second < 10)) {
      if (reading.timestamp != time_second_) {
        const auto s = static_cast<unsigned>(second);
        if ((reading.code & kSecondTwoCodeBit) != 0) {
          std::memcpy(text_ + clock_end_ - 2, kTwoDigits[s].data(), 2);
        } else {
          text_[clock_end_ - 1] = static_cast<char>('0' + s);
        }
        time_second_ = reading.timestamp;
      }
      const char* const end = write_coded_fraction(reading.code, text_ + clock_end_);
      out.text = {text_, static_cast<std::size_t>(end - text_)};
      out.date_size = date_length_;
      return;
    }
    read_of(merged, out);
  }

  // The straight readings from `next` into a line that writes their clocks,
  // as long as each is before `before`, of the clock text's minute, and
  // its code's bits `mask` are `shape`; returns where it stopped. A
  // reading that the line's own loop cannot write quick goes to
  // clock_line, between two of the loop's rounds.
  template <typename Line>
  [[gnu::always_inline]] const StoredReading* clock_lines(
      const StoredReading* next, const StoredReading* end, std::int64_t before,
      std::uint32_t mask, std::uint32_t shape, Line& line, bool utc = false) const {
    const std::int64_t minute_start = minute_start_;
    // Readings come in time order: one bound on the second serves for the
    // minute's end and for `before`.
    const std::uint64_t seconds = before >= minute_start + 60 ? 60
                                  : before > minute_start
                                      ? static_cast<std::uint64_t>(before - minute_start)
                                      : 0;
    const ClockRun run{text_, clock_end_ - 2, minute_start, seconds, mask, shape, utc};
    return run_clock_lines(run, next, end, line);
  }
  // The readings from `next` that `run` takes, into a line that writes
  // their clocks; returns where it stopped.
  template <typename Line>
  [[gnu::always_inline]] static const StoredReading* run_clock_lines(
      const ClockRun& run, const StoredReading* next, const StoredReading* end,
      Line& line) {
    for (;;) {
      next = line.quick_clock_lines(next, end, run);
      if (next == end || !run.takes(*next)) return next;
      line.clock_line(run, static_cast<unsigned>(next->timestamp - run.minute_start),
                      next->code, next->temp);
      ++next;
    }
  }

  // `out`, an ISO 8601 text, made the text of its form: marked UTC, or in
  // epoch seconds.
  void made_from_iso(const StoredReading& reading, TimestampText& out);
  // The decimal digits of `second` at the start of form_text_.
  void write_epoch_digits(std::int64_t second);
  void read_of(const MergedReading& merged, TimestampText& out);
  void iso_of(const MergedReading& merged, TimestampText& out);
  // A text kept beside its reading, with the date and time given.
  void stored_of(std::string_view date, std::string_view time, TimestampText& out);

  TimestampForm form_;
  std::string long_text_;  // a text too long for text_
  // The text of a form made from ISO 8601, and its seconds' digits, which
  // serve the readings of one second.
  char form_text_[2 * kMaxCodedText + 2 + kTextMove] = {};
  std::string long_form_text_;
  std::int64_t form_second_ = INT64_MIN;
  std::size_t form_digits_ = 0;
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
  // What shaped the clock text, kStoredTexts when it is to be made again;
  // in ISO 8601 kIsoClockReady when it is the ISO clock of `minute_start_`.
  static constexpr std::uint32_t kIsoClockReady = 0;
  std::uint32_t time_code_ = kStoredTexts;
};

}  // namespace zrk_tm_temp
