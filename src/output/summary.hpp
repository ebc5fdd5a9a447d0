// The summary of a job (--summary): one JSON object a script can read, with
// what was read, what each series holds and what was passed over.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "read/line_examiner.hpp"
#include "store/reading_code.hpp"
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

// Where the figures of a series go as its lines are written, in the order
// written: the writer keeps the running count, extremes and last reading
// itself (RunningFigures), where the compiler keeps them in registers, and
// hands them over at the end. A reading is known by its text, or, for the
// stretches a run gives straight, by its code alone.
class SeriesSummarySink {
 public:
  // `iso_8601`: the texts are written in ISO 8601 already.
  SeriesSummarySink(SeriesSummary& out, bool iso_8601)
      : out_(&out), iso_8601_(iso_8601) {}

  void first(std::string_view text, std::size_t date_size) {
    out_->first.assign(text);
    first_date_size_ = date_size;
  }
  // A reading whose text its code gives (no texts kept beside it).
  void first(const StoredReading& reading) { first_ = reading; }
  // A copy of a text that does not outlive its call, to be the last.
  std::string_view keep(std::string_view text) {
    out_->last.assign(text);
    return out_->last;
  }

  struct Last {
    std::string_view text;  // empty: `reading` is the last
    std::size_t date_size = 0;
    StoredReading reading = {};
  };
  // The figures, once the last reading is written, while its text is still
  // where it was written. A NaN reading is counted but neither lowest nor
  // highest.
  void finish(std::uint64_t readings, float lowest, float highest, const Last& last);

 private:
  SeriesSummary* out_;
  bool iso_8601_;
  std::size_t first_date_size_ = 0;
  std::optional<StoredReading> first_;
};

// A series' running figures, as the CSV writer keeps them.
struct RunningFigures {
  std::uint64_t readings = 0;
  float lowest = INFINITY;
  float highest = -INFINITY;
  SeriesSummarySink::Last last = {};

  void add(SeriesSummarySink& sink, std::string_view text, std::size_t date_size,
           float temp) {
    if (readings++ == 0) sink.first(text, date_size);
    extremes(temp);
    last.text = text;
    last.date_size = date_size;
  }
  // The readings [from, to) of a run, written straight.
  void add(SeriesSummarySink& sink, const StoredReading* from, const StoredReading* to) {
    if (from == nullptr || from == to) return;
    if (readings == 0) sink.first(*from);
    readings += static_cast<std::uint64_t>(to - from);
    for (const StoredReading* r = from; r != to; ++r) extremes(r->temp);
    last.text = {};
    last.reading = to[-1];
  }
  // A NaN is never lower or higher: it is left out.
  void extremes(float temp) {
    lowest = temp < lowest ? temp : lowest;
    highest = temp > highest ? temp : highest;
  }
};

// A timestamp text "<date> <time>" as the data files write it, in ISO 8601
// ("<ISO date>T<ISO time>", the fraction's digits as they were).
std::string iso_timestamp(std::string_view text, std::size_t date_size);

// The summary as one line of JSON, without a line feed.
std::string summary_json(const JobSummary& summary);

}  // namespace zrk_tm_temp
