// Which form of the scans runs: the widest the processor has, chosen once,
// before the first file is read.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "read/scan/form_parts.hpp"
#include "read/scan/scan.hpp"

namespace zrk_tm_temp {

namespace {

struct BuiltForms {
  std::array<ScanForm, 3> forms;
  std::size_t count = 0;
};

BuiltForms detect_forms() {
  BuiltForms built;
  if (const ScanForm* avx2 = scan_parts::avx2_form()) {
    ScanForm form = *avx2;
#if defined(__x86_64__) && defined(__GNUC__)
    // The form is compiled for all three: BMI for counting trailing zeros,
    // BMI2 for depositing bits.
    form.supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                     __builtin_cpu_supports("bmi2");
#endif
    built.forms[built.count++] = form;
  }
  if (const ScanForm* sse2 = scan_parts::sse2_form()) built.forms[built.count++] = *sse2;
  built.forms[built.count++] = scan_parts::scalar_form();
  return built;
}

const ScanForm& widest_supported() {
  for (const ScanForm& form : scan_forms()) {
    if (form.supported) return form;
  }
  return scan_forms().back();
}

}  // namespace

std::span<const ScanForm> scan_forms() {
  static const BuiltForms built = detect_forms();
  return std::span<const ScanForm>(built.forms.data(), built.count);
}

const ScanForm& widest_scan_form() {
  static const ScanForm& widest = widest_supported();
  return widest;
}

unsigned sensors_in_line(std::string_view line) {
  unsigned found = 0;
  const char* const end = line.data() + line.size();
  for (const char* p = find_sensor_name(line.data(), end); p != end;
       p = find_sensor_name(p + 1, end)) {
    found |= sensor_bit_of_name(p);
  }
  return found;
}

std::size_t split_fields_padded(std::string_view line, LineFields& fields) {
  // Sensor lines are short and ASCII: their window mostly holds the answer.
  std::size_t count = 0;
  if (scan_parts::split_fields_of_window(widest_scan_form().classify_window(line.data()),
                                         line.data(), line.size(), fields, count)) {
    return count;
  }
  return split_fields(line, fields);
}

}  // namespace zrk_tm_temp
