// The chart's columns of a series, and the path drawn through them.
#include "output/plot_columns.hpp"

#include <array>

namespace zrk_tm_temp {

PlotFrame plot_frame(std::int64_t first, std::int64_t last, std::size_t columns) {
  PlotFrame frame;
  frame.start = static_cast<double>(first);
  frame.columns = std::max<std::size_t>(columns, 1);
  const double span = static_cast<double>(last) + 1 - frame.start;
  frame.seconds_per_column = span / static_cast<double>(frame.columns);
  return frame;
}

SeriesColumns::SeriesColumns(const PlotFrame& frame)
    : frame_(frame),
      columns_per_second_(1 / frame.seconds_per_column),
      // Where a column spans seconds, the fraction of one moves no reading
      // by a visible amount and is not read.
      reads_fraction_(frame.seconds_per_column < 2),
      columns_(frame.columns) {}

void SeriesColumns::put(double at, float temp) {
  const double x = (at - frame_.start) * columns_per_second_;
  const std::size_t index =
      x <= 0 ? 0 : std::min(static_cast<std::size_t>(x), columns_.size() - 1);
  ColumnExtremes& column = columns_[index];
  const PlotPoint point{at, temp};
  if (!column.used) {
    column = {point, point, point, point, true};
  } else {
    column.last = point;
    if (temp < column.low.temp) column.low = point;
    if (temp > column.high.temp) column.high = point;
  }
  drawn_ = true;
  if (reads_fraction_ || current_ == &column) return;
  // The whole seconds that fall in this column, for add_stretch.
  current_ = &column;
  const double width = frame_.seconds_per_column;
  edge_ = index == 0 ? INT64_MIN
                     : static_cast<std::int64_t>(
                           std::ceil(frame_.start + static_cast<double>(index) * width));
  next_edge_ = index + 1 == columns_.size()
                   ? INT64_MAX
                   : static_cast<std::int64_t>(std::ceil(
                         frame_.start + static_cast<double>(index + 1) * width));
}

void SeriesColumns::add_elsewhere(std::int64_t seconds, std::string_view time,
                                  float temp) {
  ++count_;
  // Not a number or infinite: no place on the axis.
  if (!std::isfinite(temp)) return;
  double at = static_cast<double>(seconds);
  if (reads_fraction_) at += fraction_nanoseconds(time) * 1e-9;
  put(at, temp);
}

namespace {

// Lowers `lowest` and raises `highest` to the temperatures of [from, to),
// four readings a step in the vectors the compiler has for any machine.
void extremes_of(const StoredReading* from, const StoredReading* to, float& lowest,
                 float& highest) {
  using Four = float __attribute__((vector_size(16)));
  Four low = {lowest, lowest, lowest, lowest};
  Four high = {highest, highest, highest, highest};
  for (; to - from >= 4; from += 4) {
    const Four temps = {from[0].temp, from[1].temp, from[2].temp, from[3].temp};
    low = temps < low ? temps : low;
    high = temps > high ? temps : high;
  }
  for (int lane = 0; lane < 4; ++lane) {
    lowest = low[lane] < lowest ? low[lane] : lowest;
    highest = high[lane] > highest ? high[lane] : highest;
  }
  for (; from != to; ++from) {
    lowest = from->temp < lowest ? from->temp : lowest;
    highest = from->temp > highest ? from->temp : highest;
  }
}

}  // namespace

void SeriesColumns::take_extremes(const StoredReading* from, const StoredReading* to,
                                  float lowest, float highest) {
  ColumnExtremes& column = *current_;
  auto point = [](const StoredReading* r) {
    return PlotPoint{static_cast<double>(r->timestamp), r->temp};
  };
  auto first_of = [from](float temp) {
    const StoredReading* r = from;
    while (r->temp != temp) ++r;
    return r;
  };
  if (lowest < column.low.temp) column.low = point(first_of(lowest));
  if (highest > column.high.temp) column.high = point(first_of(highest));
  column.last = point(to - 1);
  count_ += static_cast<std::uint64_t>(to - from);
}

void SeriesColumns::add_stretch(const StoredReading* from, const StoredReading* to) {
  if (reads_fraction_) {
    for (; from != to; ++from) {
      ++count_;
      if (std::isfinite(from->temp))
        put(static_cast<double>(from->timestamp) + coded_fraction(from->code),
            from->temp);
    }
    return;
  }
  while (from != to) {
    if (current_ == nullptr || from->timestamp < edge_ || from->timestamp >= next_edge_) {
      add(from->timestamp, {}, from->temp);
      ++from;
      continue;
    }
    // The readings of the current column: their lowest and highest value
    // first, in a loop of a few instructions, then where those are. A
    // reading that is not a number never passes a comparison; an infinite
    // one, or one last that is not a number, sends them the careful way.
    const StoredReading* const end =
        to[-1].timestamp < next_edge_
            ? to
            : std::lower_bound(from, to, next_edge_,
                               [](const StoredReading& r, std::int64_t edge) {
                                 return r.timestamp < edge;
                               });
    float lowest = current_->low.temp;
    float highest = current_->high.temp;
    extremes_of(from, end, lowest, highest);
    if (!std::isfinite(lowest) || !std::isfinite(highest) || !std::isfinite(end[-1].temp))
        [[unlikely]] {
      for (; from != end; ++from) add(from->timestamp, {}, from->temp);
      continue;
    }
    take_extremes(from, end, lowest, highest);
    from = end;
  }
}

SeriesPath series_path(const SeriesColumns& series) {
  SeriesPath path;
  if (!series.drawn()) return path;
  const PlotFrame& frame = series.frame();
  const std::span<const ColumnExtremes> columns = series.columns();
  PlotPoint earliest{};
  PlotPoint latest{};
  bool found = false;
  for (const ColumnExtremes& column : columns) {
    if (!column.used) continue;
    if (!found) earliest = column.first;
    latest = column.last;
    found = true;
  }
  const double mean_spacing =
      series.count() > 1
          ? (latest.at - earliest.at) / static_cast<double>(series.count() - 1)
          : 0;
  const double gap = 3 * std::max(frame.seconds_per_column, mean_spacing);
  for (const ColumnExtremes& column : columns) {
    if (!column.used) continue;
    std::array<PlotPoint, 4> points = {column.first, column.low, column.high,
                                       column.last};
    // In time order, so that the line never runs back; a reading that is
    // two of the four is drawn once.
    std::stable_sort(points.begin(), points.end(),
                     [](const PlotPoint& a, const PlotPoint& b) { return a.at < b.at; });
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0 && points[i].at == points[i - 1].at &&
          points[i].temp == points[i - 1].temp)
        continue;
      if (path.points.empty() || points[i].at - path.points.back().at > gap)
        path.breaks.push_back(path.points.size());
      path.points.push_back(points[i]);
    }
  }
  return path;
}

}  // namespace zrk_tm_temp
