// How a job holds its readings: per sensor a sequence of runs of bounded
// size, in the order they were read but for late readings moved back on
// arrival. Runs stay in memory while the job's budget allows; beyond it the
// full ones are sorted, when they are not in order already, and written to
// a spill file. On the way out each series is a stable merge of its sorted runs
// (series_merge.hpp), so no sorted copy of a whole series is ever made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "store/reading_code.hpp"
#include "store/run.hpp"
#include "store/run_tails.hpp"
#include "store/series_order.hpp"
#include "store/spill_file.hpp"

namespace zrk_tm_temp {

// What a store may use, and the order it puts each series in.
struct StoreLimits {
  std::uint64_t memory_budget = 0;    // bytes of runs held in memory at once
  bool named_spill_file = false;      // as where O_TMPFILE is missing
  std::string spill_directory = ".";  // where the spill file is made
  ReadingOrder order = ReadingOrder::by_second;
  // The readings stay in the order they were read until finish(), as the
  // plain series take them; otherwise late ones move back on arrival.
  bool keep_read_order = false;
};

// What a store held when a file's reading began, to cut it back to.
struct StoreMark {
  std::array<std::size_t, kSensorCount> runs{};    // runs kept whole
  std::array<std::size_t, kSensorCount> length{};  // readings kept of the next
  std::array<std::size_t, kSensorCount> texts{};   // and its text bytes
};

// The earliest and the latest timestamp of a series.
struct SeriesSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

class ReadingStore {
 public:
  explicit ReadingStore(const StoreLimits& limits);

  Status append(std::size_t sensor, std::string_view date, std::string_view time,
                std::int64_t timestamp, float temp) {
    return append(sensor, text_code(date, time), date, time, timestamp, temp);
  }
  // The same with the texts' code worked out already: a line that names
  // several sensors is coded once.
  Status append(std::size_t sensor, std::optional<std::uint32_t> code,
                std::string_view date, std::string_view time, std::int64_t timestamp,
                float temp) {
    if (code) return append_coded(sensor, StoredReading{timestamp, temp, *code});
    std::vector<Run>& runs = series_[sensor];
    if (runs.empty() || runs.back().readings.full()) {
      if (Status s = open_run(sensor); !s.ok()) return s;
    }
    return append_with_texts(sensor, date, time, timestamp, temp);
  }

  // A reading whose texts its code gives.
  Status append_coded(std::size_t sensor, const StoredReading& reading) {
    std::vector<Run>& runs = series_[sensor];
    if (runs.empty() || runs.back().readings.full()) {
      if (Status s = open_run(sensor); !s.ok()) return s;
    }
    push_back(runs.back(), reading);
    return Status();
  }

  // The open runs as tails that coded readings are appended straight into,
  // a batch at a time; nothing else may be asked of the store until they
  // are closed again. A tail that is full, or of a series without a run,
  // takes none: the reading goes to append_coded between the two.
  RunTails open_tails();
  void close_tails(const RunTails& tails);

  // Notes where the store stands before a file is read; cut_back() takes
  // it back there, also when runs went to disk since.
  void mark();
  void cut_back();

  // Ends the appending: every run sorted, and no series with more runs on
  // disk than one merge reads at once. Fails only when the disk does.
  Status finish();

  // Drops series `sensor` once it is written: its memory and the space it
  // took on disk go back.
  void release(std::size_t sensor);

  std::uint64_t size(std::size_t sensor) const;
  // Of a finished store: the span of the series `sensors` (bit i for
  // sensor i) together, none when they are empty.
  std::optional<SeriesSpan> span(unsigned sensors) const;
  const std::vector<Run>& runs(std::size_t sensor) const { return series_[sensor]; }
  SpillFile& spill_file() { return spill_; }
  // Bytes written to the spill file for the readings kept: cut_back()
  // takes back what a file that could not be read put there.
  std::uint64_t bytes_kept_on_disk() const { return spill_.most_held(); }
  const StoreLimits& limits() const { return limits_; }
  // Bytes of buffer for each run on disk that a merge reads.
  std::size_t merge_buffer_size(std::size_t runs_on_disk) const;

 private:
  // Appends to a run with room, noting whether it stays in order.
  void push_back(Run& run, const StoredReading& reading);
  // Notes that a piece of `run` begins at reading `at`, unless one does.
  void start_piece(Run& run, std::size_t at);
  Status append_with_texts(std::size_t sensor, std::string_view date,
                           std::string_view time, std::int64_t timestamp, float temp);
  Status open_run(std::size_t sensor);
  Status spill_full_runs();
  Status spill_run(std::size_t sensor, std::size_t index);
  Status write_sorted(Run& run, std::size_t from, std::size_t to, Run& on_disk);
  Status merge_levels(std::size_t sensor);
  void count_memory();

  StoreLimits limits_;
  std::size_t run_capacity_;
  std::size_t fan_in_;
  std::array<std::vector<Run>, kSensorCount> series_;
  StoreMark file_mark_;
  std::uint64_t held_ = 0;  // bytes of the runs in memory
  SpillFile spill_;
  std::vector<char> write_buffer_;
  std::vector<StoredReading> sort_scratch_;
};

}  // namespace zrk_tm_temp
