// The timestamp texts of merged readings that are not the usual next one:
// a new minute or shape, texts kept beside their reading, ISO 8601.
#include "store/timestamp_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace zrk_tm_temp {

void TimestampRebuilder::stored_of(std::string_view date, std::string_view time,
                                   TimestampText& out) {
  const std::size_t size = date.size() + 1 + time.size();
  if (size <= sizeof text_) {
    std::memcpy(text_, date.data(), date.size());
    text_[date.size()] = ' ';
    std::memcpy(text_ + date.size() + 1, time.data(), time.size());
    out = {{text_, size}, date.size()};
  } else {
    long_text_.assign(date).append(1, ' ').append(time);
    out = {long_text_, date.size()};
  }
  // The buffer may now hold this reading's text: the next reading rebuilds
  // it whole instead of reusing what is in it.
  date_code_ = kStoredTexts;
  time_code_ = kStoredTexts;
}

void TimestampRebuilder::read_of(const MergedReading& merged, TimestampText& out) {
  const StoredReading& reading = merged.reading;
  if ((reading.code & kStoredTexts) != 0) {
    stored_of(merged.date, merged.time, out);
    return;
  }
  // A reading that `of` could not take within the minute before: another
  // minute or shape, the leap second, or a second that outgrew one digit.
  // The date is made again when its day or shape changed, the clock always.
  const std::int64_t day = day_number(reading.timestamp);
  const std::uint32_t date_code = reading.code & kDateCodeBits;
  if (day != date_day_ || date_code != date_code_) {
    date_length_ = static_cast<std::size_t>(
        write_coded_date(reading.timestamp, date_code, text_) - text_);
    text_[date_length_] = ' ';
    date_day_ = day;
    date_code_ = date_code;
  }
  clock_end_ = static_cast<std::size_t>(
      write_coded_clock(reading.timestamp, reading.code, text_ + date_length_ + 1) -
      text_);
  minute_start_ = reading.timestamp - (reading.timestamp - day * kSecondsPerDay) % 60;
  time_second_ = reading.timestamp;
  time_code_ = reading.code & (kDateCodeBits | kClockCodeBits);
  const char* const end = write_coded_fraction(reading.code, text_ + clock_end_);
  out = {{text_, static_cast<std::size_t>(end - text_)}, date_length_};
}

namespace {

// The parts of a time text "h:m:s[.f]" kept beside its reading that its
// timestamp does not give: whether the second is 60, and the fraction with
// its ".".
bool is_leap_second(std::string_view time) {
  const std::size_t colon = time.rfind(':');
  const std::string_view second = time.substr(colon + 1, time.find('.') - colon - 1);
  return second == "60";
}
std::string_view fraction_of(std::string_view time) {
  const std::size_t point = time.find('.');
  return point == std::string_view::npos ? std::string_view() : time.substr(point);
}

}  // namespace

void TimestampRebuilder::iso_of(const MergedReading& merged, TimestampText& out) {
  const StoredReading& reading = merged.reading;
  const std::int64_t day = day_number(reading.timestamp);
  if (day != date_day_) {
    date_length_ =
        static_cast<std::size_t>(write_iso_date(reading.timestamp, text_) - text_);
    text_[date_length_] = 'T';
    date_day_ = day;
  }
  char* const time = text_ + date_length_ + 1;
  if ((reading.code & kStoredTexts) == 0) {
    const bool leap = (reading.code & kLeapCodeBit) != 0;
    char* const clock_end = write_iso_clock(reading.timestamp, leap, time);
    const char* const end = write_coded_fraction(reading.code, clock_end);
    out = {{text_, static_cast<std::size_t>(end - text_)}, date_length_};
    // The clock of a second of the minute serves the next readings of it;
    // that of the leap second, "60", none.
    clock_end_ = static_cast<std::size_t>(clock_end - text_);
    minute_start_ = reading.timestamp - (reading.timestamp - day * kSecondsPerDay) % 60;
    time_second_ = reading.timestamp;
    time_code_ = leap ? kStoredTexts : kIsoClockReady;
    return;
  }
  time_code_ = kStoredTexts;  // the text is this reading's own
  char* const clock_end =
      write_iso_clock(reading.timestamp, is_leap_second(merged.time), time);
  const std::string_view fraction = fraction_of(merged.time);
  if (clock_end + fraction.size() <= text_ + sizeof text_) {
    if (!fraction.empty()) std::memcpy(clock_end, fraction.data(), fraction.size());
    out = {{text_, static_cast<std::size_t>(clock_end - text_) + fraction.size()},
           date_length_};
    return;
  }
  long_text_.assign(text_, clock_end).append(fraction);
  out = {long_text_, date_length_};
}

void TimestampRebuilder::write_epoch_digits(std::int64_t second) {
  // A series mostly goes on by a few seconds: the last digit takes them,
  // and a carry seldom goes further.
  const std::int64_t step = second - form_second_;
  if (form_second_ > 0 && step > 0 && step < 10 && form_digits_ > 0) {
    char* digit = form_text_ + form_digits_ - 1;
    int carry = *digit - '0' + static_cast<int>(step);
    *digit = static_cast<char>('0' + carry % 10);
    carry /= 10;
    while (carry != 0 && digit != form_text_) {
      --digit;
      carry += *digit - '0';
      *digit = static_cast<char>('0' + carry % 10);
      carry /= 10;
    }
    if (carry == 0) {
      form_second_ = second;
      return;
    }
  }
  form_digits_ = static_cast<std::size_t>(
      std::to_chars(form_text_, form_text_ + 24, second).ptr - form_text_);
  form_second_ = second;
}

void TimestampRebuilder::made_from_iso(const StoredReading& reading, TimestampText& out) {
  const std::string_view iso = out.text;
  // The ISO time is "hh:mm:ss" and the fraction as read.
  const std::string_view time = iso.substr(out.date_size + 1);
  const std::string_view fraction = time.substr(std::min<std::size_t>(8, time.size()));
  std::size_t size = 0;
  if (form_ == TimestampForm::iso_utc) {
    size = iso.size() + 1;
  } else {
    const bool leap = time.substr(6, 2) == "60";
    const std::int64_t second = reading.timestamp + (leap ? 1 : 0);
    if (second != form_second_) write_epoch_digits(second);
    size = form_digits_ + fraction.size();
  }
  char* text = form_text_;
  if (size > sizeof form_text_ - kTextMove) {
    long_form_text_.assign(form_text_, form_text_ + form_digits_);
    long_form_text_.resize(size);
    text = long_form_text_.data();
  }
  if (form_ == TimestampForm::iso_utc) {
    std::memcpy(text, iso.data(), iso.size());
    text[iso.size()] = 'Z';
  } else if (!fraction.empty()) {
    std::memcpy(text + form_digits_, fraction.data(), fraction.size());
  }
  out.iso_source = iso;
  out.text = std::string_view(text, size);
}

}  // namespace zrk_tm_temp
