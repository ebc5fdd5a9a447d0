// The reader's rules, one after another, the slow way.
#include "reference_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

namespace {

// The index of a name here is also the index of its series in the result.
const char* const kNames[4] = {"T1MBH", "T2MBH", "T3MBH", "T4MBH"};

// The code points of valid UTF-8 text.
std::vector<char32_t> code_points(std::string_view text) {
  // The text must have passed is_utf8 before, since the continuation bytes are read without a
  // bounds check. The bytes C2 A0 give 2 from the lead, then 2 << 6 | 0x20, which is U+00A0.
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t point = lead;
    if (lead >= 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      point = lead & 0x1F;
    }
    for (std::size_t k = 1; k < length; ++k)
      point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// Encodes the half-open range from `from` to `to`, undoing code_points. U+00E9 becomes C3 A9: 0xC0
// | 3, then 0x80 | 0x29.
std::string utf8_of(const std::vector<char32_t>& points, std::size_t from,
                    std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    const char32_t p = points[i];
    if (p < 0x80) {
      text += static_cast<char>(p);
    } else if (p < 0x800) {
      text += static_cast<char>(0xC0 | p >> 6);
      text += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
      text += static_cast<char>(0xE0 | p >> 12);
      text += static_cast<char>(0x80 | (p >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (p & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | p >> 18);
      text += static_cast<char>(0x80 | (p >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (p >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (p & 0x3F));
    }
  }
  return text;
}

// The set goes beyond ASCII, so a no-break space parts two fields as well. U+200B lies just past
// the 0x200A bound and stays inside its field.
bool is_white_space(char32_t p) {
  return (p >= 0x09 && p <= 0x0D) || p == 0x20 || p == 0x85 || p == 0xA0 || p == 0x1680 ||
         (p >= 0x2000 && p <= 0x200A) || p == 0x2028 || p == 0x2029 || p == 0x202F ||
         p == 0x205F || p == 0x3000;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01: whole years of 365 days and their leap days, then
// the months of the year.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // C++ division rounds toward zero, which would miscount leap days for years up to 0: -1 / 4 is
  // 0, but the floor is -1.
  const auto floor_div = [](std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
  };
  // Leap days in the years before `y`, counted from year 0.
  const auto leap_days_before = [&](std::int64_t y) {
    // The 1 added at the end is year 0, a leap year itself: the count is 0 before year 0 and 1
    // before year 1.
    return floor_div(y - 1, 4) - floor_div(y - 1, 100) + floor_div(y - 1, 400) + 1;
  };
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // For 2000-03-01 this is 365 * 30 plus 485 - 478 leap days, 10957. March adds 59, the leap day 1
  // and the day of the month 1 - 1, giving 11017.
  const std::int64_t days_before_year =
      365 * (year - 1970) + leap_days_before(year) - leap_days_before(1970);
  return days_before_year + before_month[month - 1] + (leap && month > 2 ? 1 : 0) + day -
         1;
}

// The month indexes the table, so it must already be known to lie in 1 to 12.
int days_in_month(std::int64_t year, int month) {
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return days[month - 1];
}

// Reads the date-time text a part at a time; the first failure wins.
struct DateTimeText {
  std::string_view text;
  std::size_t at = 0;
  std::string error;

  bool fail(const char* why) {
    error = why;
    return false;
  }
  // Stops after `most_digits` digits and leaves the rest to the next part: a day of "123" reads as
  // 12, and the dot expected next then fails on the 3. The range is checked before anything behind
  // the number is looked at.
  bool number(std::size_t most_digits, std::int64_t low, std::int64_t high,
              std::int64_t& value) {
    if (at == text.size()) return fail("premature end of input");
    if (!is_digit(text[at])) return fail("input contains invalid characters");
    value = 0;
    for (std::size_t n = 0; n < most_digits && at < text.size() && is_digit(text[at]);
         ++n)
      value = value * 10 + (text[at++] - '0');
    if (value < low || value > high) return fail("input is out of range");
    return true;
  }
  // A signed year takes any number of digits, an unsigned one at most four. In "20245 00:00:00"
  // the year is therefore 2024 and the 5 is read as the hour, which fails at the space where a
  // colon is due.
  bool year(std::int64_t& value) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      const bool negative = text[at++] == '-';
      if (at == text.size()) return fail("premature end of input");
      if (!is_digit(text[at])) return fail("input contains invalid characters");
      value = 0;
      while (at < text.size() && is_digit(text[at])) {
        // Digits past this bound are consumed but no longer added, so a long year cannot overflow
        // and still ends out of range. Leading zeros cost nothing: +00000000000000002025 is 2025.
        if (value < 1'000'000) value = value * 10 + (text[at] - '0');
        ++at;
      }
      if (negative) value = -value;
      if (value < -262143 || value > 262142) return fail("input is out of range");
      return true;
    }
    return number(4, 0, 9999, value);
  }
  bool literal(char c) {
    if (at == text.size()) return fail("premature end of input");
    if (text[at] != c) return fail("input contains invalid characters");
    ++at;
    return true;
  }
  void white_space() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  // The fraction may be missing, but a dot needs at least one digit after it. Its value is
  // dropped, as the timestamp counts whole seconds.
  bool fraction() {
    if (at == text.size() || text[at] != '.') return true;
    ++at;
    if (at == text.size()) return fail("premature end of input");
    if (!is_digit(text[at])) return fail("input contains invalid characters");
    while (at < text.size() && is_digit(text[at])) ++at;
    return true;
  }
};

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t point = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Leads C0 and C1 could only begin overlong forms, and a continuation byte cannot lead, so
    // both end in the refusal below.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      point = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      point = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      point = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the bytes is refused before its missing bytes are read.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      point = point << 6 | (c & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
        (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

// Runs of white space count as one separator, and those at either end of the line give no empty
// field.
std::vector<std::string> fields_of(std::string_view line) {
  const std::vector<char32_t> points = code_points(line);
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < points.size()) {
    while (i < points.size() && is_white_space(points[i])) ++i;
    if (i == points.size()) break;
    const std::size_t start = i;
    while (i < points.size() && !is_white_space(points[i])) ++i;
    fields.push_back(utf8_of(points, start, i));
  }
  return fields;
}

// Returns an empty string on success and the reason otherwise; `timestamp` is written only on
// success.
std::string parse_date_time(std::string_view text, std::int64_t& timestamp) {
  DateTimeText t{text, 0, {}};
  std::int64_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The chain stops at the first part that fails, which keeps that part's error. The comma
  // expression lets the spaces, which may be absent, take part without ever failing.
  const bool read = t.number(2, 1, 31, day) && t.literal('.') &&
                    t.number(2, 1, 12, month) && t.literal('.') && t.year(year) &&
                    (t.white_space(), true) && t.number(2, 0, 23, hour) &&
                    t.literal(':') && t.number(2, 0, 59, minute) && t.literal(':') &&
                    t.number(2, 0, 60, second) && t.fraction();
  if (!read) return t.error;
  if (t.at != text.size()) return "trailing input";
  // The day can be held against its month only once the year is known. Trailing input is reported
  // first, so 31.02.2024 with text left over gives that error, not the range.
  if (day > days_in_month(year, static_cast<int>(month))) return "input is out of range";
  // A leap second shares the timestamp of second 59: 23:59:60 and 23:59:59 of one day come out
  // equal.
  timestamp =
      days_from_civil(year, static_cast<int>(month), static_cast<int>(day)) * 86400 +
      hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
  return "";
}

// The grammar is checked by hand because strtof alone would also take leading blanks, hexadecimal
// numbers and a valid start followed by other text.
bool parse_float(std::string_view text, float& value) {
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  std::string lower;
  for (char c : rest) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  bool valid = lower == "inf" || lower == "infinity" || lower == "nan";
  if (!valid) {
    std::size_t i = 0;
    // Digits on both sides of the dot count together, so "5." and ".5" are valid and a lone "." is
    // not.
    std::size_t digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
      ++i;
      while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    }
    valid = digits > 0;
    // Whatever follows the number must be an exponent with at least one digit that runs to the
    // end: "1e5" passes, "1e" and "1e5x" do not.
    if (valid && i < rest.size()) {
      valid = rest[i] == 'e' || rest[i] == 'E';
      ++i;
      if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
      const std::size_t exponent = i;
      while (i < rest.size() && is_digit(rest[i])) ++i;
      valid = valid && i > exponent && i == rest.size();
    }
  }
  if (!valid) return false;
  // A string_view need not end in a null character, which strtof relies on, hence the copy.
  const std::string terminated(text);
  value = std::strtof(terminated.c_str(), nullptr);
  return true;
}

// Stops at the first error; readings taken from earlier lines stay in the result.
void read(std::string_view path, std::string_view bytes, Result& result) {
  if (!is_utf8(bytes)) {
    result.error = "Error reading file " + std::string(path) +
                   ": stream did not contain valid UTF-8";
    return;
  }
  std::vector<std::string_view> lines;
  // A final line feed opens no empty line after it. One carriage return is dropped before a line
  // feed, while a last line without a line feed keeps its own.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t feed = bytes.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    std::string_view line = bytes.substr(start, feed - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = feed + 1;
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // The name may stand anywhere in the line, and the search goes on after a match, so a line
    // with two names adds a reading to both series. The line number in errors counts from 0.
    for (std::size_t i = 0; i < 4; ++i) {
      if (lines[n].find(kNames[i]) == std::string_view::npos) continue;
      const std::string opening = "Error parsing file " + std::string(path) +
                                  " (string: " + std::to_string(n) + "). ";
      const std::vector<std::string> fields = fields_of(lines[n]);
      if (fields.size() < 6) {
        result.error = opening +
                       "Can not read sensor line: expected at least 6 fields, found " +
                       std::to_string(fields.size());
        return;
      }
      Reading reading{fields[4], fields[5], 0, 0};
      // The two fields are joined by one space whatever parted them in the line. The date is
      // checked before the temperature, so a line with both wrong reports the date.
      const std::string date_error =
          parse_date_time(fields[4] + " " + fields[5], reading.timestamp);
      if (!date_error.empty()) {
        result.error = opening + "Can not decode datetime: " + date_error;
        return;
      }
      if (!parse_float(fields[1], reading.temp)) {
        result.error =
            opening +
            "Temperature string can not convert to float: invalid float literal";
        return;
      }
      result.series[i].push_back(reading);
    }
  }
}

}  // namespace reference
