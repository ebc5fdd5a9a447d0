// The progress line: a carriage return, the text, and the rest of the line
// cleared, so that each drawing replaces the one before.
#include "base/progress.hpp"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "base/console.hpp"
#include "base/file_access.hpp"
#include "base/interruption.hpp"

namespace zrk_tm_temp {

namespace {

constexpr double kFirstDrawing = 0.5;  // seconds into the job
constexpr double kBetweenDrawings = 0.25;

// The monotonic clock doesn't jump when the system time is set, but its zero is arbitrary, so only
// differences between two calls mean anything.
double now_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// "512 B", "12.3 MB", "1.07 GB": decimal units, three figures.
std::string amount(double bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB"};
  std::size_t unit = 0;
  // The unit stops at PB, so a larger amount keeps more digits instead of running past the table.
  while (bytes >= 1000 && unit + 1 < std::size(kUnits)) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text,
                  bytes < 10    ? "%.2f %s"
                  : bytes < 100 ? "%.1f %s"
                                : "%.0f %s",
                  bytes, kUnits[unit]);
  }
  return text;
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the positions still to come valid: with 1234567, at = 7 gives
  // "1234,567", at = 4 gives "1,234,567", and at = 1 ends the loop.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::size_t terminal_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

}  // namespace

// A width of 0 means no cut; otherwise at most width - 1 characters remain, 79 for a width of 80.
std::string progress_text(const ProgressCount& count, double seconds, std::size_t width) {
  std::string text = "varnok: " + amount(static_cast<double>(count.bytes));
  if (count.total_bytes > 0) {
    text += " of " + amount(static_cast<double>(count.total_bytes));
    // The division rounds down, so 999 of 1000 bytes shows 99%, and a count beyond the total stays
    // at 100%.
    const auto percent = count.bytes >= count.total_bytes
                             ? 100
                             : static_cast<int>(100 * count.bytes / count.total_bytes);
    text += " (" + std::to_string(percent) + "%)";
  }
  text += " read";
  if (count.total_files > 0) {
    text += ", " + grouped(count.files) + " of " + grouped(count.total_files) + " files";
  }
  text += ", " + grouped(count.readings) + " readings";
  if (seconds > 0)
    text += ", " + amount(static_cast<double>(count.bytes) / seconds) + "/s";
  // A line that wraps could no longer be redrawn in place.
  if (width > 0 && text.size() >= width) text.resize(width - 1);
  return text;
}

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled) {
  if (enabled_) start_ = last_drawn_ = now_seconds();
}

void ProgressLine::update(const ProgressCount& count) {
  if (!enabled_) return;
  const double now = now_seconds();
  // The interval counts only while a line is drawn, so the first update after erase() may draw at
  // once.
  if (now - start_ < kFirstDrawing || (drawn_ && now - last_drawn_ < kBetweenDrawings))
    return;
  last_drawn_ = now;
  drawn_ = true;
  // Noted before the write, so that a signal arriving between the two still finds a line to clear.
  note_progress_line(true);
  const std::string line =
      "\r" + progress_text(count, now - start_, terminal_columns()) + "\033[K";
  write_fully(STDERR_FILENO, line);
}

void ProgressLine::erase() {
  // Repeated calls, the destructor's included, write nothing once the line is gone.
  if (!drawn_) return;
  drawn_ = false;
  write_fully(STDERR_FILENO, "\r\033[K");
  // Withdrawn only after the clearing write; a signal in between merely clears an empty line.
  note_progress_line(false);
}

}  // namespace zrk_tm_temp
