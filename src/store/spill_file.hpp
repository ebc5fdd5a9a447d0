// Where a job keeps the readings that do not fit its memory budget: one
// unnamed file in the working directory, written at its end and read back
// at any offset. Nothing of it is ever left on disk: it has no name, or
// loses it the moment it is made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_access.hpp"
#include "base/status.hpp"

namespace zrk_tm_temp {

class SpillFile {
 public:
  // The file is made in `directory`, the working directory unless a job
  // names another. `named_only` makes it as a file system without
  // O_TMPFILE does: created under a random name and unlinked at once.
  explicit SpillFile(bool named_only = false, std::string directory = ".")
      : named_only_(named_only), directory_(std::move(directory)) {}

  // Appends `bytes`, opening the file first when there is none; where it
  // starts is `offset` on success.
  Status append(std::string_view bytes, std::uint64_t& offset);
  // Reads up to `size` bytes from `offset` into `out`; `got` is how many
  // (fewer only at the end of what was written).
  Status read_at(std::uint64_t offset, char* out, std::size_t size, std::size_t& got);
  // Gives the space of [offset, offset + size) back to the file system.
  void release(std::uint64_t offset, std::uint64_t size);

  std::uint64_t size() const { return end_; }
  // The most bytes the file held at once: those written less those given
  // back.
  std::uint64_t most_held() const { return most_held_; }

  // "Error keeping readings in <directory>: <why>", the working directory
  // by its path.
  Status error(std::string_view why) const;

 private:
  Status open();
  Status failure(int error_number) const;

  FileDescriptor file_;
  std::uint64_t end_ = 0;
  std::uint64_t held_ = 0;
  std::uint64_t most_held_ = 0;
  bool named_only_;
  std::string directory_;
};

}  // namespace zrk_tm_temp
