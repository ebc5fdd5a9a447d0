// The job's chart: started before the CSV files are written, drawn after.
#include "plot/plot.hpp"

#include <string>

#include "store/reading_code.hpp"

namespace zrk_tm_temp {

namespace {

// "yyyy-mm-ddThh:mm:ss", with the fraction if any, as ISO 8601 writes it.
std::string iso_text(const Instant& instant) {
  // Room for two coded texts and the 'T' between them; the length comes from `end`, so no
  // terminating zero is needed.
  char text[2 * kMaxCodedText + 1];
  char* end = write_iso_date(instant.seconds, text);
  *end++ = 'T';
  end = write_iso_clock(instant.seconds, instant.leap_second, end);
  std::string out(text, end);
  if (instant.nanoseconds != 0) {
    // Adding a billion keeps the leading zeros: 50,000,000 ns becomes "1050000000", then
    // "050000000" without its first digit, then "05" without the trailing zeros.
    std::string fraction = std::to_string(1'000'000'000 + instant.nanoseconds).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.' + fraction;
  }
  return out;
}

}  // namespace

JobPlot start_plot(const ReadingStore& store, const ReadingFilter& filter) {
  const std::optional<SeriesSpan> all = store.span(filter.sensors);
  std::int64_t first = all ? all->first : 0;
  std::int64_t last = all ? all->last : 0;
  // The window asked for is the time axis, readings or none.
  if (filter.from) first = filter.from->seconds;
  if (filter.to) {
    const Instant& to = *filter.to;
    // The end of the window is exclusive. With 12:00:00 the last second shown is 11:59:59, but a
    // bound with a fraction, or in a leap second, still takes in part of its own second.
    last = to.nanoseconds == 0 && !to.leap_second ? to.seconds - 1 : to.seconds;
  }
  // With one bound given and no readings on its inner side, the other end would be 0 or lie beyond
  // the bound, so the axis shrinks to the bound's own second.
  if (filter.from && !filter.to && (!all || all->last < first)) last = first;
  if (filter.to && !filter.from && (!all || all->first > last)) first = last;
  JobPlot plot;
  // Two bounds in the same second, say 100 and 100, give a last of 99; the maximum keeps the frame
  // from running backwards.
  plot.frame = plot_frame(first, std::max(first, last), kPlotColumns);
  // One bound alone with no readings gives no span to show.
  plot.framed = (filter.from && filter.to) || (all && !filter.keeps_every_instant());
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    // A series left empty marks a sensor the filter drops, and save_plot skips it.
    if ((filter.sensors & (1u << i)) != 0) plot.series[i].emplace(plot.frame);
  }
  return plot;
}

std::string chart_title(std::string_view inputs, const ReadingFilter& filter) {
  std::string title(inputs);
  if (!filter.keeps_every_sensor()) {
    std::string names;
    for (std::size_t i = 0; i < kSensorCount; ++i) {
      if ((filter.sensors & (1u << i)) == 0) continue;
      names += (names.empty() ? "" : ", ") + std::string(tm_idx_write[i]);
    }
    title += " \u00b7 " + names;
  }
  if (filter.from && filter.to) {
    title += " \u00b7 " + iso_text(*filter.from) + " to " + iso_text(*filter.to);
  } else if (filter.from) {
    title += " \u00b7 from " + iso_text(*filter.from);
  } else if (filter.to) {
    title += " \u00b7 before " + iso_text(*filter.to);
  }
  return title;
}

Status save_plot(const JobPlot& plot, std::string_view title, const std::string& file,
                 PlotFormat format, const OutputGuard& guard) {
  Chart chart;
  chart.title = std::string(title);
  chart.frame = plot.frame;
  chart.framed = plot.framed;
  // The chart points into the series of `plot` and copies none of them. Colours go by sensor
  // index, not by position in the chart: with only sensors 0 and 2 kept, the second line still has
  // the third colour.
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if (!plot.series[i]) continue;
    chart.series.push_back(
        {std::string(tm_idx_write[i]), &*plot.series[i], kSeriesColours[i]});
  }
  std::string picture;
  // The picture is completed in memory first, so a failed drawing returns before the file is
  // touched.
  if (Status s = draw_chart(chart, format, picture); !s.ok())
    return Status::error(std::string(kPlotFailure) + file + ": " + s.message());
  return save_text_file(file, picture, guard, kPlotFailure);
}

}  // namespace zrk_tm_temp
