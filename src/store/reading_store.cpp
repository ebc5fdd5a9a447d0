// A job's readings in runs: appending, the budget, spilling, cutting back
// and the merges in levels.
#include "store/reading_store.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "store/run_writer.hpp"
#include "store/series_merge.hpp"
#include "store/series_order.hpp"

namespace zrk_tm_temp {

namespace {

// Runs are at most 16 MiB of readings: few enough runs for one merge pass,
// small enough to sort in steps the cache holds.
constexpr std::size_t kLargestRun = std::size_t{1} << 20;
constexpr std::size_t kSmallestRun = 8;
// The first run of a series keeps its first readings in small pages, so
// that a small file touches little memory; past them it is a large one.
constexpr std::size_t kSmallPagesOfARun = std::size_t{4} << 20;
constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;
constexpr std::size_t kSmallestBuffer = 4096;
// Offsets into a run's texts leave the kStoredTexts bit free.
constexpr std::size_t kMostTextBytes = kStoredTexts - 1;

std::size_t clamp_size(std::uint64_t value, std::size_t low, std::size_t high) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(value, low, high));
}

std::uint64_t memory_of(const Run& run) {
  if (run.on_disk) return 0;
  return run.readings.capacity() * sizeof(StoredReading) + run.texts.capacity() +
         run.piece_starts.capacity() * sizeof(std::size_t);
}

}  // namespace

ReadingStore::ReadingStore(const StoreLimits& limits)
    : limits_(limits),
      // Four open runs take an eighth of the budget at most.
      run_capacity_(clamp_size(limits.memory_budget / (32 * sizeof(StoredReading)),
                               kSmallestRun, kLargestRun)),
      // A merge's buffers take a fifth of it, each at least the smallest
      // buffer: a merge level more would write every reading to disk again.
      fan_in_(std::max<std::size_t>(
          2, static_cast<std::size_t>(limits.memory_budget / 5 / kSmallestBuffer))),
      spill_(limits.named_spill_file, limits.spill_directory) {}

std::size_t ReadingStore::merge_buffer_size(std::size_t runs_on_disk) const {
  return clamp_size(limits_.memory_budget / 5 / std::max<std::size_t>(runs_on_disk, 1),
                    kSmallestBuffer, kLargestBuffer);
}

std::optional<SeriesSpan> ReadingStore::span(unsigned sensors) const {
  std::optional<SeriesSpan> span;
  auto take = [&span](std::int64_t first, std::int64_t last) {
    if (!span) span = SeriesSpan{first, last};
    span->first = std::min(span->first, first);
    span->last = std::max(span->last, last);
  };
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    if ((sensors & (1u << sensor)) == 0) continue;
    for (const Run& run : series_[sensor]) {
      if (run.on_disk) {
        if (run.count > 0) take(run.first, run.last);
        continue;
      }
      // Each piece of a sorted run is in time order.
      std::size_t start = 0;
      auto piece = [&](std::size_t end) {
        if (end > start)
          take(run.readings[start].timestamp, run.readings[end - 1].timestamp);
        start = end;
      };
      for (const std::size_t end : run.piece_ends) piece(end);
      piece(run.readings.size());
    }
  }
  return span;
}

std::uint64_t ReadingStore::size(std::size_t sensor) const {
  std::uint64_t total = 0;
  for (const Run& run : series_[sensor]) total += run.size();
  return total;
}

Status ReadingStore::append_with_texts(std::size_t sensor, std::string_view date,
                                       std::string_view time, std::int64_t timestamp,
                                       float temp) {
  const std::size_t entry = kTextEntryHeader + date.size() + time.size();
  {
    const Run& run = series_[sensor].back();
    // A run's texts take at most as much as its readings: a file of long
    // texts then fills runs sooner instead of outgrowing the budget.
    const std::size_t limit =
        std::min(kMostTextBytes, run_capacity_ * sizeof(StoredReading));
    if (run.readings.size() > 0 && run.texts.size() + entry > limit) {
      if (Status s = open_run(sensor); !s.ok()) return s;
    }
  }
  Run& run = series_[sensor].back();
  const std::uint64_t before = run.texts.capacity();
  const std::size_t offset = run.texts.size();
  const auto header = text_entry_header(date, time);
  run.texts.insert(run.texts.end(), header.begin(), header.end());
  run.texts.insert(run.texts.end(), date.begin(), date.end());
  run.texts.insert(run.texts.end(), time.begin(), time.end());
  held_ += run.texts.capacity() - before;
  push_back(run, StoredReading{timestamp, temp,
                               kStoredTexts | static_cast<std::uint32_t>(offset)});
  return Status();
}

void ReadingStore::push_back(Run& run, const StoredReading& reading) {
  // Out of the way of the tails, a reading that comes before the last one
  // starts the next piece, as a file's first reading does already.
  const std::size_t size = run.readings.size();
  if (run.pieces_in_order && size > 0 &&
      comes_before(reading, run.readings[size - 1], limits_.order, run.texts.data())) {
    run.in_order = false;
    start_piece(run, size);
  }
  run.readings.push_back(reading);
}

