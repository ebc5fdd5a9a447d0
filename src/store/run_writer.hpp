// The records of one run on their way to the spill file, which takes them
// in large blocks one after another: a reading, and its texts when it has
// them stored; on disk a run is its records one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/status.hpp"
#include "store/reading_code.hpp"
#include "store/run.hpp"
#include "store/spill_file.hpp"

namespace zrk_tm_temp {

class RunWriter {
 public:
  // Writes through `buffer`, which the caller reuses from run to run.
  RunWriter(SpillFile& spill, std::vector<char>& buffer)
      : spill_(spill), buffer_(buffer) {}

  // `date` and `time` are used only for a reading with stored texts.
  Status put(const StoredReading& reading, std::string_view date, std::string_view time);
  // Writes what is left and makes `run` the run on disk of what was put.
  Status finish(Run& run);

 private:
  Status put_bytes(const void* bytes, std::size_t size);
  Status flush();
  Status write(std::string_view bytes);

  SpillFile& spill_;
  std::vector<char>& buffer_;
  std::size_t used_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t count_ = 0;
  std::int64_t first_ = 0;  // runs are written in time order
  std::int64_t last_ = 0;
};

}  // namespace zrk_tm_temp
