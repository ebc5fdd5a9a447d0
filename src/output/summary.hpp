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
  int exit_status = 0;               // the job's: 0, 1 failed, 3 passed over
  std::optional<std::string> error;  // the message of a failed job
  double wall_seconds = 0;
};

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// Where the figures of a series go as its lines are written, in the order
// written: the writer keeps the running count, extremes and last reading
// itself (RunningFigures), where the compiler keeps them in registers, and
// hands them over at the end. A reading is known by its timestamp and text
// as written, or, for the stretches a run gives straight, by its code alone;
// first and last are made ISO 8601 once, at the end, as the store's
// readings are.
class SeriesSummarySink {
 public:
  explicit SeriesSummarySink(SeriesSummary& out) : out_(&out) {}

  // A reading as the time text `text` of `date_size` bytes of date shows it.
  struct Reading {
    StoredReading reading = {};  // the code kStoredTexts: see `text`
    std::string_view text = {};
    std::size_t date_size = 0;
  };
  static Reading of_text(std::int64_t seconds, std::string_view text,
                         std::size_t date_size) {
    return Reading{StoredReading{seconds, 0, kStoredTexts}, text, date_size};
  }

  void first(const Reading& reading) {
    out_->first.assign(reading.text);
    first_ = reading;
    first_.text = out_->first;
  }
  // A copy of a text that does not outlive its call, to be the last.
  std::string_view keep(std::string_view text) {
    out_->last.assign(text);
    return out_->last;
  }
  // The figures, once the last reading is written, while its text is still
  // where it was written. A NaN reading is counted but neither lowest nor
  // highest.
  void finish(std::uint64_t readings, float lowest, float highest, const Reading& last);

 private:
  SeriesSummary* out_;
  Reading first_;
};

// A series' running figures, as the CSV writer keeps them.
struct RunningFigures {
  std::uint64_t readings = 0;
  float lowest = INFINITY;
  float highest = -INFINITY;
  SeriesSummarySink::Reading last = {};

  void add(SeriesSummarySink& sink, const SeriesSummarySink::Reading& reading,
           float temp) {
    if (readings++ == 0) sink.first(reading);
    extremes(temp);
    last = reading;
  }
  // The readings [from, to) of a run, written straight.
  void add(SeriesSummarySink& sink, const StoredReading* from, const StoredReading* to) {
    if (from == nullptr || from == to) return;
    if (readings == 0) sink.first(SeriesSummarySink::Reading{*from});
    readings += static_cast<std::uint64_t>(to - from);
    // In locals, which the loop keeps in registers; in the order read, so
    // that of -0 and 0 the first stays, as one at a time.
    float low = lowest;
    float high = highest;
    const auto take = [&low, &high](float temp) {
      low = temp < low ? temp : low;
      high = temp > high ? temp : high;
    };
    const StoredReading* r = from;
    for (; to - r >= 2; r += 2) {  // two a step: half the loop's own work
      take(r[0].temp);
      take(r[1].temp);
    }
    if (r != to) take(r->temp);
    lowest = low;
    highest = high;
    last = SeriesSummarySink::Reading{to[-1]};
  }
  // A NaN is never lower or higher: it is left out.
  void extremes(float temp) {
    lowest = temp < lowest ? temp : lowest;
    highest = temp > highest ? temp : highest;
  }
};

// The summary as one line of JSON, without a line feed.
std::string summary_json(const JobSummary& summary);

}  // namespace zrk_tm_temp