void ReadingStore::start_piece(Run& run, std::size_t at) {
  std::vector<std::size_t>& starts = run.piece_starts;
  if (!starts.empty() && starts.back() >= at) return;
  const std::size_t before = starts.capacity();
  starts.push_back(at);
  held_ += (starts.capacity() - before) * sizeof(std::size_t);
}

RunTails ReadingStore::open_tails() {
  RunTails tails;
  tails.order = limits_.order;
  tails.same_second_step = limits_.order == ReadingOrder::by_instant ? 1 : 0;
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    std::vector<Run>& runs = series_[sensor];
    if (runs.empty()) continue;
    Run& run = runs.back();
    StoredReading* const data = run.readings.data();
    const std::size_t size = run.readings.size();
    tails.at[sensor] = data + size;
    tails.end[sensor] = data + run.readings.capacity();
    // The piece being read began here, in the file being read.
    tails.floor[sensor] = data + (run.piece_starts.empty() ? 0 : run.piece_starts.back());
    tails.begin[sensor] = data;
    tails.piece_starts[sensor] = &run.piece_starts;
    tails.starts_room[sensor] = run.piece_starts.capacity();
    tails.in_order[sensor] = run.in_order;
    tails.pieces_in_order[sensor] = run.pieces_in_order;
    tails.bound[sensor] = run.pieces_in_order && size > 0
                              ? data[size - 1].timestamp + tails.same_second_step
                              : INT64_MIN;
    tails.texts[sensor] = run.texts.data();
    tails.moves_left[sensor] = run.moves_left;
  }
  return tails;
}

void ReadingStore::close_tails(const RunTails& tails) {
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    if (tails.end[sensor] == nullptr) continue;
    Run& run = series_[sensor].back();
    run.readings.grow_to(
        static_cast<std::size_t>(tails.at[sensor] - run.readings.data()));
    run.in_order = tails.in_order[sensor];
    run.moves_left = tails.moves_left[sensor];
    held_ +=
        (run.piece_starts.capacity() - tails.starts_room[sensor]) * sizeof(std::size_t);
  }
}

Status ReadingStore::open_run(std::size_t sensor) {
  // A series that has filled a run is a large one; the first run of each
  // begins in small pages.
  const bool large = !series_[sensor].empty();
  series_[sensor].push_back(Run{});
  Run& run = series_[sensor].back();
  run.readings = MappedArray<StoredReading>(run_capacity_, large ? 0 : kSmallPagesOfARun);
  // As many moves back as the run holds readings: a late reading past
  // them starts a piece instead.
  run.moves_left = run_capacity_;
  run.in_order = run.pieces_in_order = !limits_.keep_read_order;
  held_ += run_capacity_ * sizeof(StoredReading);
  if (held_ > limits_.memory_budget) return spill_full_runs();
  return Status();
}

Status ReadingStore::spill_full_runs() {
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    // The last run of a series is still being filled.
    for (std::size_t i = 0; i + 1 < series_[sensor].size(); ++i) {
      if (series_[sensor][i].on_disk) continue;
      if (Status s = spill_run(sensor, i); !s.ok()) return s;
    }
  }
  count_memory();
  return Status();
}

// The run a file's reading began in holds readings of earlier files before
// the mark: they go to disk as a run of their own, so that cut_back() can
// still drop what came after them.
Status ReadingStore::spill_run(std::size_t sensor, std::size_t index) {
  std::vector<Run>& runs = series_[sensor];
  const std::size_t n = runs[index].readings.size();
  std::size_t split = 0;
  if (index == file_mark_.runs[sensor] && file_mark_.length[sensor] > 0) {
    split = file_mark_.length[sensor];
    file_mark_.runs[sensor] = index + 1;
    file_mark_.length[sensor] = 0;
    file_mark_.texts[sensor] = 0;
  }
  Run first;
  Run second;
  if (split > 0 && split < n) {
    if (Status s = write_sorted(runs[index], 0, split, first); !s.ok()) return s;
    if (Status s = write_sorted(runs[index], split, n, second); !s.ok()) return s;
    runs[index] = std::move(first);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(second));
    return Status();
  }
  if (Status s = write_sorted(runs[index], 0, n, first); !s.ok()) return s;
  runs[index] = std::move(first);
  return Status();
}

Status ReadingStore::write_sorted(Run& run, std::size_t from, std::size_t to,
                                  Run& on_disk) {
  std::span<StoredReading> readings(run.readings.data() + from, to - from);
  if (!run.in_order) {
    std::vector<std::size_t> piece_starts;
    for (const std::size_t start : run.piece_starts) {
      if (start > from && start < to) piece_starts.push_back(start - from);
    }
    sort_run(readings, limits_.order, run.texts.data(), sort_scratch_,
             RunPieces{piece_starts, run.pieces_in_order});
  }
  if (write_buffer_.empty()) {
    write_buffer_.resize(
        clamp_size(limits_.memory_budget / 16, kSmallestBuffer, kLargestBuffer));
  }
  RunWriter writer(spill_, write_buffer_);
  for (const StoredReading& reading : readings) {
    std::string_view date;
    std::string_view time;
    if ((reading.code & kStoredTexts) != 0)
      stored_texts(run.texts.data() + (reading.code & ~kStoredTexts), date, time);
    if (Status s = writer.put(reading, date, time); !s.ok()) return s;
  }
  return writer.finish(on_disk);
}

