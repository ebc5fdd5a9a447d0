// The scalar form of the scans: plain C++ a byte or a word at a time, for
// processors without the others and as the answer they are held to.
#include <cstddef>
#include <cstdint>

#include "read/scan/form_parts.hpp"
#include "read/scan/scan.hpp"

namespace zrk_tm_temp::scan_parts {

namespace {

// Reads all 64 bytes whatever the line's length, so the caller must have them readable. For "T1MBH
// 20\n" bits 5 and 8 of `space` are set, and bit 8 of `feed` too.
WindowBits classify_window_scalar(const char* p) {
  WindowBits bits;
  for (std::size_t i = 0; i < kWindow; ++i) {
    // Plain char may be signed, and a byte from 0x80 up would then compare as negative.
    const auto c = static_cast<unsigned char>(p[i]);
    // Widened before the shift, as `i` reaches 63.
    bits.space |= std::uint64_t{c == ' ' || (c >= '\t' && c <= '\r')} << i;
    bits.high |= std::uint64_t{c >= 0x80} << i;
    bits.feed |= std::uint64_t{c == '\n'} << i;
  }
  return bits;
}

// The table's pointer type takes two arguments; a default third one is not part of a function's
// type.
const char* find_any_name_scalar(const char* p, const char* end) {
  return find_sensor_name_scalar(p, end, AnyName{});
}

struct ScalarForm {
  template <typename Names>
  static const char* find_name(const char* p, const char* end, Names names) {
    return find_sensor_name_scalar(p, end, names);
  }
  static bool fields(const char* line, std::size_t size, UsualFields& fields) {
    return usual_fields_of_window(classify_window_scalar(line), size, fields);
  }
  static unsigned same_prefix(const char* instant, const UsualLineMemo& memo) {
    return same_instant_prefix(instant, memo);
  }
};

}  // namespace

const ScanForm& scalar_form() {
  // Initialized by position: the name finder and `ascii_end` have the same pointer type, so
  // swapping them would still compile.
  static constexpr ScanForm kForm{"scalar",
                                  find_any_name_scalar,
                                  ascii_line_feeds_scalar,
                                  ascii_end_scalar,
                                  classify_window_scalar,
                                  ScalarForm::fields,
                                  read_usual_line_with<ScalarForm>,
                                  read_usual_lines_with<ScalarForm>,
                                  true};
  return kForm;
}

}  // namespace zrk_tm_temp::scan_parts
