// The summary of a job (--summary): one JSON object a script can read, with
// what was read, what each series holds and what was passed over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "read/line_examiner.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// One series as written: how many readings, the first and last instant in
// ISO 8601, and the lowest and highest temperature (NaN left out).
struct SeriesSummary {
  std::uint64_t readings = 0;
  std::string first;
  std::string last;
  std::optional<float> lowest;
  std::optional<float> highest;
};

struct JobSummary {
  std::string options_json;  // the command line's options, as an object
  std::uint64_t files = 0;   // data files converted
  std::uint64_t bytes = 0;   // of them, as stored
  std::uint64_t lines = 0;
  std::array<std::optional<SeriesSummary>, kSensorCount> series;  // of those written
  std::optional<PassedOver> passed_over;                          // with -k
  std::uint64_t bytes_kept_on_disk = 0;
  double wall_seconds = 0;
};

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// Series `sensor` of a finished store, in one pass in time order (of whole
// instants with `instant_order`).
Status summarize_series(ReadingStore& store, std::size_t sensor, bool instant_order,
                        SeriesSummary& out);

// The summary as one line of JSON, without a line feed.
std::string summary_json(const JobSummary& summary);

}  // namespace zrk_tm_temp
