// Where the bytes of a data file come from: the file opened, read in pieces
// and closed. The reader asks for bytes and knows nothing of descriptors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "file_access.hpp"
#include "status.hpp"

namespace zrk_tm_temp {

class FileSource {
 public:
  // Opens the file at `system_path`; messages name it `path`. With
  // `pass_over_special` it is opened without waiting, and a file that is
  // neither regular nor a directory (a FIFO, a device that took a found
  // file's place) is passed over. Fails with
  //   "Error opening data file <path>: <os error text>"
  Status open(std::string_view path, std::string_view system_path,
              bool pass_over_special);

  // True when the file opened is to be passed over unread.
  bool passed_over() const { return passed_over_; }
  // What was opened, when it could be examined.
  const std::optional<FileIdentity>& identity() const { return identity_; }

  // Up to `size` bytes into `into`; `got` is 0 at the end of the file. A
  // read that a signal interrupts is repeated. Fails with
  //   "Error reading file <path>: <os error text>"
  Status read(char* into, std::size_t size, std::size_t& got);

  // "Error reading file <path>: <why>", the message of any failure to read
  // the file's content, also of what the bytes turn out to be.
  Status read_error(std::string_view why) const;

  void close() { file_.close(); }

 private:
  std::string path_;
  FileDescriptor file_;
  std::optional<FileIdentity> identity_;
  bool passed_over_ = false;
};

}  // namespace zrk_tm_temp
