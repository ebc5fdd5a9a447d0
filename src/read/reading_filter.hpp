// What a job keeps of the readings it reads.
#pragma once

#include <cstdint>
#include <optional>

#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"
#include "text/datetime.hpp"

namespace zrk_tm_temp {

// The readings of the sensors in `sensors` (bit i for tm_idx[i]) at
// instants from `from`, included, to `to`, excluded. A line that names no
// sensor kept is not examined; a reading outside the times is dropped once
// its date and time are read, before its temperature.
struct ReadingFilter {
  unsigned sensors = (1u << kSensorCount) - 1;
  std::optional<Instant> from = std::nullopt;
  std::optional<Instant> to = std::nullopt;

  bool keeps_every_sensor() const { return sensors == ReadingFilter{}.sensors; }
  bool keeps_every_instant() const { return !from && !to; }
  bool keeps(const Instant& instant) const {
    return (!from || !(instant < *from)) && (!to || instant < *to);
  }
  // The same for a reading whose texts a code gives: mostly its second
  // alone decides.
  bool keeps_coded(std::int64_t timestamp, std::uint32_t code) const {
    if (from && timestamp <= from->seconds &&
        (timestamp < from->seconds || coded_instant(timestamp, code) < *from))
      return false;
    return !to || timestamp < to->seconds ||
           (timestamp == to->seconds && coded_instant(timestamp, code) < *to);
  }
};

}  // namespace zrk_tm_temp
