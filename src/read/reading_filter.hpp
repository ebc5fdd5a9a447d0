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
  // The seconds of the times' bounds, which a loop over many readings
  // takes once for keeps_coded.
  struct Seconds {
    std::int64_t first = INT64_MIN;
    std::int64_t last = INT64_MAX;
  };
  Seconds seconds() const {
    return {from ? from->seconds : INT64_MIN, to ? to->seconds : INT64_MAX};
  }
  // The same for a reading whose texts a code gives: mostly its second
  // alone decides, before the first second of the times or after the
  // last, or between them.
  bool keeps_coded(const Seconds& bounds, std::int64_t timestamp,
                   std::uint32_t code) const {
    if (timestamp < bounds.first || timestamp > bounds.last) return false;
    if (timestamp != bounds.first && timestamp != bounds.last) [[likely]]
      return true;
    return keeps(coded_instant(timestamp, code));
  }
  bool keeps_coded(std::int64_t timestamp, std::uint32_t code) const {
    return keeps_coded(seconds(), timestamp, code);
  }
};

}  // namespace zrk_tm_temp
