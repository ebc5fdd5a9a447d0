// The progress line of a long job on a terminal: how much is read, of how
// much, and how fast, redrawn in place on standard error and erased before
// anything else is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrk_tm_temp {

// What a job has done so far; totals of 0 are unknown.
struct ProgressCount {
  std::uint64_t bytes = 0;  // of the data files, as stored (compressed or not)
  std::uint64_t total_bytes = 0;
  std::size_t files = 0;  // files done, for a directory job
  std::size_t total_files = 0;
  std::uint64_t readings = 0;
};

// The line itself, for `seconds` since the job began, cut to `width`
// columns.
std::string progress_text(const ProgressCount& count, double seconds, std::size_t width);

class ProgressLine {
 public:
  // Draws nothing unless `enabled` (standard error is a terminal).
  explicit ProgressLine(bool enabled);
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }
  // The counts so far; the line is drawn once the job has run half a
  // second, and redrawn at most four times a second.
  void update(const ProgressCount& count);
  // Takes the line off the terminal, if it is drawn.
  void erase();

 private:
  bool enabled_;
  bool drawn_ = false;
  double start_ = 0;
  double last_drawn_ = 0;
};

}  // namespace zrk_tm_temp
