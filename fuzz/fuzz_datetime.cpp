// The date-time scanner on arbitrary text: one of the four error texts or
// a timestamp, and the same answer whether the text comes joined or as the
// date and time fields of a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/datetime.hpp"
#include "zrk_tm_temp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int64_t joined = 0;
  const auto status = zrk_tm_temp::parse_datetime(text, joined);
  if (!status.ok()) {
    const std::string_view m = status.text();
    if (m != "input is out of range" && m != "input contains invalid characters" &&
        m != "premature end of input" && m != "trailing input") {
      std::abort();
    }
  }
  const std::size_t space = text.find(' ');
  if (space != std::string_view::npos &&
      text.find_first_of(" \t\n\v\f\r", space + 1) == std::string_view::npos) {
    std::int64_t fields = 0;
    const auto split = zrk_tm_temp::parse_date_and_time(text.substr(0, space),
                                                        text.substr(space + 1), fields);
    if (split.ok() != status.ok() || split.text() != status.text()) std::abort();
    if (status.ok() && fields != joined) std::abort();
  }
  return 0;
}
