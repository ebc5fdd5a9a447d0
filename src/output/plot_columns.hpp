// What a chart keeps of a series: for each pixel column of its time axis
// the first, last, lowest and highest reading of that column (the M4
// aggregation), gathered as the series is written, so that every spike and
// gap of any number of readings shows in a picture of fixed size.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "store/reading_code.hpp"

namespace zrk_tm_temp {

// The time axis: `columns` columns of `seconds_per_column` from `start`
// (seconds since 1970-01-01 00:00:00 UTC, as the timestamps).
struct PlotFrame {
  double start = 0;
  double seconds_per_column = 1;
  std::size_t columns = 1;

  double end() const { return start + seconds_per_column * static_cast<double>(columns); }
};

// The frame over timestamps from `first` to `last` (whole seconds): their
// fractions fall before last + 1.
PlotFrame plot_frame(std::int64_t first, std::int64_t last, std::size_t columns);

// A reading as drawn: its instant and its temperature.
struct PlotPoint {
  double at = 0;
  float temp = 0;
};

struct ColumnExtremes {
  PlotPoint first;
  PlotPoint last;
  PlotPoint low;
  PlotPoint high;
  bool used = false;
};

class SeriesColumns {
 public:
  explicit SeriesColumns(const PlotFrame& frame);
  // The current column is kept by its address: a move keeps the columns
  // where they are, a copy would not.
  SeriesColumns(const SeriesColumns&) = delete;
  SeriesColumns& operator=(const SeriesColumns&) = delete;
  SeriesColumns(SeriesColumns&&) = default;
  SeriesColumns& operator=(SeriesColumns&&) = default;

  // A reading with the timestamp `seconds` and the time text `time`, or
  // that of `timestamp` (a TimestampText), which is read only when the
  // reading is not of the current column.
  void add(std::int64_t seconds, std::string_view time, float temp) {
    if (!add_to_current(seconds, temp)) add_elsewhere(seconds, time, temp);
  }
  template <typename Timestamp>
  void add_timestamped(std::int64_t seconds, const Timestamp& timestamp, float temp) {
    if (!add_to_current(seconds, temp)) add_elsewhere(seconds, timestamp.time(), temp);
  }
  // The readings [from, to) of a run, in time order, whose texts their
  // codes give: mostly many to a column, taken in a tight loop.
  void add_stretch(const StoredReading* from, const StoredReading* to);

  const PlotFrame& frame() const { return frame_; }
  std::span<const ColumnExtremes> columns() const { return columns_; }
  // Readings given, and whether any of them is drawn (a number, finite).
  std::uint64_t count() const { return count_; }
  bool drawn() const { return drawn_; }

 private:
  // Most readings: a finite one of the whole seconds of the current column.
  bool add_to_current(std::int64_t seconds, float temp) {
    if (current_ == nullptr || seconds < edge_ || seconds >= next_edge_ ||
        !std::isfinite(temp))
      return false;
    ++count_;
    ColumnExtremes& column = *current_;
    const PlotPoint point{static_cast<double>(seconds), temp};
    column.last = point;
    if (temp < column.low.temp) column.low = point;
    if (temp > column.high.temp) column.high = point;
    return true;
  }
  void add_elsewhere(std::int64_t seconds, std::string_view time, float temp);
  // Puts a reading at instant `at` into its column and makes that the
  // current one.
  void put(double at, float temp);
  // Takes [from, to), all of the current column and finite, whose extremes
  // are `lowest` and `highest`.
  void take_extremes(const StoredReading* from, const StoredReading* to, float lowest,
                     float highest);

  PlotFrame frame_;
  double columns_per_second_;
  bool reads_fraction_;
  std::vector<ColumnExtremes> columns_;
  ColumnExtremes* current_ = nullptr;
  // The whole seconds of the current column: [edge_, next_edge_); none
  // while the fraction is read.
  std::int64_t edge_ = 0;
  std::int64_t next_edge_ = INT64_MIN;
  std::uint64_t count_ = 0;
  bool drawn_ = false;
};

// The points to draw of a series, in order, and where its line breaks: a
// gap between two readings longer than three columns and three times the
// series' mean spacing. `breaks` holds the index of each point that begins
// a new stretch of line.
struct SeriesPath {
  std::vector<PlotPoint> points;
  std::vector<std::size_t> breaks;
};
SeriesPath series_path(const SeriesColumns& series);

}  // namespace zrk_tm_temp
