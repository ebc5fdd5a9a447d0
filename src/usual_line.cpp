// The parts of the usual sensor line that are rare enough to be called: a
// new minute, and a temperature literal of another form.
#include "usual_line.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "number_text.hpp"
#include "reading_code.hpp"

namespace zrk_tm_temp {

bool read_new_minute(const char* date, std::size_t date_size, const char* time,
                     int second, UsualLineMemo& memo, std::int64_t& minute) {
  if (date_size != sizeof memo.date.text) return false;
  const std::int64_t seconds = usual_clock_seconds(time);
  if (seconds < 0) return false;
  if (!remembered_usual_date(std::string_view(date, sizeof memo.date.text), memo.date))
    return false;
  minute = memo.date.days * kSecondsPerDay + seconds - (second == 60 ? 59 : second);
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
