// Reading data files within a job, and the state one file hands to the
// next. The way of a file's bytes:
//   file_source    opens the file (decompressed with -z) and reads it in
//                  pieces into the job's one buffer (JobReading);
//   reader         cuts the buffer into stretches of whole lines, checks
//                  them to be UTF-8, and folds a line longer than the buffer
//                  down to what its reading needs (line_folding);
//   scan/          finds the sensor names of a stretch, in the widest form
//                  the processor has;
//   line_examiner  reads each line that names a sensor: the usual line in
//                  one go (usual_line, in batches by the scan form), any
//                  other through the general field split and parsers
//                  (text_scan, datetime, temperature_literal), which also
//                  word what is wrong;
//   reading_store  keeps each reading in 16 bytes (reading_code) in runs
//                  under the memory budget, beyond it in the spill file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/file_access.hpp"
#include "base/progress.hpp"
#include "base/status.hpp"
#include "base/vocabulary.hpp"
#include "read/line_examiner.hpp"
#include "read/scan/scan.hpp"
#include "store/reading_store.hpp"

namespace zrk_tm_temp {

// Appends the readings of every sensor line of the data file at `path` to
// `series`. An open or read failure or invalid UTF-8 anywhere in the file
// appends nothing, and wins over a bad sensor line before it; a bad sensor
// line ends the call and keeps what earlier lines appended. The file is
// closed when the call returns. Error texts:
//   "Error opening data file <path>: <os error text>"
//   "Error reading file <path>: <os error text | stream did not contain valid UTF-8>"
//   "Error parsing file <path> (string: <line index>). <what failed>: <detail>"
// One of the plain forms over TMseries (with sort_data, disp_data and
// save_data_csv of a series): all readings in memory at once. The jobs do
// not run them; they run the forms over a ReadingStore below, which stream,
// spill beyond the memory budget and order by a merge; a test holds the two
// kinds to the same listing and the same CSV bytes.
Status read_data(std::string_view path, TMseries& series);

// Files pass through one buffer of this many bytes, small enough to stay in
// the processor's cache while it is scanned.
inline constexpr std::size_t kReadChunk = std::size_t{256} << 10;

// How a job reads its files: set before the first, the same for all.
struct ReadSettings {
  std::size_t chunk = kReadChunk;  // bytes asked for by one read
  // The most a line may hold of its fields 2, 5 and 6 before the job ends
  // for want of memory; the rest of a long line is never held.
  std::size_t line_allowance = SIZE_MAX;
  // Set by the directory job: what is neither a regular file nor a
  // directory is passed over instead of read.
  bool pass_over_special_files = false;
  // Compressed files are read decompressed, each stream within
  // `decoder_memory` bytes.
  bool decompress = false;
  std::uint64_t decoder_memory = UINT64_MAX;
  // The sensors and instants the job keeps.
  ReadingFilter filter;
  // Where bad lines are counted when the job keeps going past them; null,
  // the first ends the file's reading.
  PassedOver* passed_over = nullptr;
  // Whether ReadCounts::lines is wanted: lines are then counted as they are
  // read, as they are when bad lines are passed over or the input cannot be
  // read again. Otherwise only a bad line's message numbers them, by reading
  // its file again up to it.
  bool count_lines = false;
  // The form of the scans to read with: the widest the processor has,
  // unless a test or benchmark compares them.
  const ScanForm* scan = nullptr;
  // Where the job shows how far it is, if anywhere.
  ProgressLine* progress = nullptr;
};

// The read buffer, reused from file to file; it grows past the chunk only
// for a longer line.
struct ReadBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
};

// What the job has read so far, and of the file it reads now.
struct ReadCounts {
  std::uint64_t lines = 0;  // of the files read whole, when they are counted
  std::uint64_t files_converted = 0;
  // So that no output overwrites an input: what was read, each file named
  // by `input`, the job's number for the one being read.
  std::vector<ReadFile> files_read;
  std::size_t input = 0;
  // Whether the last file was read decompressed.
  bool decompressed_last = false;
  // Whether the last failure of read_data was the file's own: it could not
  // be opened or read, or is not UTF-8, or its compressed data is damaged.
  bool file_unreadable = false;
  ProgressCount progress_count;  // what the progress line shows
};

// What a job keeps while it reads its files.
struct JobReading {
  explicit JobReading(std::size_t chunk_size = kReadChunk) {
    settings.chunk = chunk_size;
  }

  ReadSettings settings;
  ReadBuffer buffer;
  ReadCounts counts;
};

// read_data for a job: `system_path` is what is opened (the bytes of the
// name on disk), `path` the text that messages show. What cannot be read
// leaves the store as it was; a store that cannot keep a reading (its disk
// is full) ends the call with its message.
Status read_data(std::string_view path, std::string_view system_path, ReadingStore& store,
                 JobReading& input);
// The same into plain series.
Status read_data(std::string_view path, std::string_view system_path, TMseries& series,
                 JobReading& input);

}  // namespace zrk_tm_temp
