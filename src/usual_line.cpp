// The parts of the usual sensor line that are rare enough to be called: a
// new instant, whose time is read eight bytes at a time, and a temperature
// literal of another form.
#include "usual_line.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "number_text.hpp"
#include "reading_code.hpp"

namespace zrk_tm_temp {

namespace {

// The seconds of the day and the code of a time "hh:mm:ss" with a fraction
// of at most kCodedFractionDigits digits, or false.
bool usual_time(const char* t, std::size_t size, std::int64_t& seconds,
                std::uint32_t& code) {
  using namespace word_digits;
  if (size < 8) return false;
  seconds = usual_clock_seconds(t);
  if (seconds < 0) return false;
  code = kUsualFormCode | (t[6] == '6' ? kLeapCodeBit : 0);
  if (size == 8) return true;
  const std::size_t digits = size - 9;
  if (t[8] != '.' || digits == 0 || digits > kCodedFractionDigits) return false;
  const std::uint64_t word = right_aligned(t + 9, digits);
  if (!all_digits(word)) return false;
  code |= static_cast<std::uint32_t>(digits) << kFractionDigitsShift |
          eight_digits_value(word) << kFractionShift;
  return true;
}

}  // namespace

bool read_usual_instant(const char* line, const UsualFields& fields, UsualLineMemo& memo,
                        UsualReading& reading) {
  if (fields.date_end - fields.date != sizeof memo.date.text) return false;
  std::int64_t seconds = 0;
  if (!usual_time(line + fields.time, fields.time_end - fields.time, seconds,
                  reading.code))
    return false;
  if (!remembered_usual_date(std::string_view(line + fields.date, sizeof memo.date.text),
                             memo.date))
    return false;
  reading.timestamp = memo.date.days * kSecondsPerDay + seconds;
  const unsigned size = fields.time_end - fields.date;
  if (size > UsualLineMemo::kInstantCapacity) {
    memo.instant_size = 0;
    return true;
  }
  // The bytes past the time are copied too; only `size` of them count.
  std::memcpy(memo.instant, line + fields.date, UsualLineMemo::kInstantCapacity);
  memo.instant_size = size;
  memo.timestamp = reading.timestamp;
  memo.code = reading.code;
  return true;
}

bool read_other_temperature(const char* text, std::size_t size, float& value) {
  // Mostly a short decimal with an exponent, "-3.125e+01": when its digits
  // and power of ten are exact floats, one multiplication or division
  // gives the value the full parser gives.
  std::size_t mark = size;  // of the "e"
  for (std::size_t back = 2; back <= 4 && back < size; ++back) {
    if ((text[size - back] | 0x20) == 'e') {
      mark = size - back;
      break;
    }
  }
  if (mark != size) {
    const char* exponent = text + mark + 1;
    const char* const end = text + size;
    const bool negative_exponent = *exponent == '-';
    if (negative_exponent || *exponent == '+') ++exponent;
    int written = 0;
    bool digits_only = exponent != end;
    for (const char* p = exponent; p != end; ++p) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      digits_only = digits_only && digit <= 9;
      written = written * 10 + static_cast<int>(digit);
    }
    const bool negative = *text == '-';
    const std::size_t sign = negative || *text == '+' ? 1 : 0;
    std::uint32_t digits = 0;
    std::size_t fraction_digits = 0;
    if (digits_only && mark > sign &&
        usual_decimal(text + sign, mark - sign, digits, fraction_digits) &&
        digits <= (1u << 24)) {
      const int power =
          (negative_exponent ? -written : written) - static_cast<int>(fraction_digits);
      if (digits == 0 || (power >= -10 && power <= 10)) {
        const auto mantissa = static_cast<float>(digits);
        const float magnitude = digits == 0 ? 0.0f
                                : power < 0 ? mantissa / kExactFloatPowers[-power]
                                            : mantissa * kExactFloatPowers[power];
        value = negative ? -magnitude : magnitude;
        return true;
      }
    }
  }
  // Any other valid literal needs the full parser; a bad one goes the
  // general way, which words the error.
  return parse_temperature(std::string_view(text, size), value).ok();
}

}  // namespace zrk_tm_temp
