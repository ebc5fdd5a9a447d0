// The job's chart: its frame from the store, its drawing and its file.
#include "plot/plot.hpp"

#include "plot/plot_chart.hpp"

namespace zrk_tm_temp {

JobPlot start_plot(const ReadingStore& store, unsigned sensors) {
  const std::optional<SeriesSpan> all = store.span(sensors);
  JobPlot plot;
  plot.frame = all ? plot_frame(all->first, all->last, kPlotColumns)
                   : plot_frame(0, 0, kPlotColumns);
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if ((sensors & (1u << i)) != 0) plot.series[i].emplace(plot.frame);
  }
  return plot;
}

Status save_plot(const JobPlot& plot, std::string_view title, const std::string& file,
                 PlotFormat format, const OutputGuard& guard) {
  Chart chart;
  chart.title = std::string(title);
  chart.frame = plot.frame;
  for (std::size_t i = 0; i < kSensorCount; ++i) {
    if (!plot.series[i]) continue;
    chart.series.push_back(
        {std::string(tm_idx_write[i]), &*plot.series[i], kSeriesColours[i]});
  }
  std::string picture;
  if (Status s = draw_chart(chart, format, picture); !s.ok())
    return Status::error(std::string(kPlotFailure) + file + ": " + s.message());
  return save_text_file(file, picture, guard, kPlotFailure);
}

}  // namespace zrk_tm_temp
