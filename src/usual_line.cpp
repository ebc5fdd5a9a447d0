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
  // Mostly a short decimal with an exponent of one or two digits,
  // "-3.125e+01": when its digits and power of ten are exact floats, one
  // multiplication or division gives the value the full parser gives.
  const char* const end = text + size;
  const auto digit = [](char c) { return static_cast<unsigned char>(c - '0'); };
  if (size >= 3 && digit(end[-1]) <= 9) {
    int written = digit(end[-1]);
    const char* mark = end - 2;  // the "e", or the sign before the digits
    if (digit(*mark) <= 9) written += 10 * digit(*mark--);
    const bool negative_exponent = *mark == '-';
    if ((negative_exponent || *mark == '+') && mark > text) --mark;
    const bool negative = *text == '-';
    const std::size_t sign = negative || *text == '+' ? 1 : 0;
    std::uint32_t digits = 0;
    std::size_t fraction_digits = 0;
    if ((*mark | 0x20) == 'e' && mark > text + sign &&
        usual_decimal(text + sign, static_cast<std::size_t>(mark - text) - sign, digits,
                      fraction_digits) &&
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
