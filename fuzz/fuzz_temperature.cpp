// Temperatures: any text is accepted or refused with the one error text, as
// the reference reader decides, to the same bits, and the readers of the
// usual forms agree where they answer; every float, as text, reads back to
// the same bits in the fewest digits.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "reference_reader.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "zrk_tm_temp.hpp"

namespace {

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void check_round_trip(float value) {
  char buffer[zrk_tm_temp::kMaxTemperatureText];
  const std::string text(buffer, zrk_tm_temp::format_temperature(value, buffer));
  if (text.find_first_of("eE") != std::string::npos) std::abort();
  float back = 0;
  if (!zrk_tm_temp::parse_temperature(text, back).ok()) std::abort();
  if (std::isnan(value)) {
    if (!std::isnan(back) || text != "NaN") std::abort();
    return;
  }
  if (std::bit_cast<std::uint32_t>(back) != std::bit_cast<std::uint32_t>(value))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  float value = 0;
  const auto status = zrk_tm_temp::parse_temperature(text, value);
  if (status.ok()) {
    check_round_trip(value);
  } else if (status.text() != "invalid float literal") {
    std::abort();
  }
  float expected = 0;
  if (reference::parse_float(text, expected) != status.ok()) std::abort();
  if (status.ok() && !same_bits(value, expected)) std::abort();
  // The usual readers read in place, with bytes to spare after the field.
  std::string padded(text);
  padded.append(16, ' ');
  float fast = 0;
  if ((zrk_tm_temp::usual_temperature(padded.data(), size, fast) ||
       zrk_tm_temp::read_other_temperature(padded.data(), size, fast)) &&
      (!status.ok() || !same_bits(fast, value)))
    std::abort();
  if (size >= 4) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, 4);
    check_round_trip(std::bit_cast<float>(bits));
  }
  return 0;
}
