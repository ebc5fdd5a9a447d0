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
Status read_data(std::string_view path, TMseries& series);

// Files pass through one buffer of this many bytes, small enough to stay in
// the processor's cache while it is scanned.
inline constexpr std::size_t kReadChunk = std::size_t{256} << 10;

// What a job keeps while it reads its files: the read buffer, reused from
// file to file, and how much input the job has read.
struct JobReading {
  explicit JobReading(std::size_t chunk_size = kReadChunk) : chunk(chunk_size) {}

  std::size_t chunk;               // bytes asked for by one read
  std::unique_ptr<char[]> buffer;  // grows past `chunk` only for a longer line
  std::size_t capacity = 0;
  std::uint64_t bytes_read = 0;  // by this job so far
  std::uint64_t lines = 0;       // of the files read whole
  std::uint64_t files_converted = 0;
  // The most a line may hold of its fields 2, 5 and 6 before the job ends
  // for want of memory; the rest of a long line is never held.
  std::size_t line_allowance = SIZE_MAX;
  // Set by the directory job: what is neither a regular file nor a
  // directory is passed over instead of read.
  bool pass_over_special_files = false;
  // Compressed files are read decompressed, each stream within
  // `decoder_memory` bytes; whether the last file was.
  bool decompress = false;
  std::uint64_t decoder_memory = UINT64_MAX;
  bool decompressed_last = false;
  // So that no output overwrites an input: what was read, each file named
  // by `input`, the job's number for the one being read.
  std::vector<ReadFile> files_read;
  std::size_t input = 0;
  // The sensors and instants the job keeps.
  ReadingFilter filter;
  // Where bad lines are counted when the job keeps going past them; null,
  // the first ends the file's reading.
  PassedOver* passed_over = nullptr;
  // Whether the last failure of read_data was the file's own: it could not
  // be opened or read, or is not UTF-8, or its compressed data is damaged.
  bool file_unreadable = false;
  // The form of the scans to read with: the widest the processor has,
  // unless a test or benchmark compares them.
  const ScanForm* scan = nullptr;
  // Where the job shows how far it is, if anywhere, and the counts it shows.
  ProgressLine* progress = nullptr;
  ProgressCount progress_count;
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