void ReadingStore::mark() {
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    std::vector<Run>& runs = series_[sensor];
    if (!runs.empty() && !runs.back().on_disk && runs.back().readings.size() > 0)
      start_piece(runs.back(), runs.back().readings.size());
    file_mark_.runs[sensor] = runs.empty() ? 0 : runs.size() - 1;
    file_mark_.length[sensor] = runs.empty() ? 0 : runs.back().readings.size();
    file_mark_.texts[sensor] = runs.empty() ? 0 : runs.back().texts.size();
    if (file_mark_.length[sensor] == 0) file_mark_.runs[sensor] = runs.size();
  }
}

void ReadingStore::cut_back() {
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    std::vector<Run>& runs = series_[sensor];
    const std::size_t whole = file_mark_.runs[sensor];
    const std::size_t kept = whole + (file_mark_.length[sensor] > 0 ? 1 : 0);
    // Runs dropped from disk leave their bytes behind; the space goes back.
    for (std::size_t i = kept; i < runs.size(); ++i) {
      if (!runs[i].on_disk) continue;
      spill_.release(runs[i].offset, runs[i].bytes);
    }
    if (kept < runs.size())
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
    if (file_mark_.length[sensor] > 0) {
      Run& run = runs[whole];
      run.readings.shrink_to(file_mark_.length[sensor]);
      run.texts.resize(file_mark_.texts[sensor]);
      while (!run.piece_starts.empty() && run.piece_starts.back() >= run.readings.size())
        run.piece_starts.pop_back();
    }
  }
  count_memory();
}

void ReadingStore::release(std::size_t sensor) {
  for (const Run& run : series_[sensor]) {
    if (run.on_disk) spill_.release(run.offset, run.bytes);
  }
  series_[sensor] = std::vector<Run>();
  count_memory();
}

void ReadingStore::count_memory() {
  held_ = 0;
  for (const std::vector<Run>& runs : series_) {
    for (const Run& run : runs) held_ += memory_of(run);
  }
}

Status ReadingStore::finish() {
  for (std::size_t sensor = 0; sensor < kSensorCount; ++sensor) {
    std::size_t on_disk = 0;
    for (Run& run : series_[sensor]) {
      if (run.on_disk) {
        ++on_disk;
      } else if (run.in_order) {
        run.sorted = true;
      } else if (!run.sorted) {
        // The pieces of a run of several files are merged when the series
        // is read, with the other runs.
        order_run(std::span<StoredReading>(run.readings.data(), run.readings.size()),
                  limits_.order, run.texts.data(), sort_scratch_, run.piece_ends,
                  RunPieces{run.piece_starts, run.pieces_in_order});
        // What is left of the pieces, should the run go to disk after all.
        run.piece_starts = run.piece_ends;
        run.sorted = true;
      }
    }
    if (on_disk > fan_in_) {
      if (Status s = merge_levels(sensor); !s.ok()) return s;
    }
  }
  sort_scratch_ = {};
  return Status();
}

// Too many runs on disk for one merge: all of the series goes to disk, and
// groups of neighbouring runs are merged into one, level after level. Runs
// stay in their order, so the result is as stable as one merge.
Status ReadingStore::merge_levels(std::size_t sensor) {
  std::vector<Run>& runs = series_[sensor];
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].on_disk) continue;
    Run on_disk;
    if (Status s = write_sorted(runs[i], 0, runs[i].readings.size(), on_disk); !s.ok())
      return s;
    runs[i] = std::move(on_disk);
  }
  count_memory();
  while (runs.size() > fan_in_) {
    std::vector<Run> merged;
    for (std::size_t first = 0; first < runs.size(); first += fan_in_) {
      const std::size_t count = std::min(fan_in_, runs.size() - first);
      if (count == 1) {
        merged.push_back(std::move(runs[first]));
        continue;
      }
      const std::span<const Run> group(runs.data() + first, count);
      SeriesMerge merge(group, spill_, merge_buffer_size(count), limits_.order);
      RunWriter writer(spill_, write_buffer_);
      while (const MergedReading* reading = merge.next()) {
        if (Status s = writer.put(reading->reading, reading->date, reading->time);
            !s.ok())
          return s;
      }
      if (!merge.status().ok()) return merge.status();
      Run out;
      if (Status s = writer.finish(out); !s.ok()) return s;
      for (const Run& run : group) spill_.release(run.offset, run.bytes);
      merged.push_back(std::move(out));
    }
    runs = std::move(merged);
  }
  return Status();
}

}  // namespace zrk_tm_temp
