// Where the bytes of a data file come from: the file opened, read in pieces
// and closed. The reader asks for bytes and knows nothing of descriptors.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_access.hpp"
#include "base/status.hpp"
#include "read/decompressor.hpp"

namespace zrk_tm_temp {

// The system path that opens standard input, as the tools of the command
// line take it, and the name messages give it. A file named "-" is still
// "./-".
inline constexpr std::string_view kStandardInput = "-";
inline constexpr std::string_view kStandardInputText = "standard input";

// What an input named on the command line is, as its reading would open it
// (through links; standard input for kStandardInput): 0, or -1 with errno.
int stat_input(const std::string& path, struct stat& info);

class FileSource {
 public:
  // Opens the file at `system_path` (kStandardInput: a duplicate of
  // standard input); messages name it `path`. With
  // `pass_over_special` it is opened without waiting, and a file that is
  // neither regular nor a directory (a FIFO, a device that took a found
  // file's place) is passed over. Fails with
  //   "Error opening data file <path>: <os error text>"
  // With `decompress`, a file that starts as a gzip, zstd, xz or bzip2
  // stream gives its decompressed bytes, decoded within `decoder_memory`
  // bytes; any other file gives its own.
  Status open(std::string_view path, std::string_view system_path, bool pass_over_special,
              bool decompress = false, std::uint64_t decoder_memory = UINT64_MAX);

  // True when the file opened is to be passed over unread.
  bool passed_over() const { return passed_over_; }
  // What was opened, when it could be examined.
  const std::optional<FileIdentity>& identity() const { return identity_; }

  // Up to `size` bytes into `into`; `got` is 0 at the end of the file. A
  // read that a signal interrupts is repeated. Fails with
  //   "Error reading file <path>: <os error text>"
  // or, for compressed data that is damaged or cut short, with
  //   "Error reading file <path>: corrupt gzip data" (truncated, zstd)
  Status read(char* into, std::size_t size, std::size_t& got);

  // Whether the bytes read were decompressed; bytes of the file read so far.
  bool decompressed() const { return decompressor_ != nullptr; }
  std::uint64_t file_bytes() const { return file_bytes_; }

  // Whether the bytes given are those of a regular file opened by its path,
  // which can be read again: known once the first read has told whether
  // they are decompressed.
  bool rereadable() const { return regular_ && decompressor_ == nullptr; }
  // The line feeds of its first `upto` bytes, read again.
  Status count_line_feeds(std::uint64_t upto, std::uint64_t& line_feeds) const;

  // "Error reading file <path>: <why>", the message of any failure to read
  // the file's content, also of what the bytes turn out to be.
  Status read_error(std::string_view why) const;

  void close() { file_.close(); }

 private:
  Status read_file(char* into, std::size_t size, std::size_t& got);
  Status tell_compression();
  Status read_decompressed(char* into, std::size_t size, std::size_t& got);

  std::string path_;
  FileDescriptor file_;
  std::uint64_t file_bytes_ = 0;
  // Of a regular file, its size when it was opened (0: not known), and
  // whether a short read has brought it there.
  std::uint64_t regular_size_ = 0;
  bool read_to_size_ = false;
  bool regular_ = false;  // a regular file opened by its path
  // With decompression asked for: the file's bytes not yet used, in
  // `input_` from `input_used_` to `input_filled_`.
  bool decompress_ = false;
  std::uint64_t decoder_memory_ = UINT64_MAX;
  bool told_ = false;  // whether the file is compressed is known
  bool file_ended_ = false;
  std::unique_ptr<char[]> input_;
  std::size_t input_used_ = 0;
  std::size_t input_filled_ = 0;
  std::unique_ptr<Decompressor> decompressor_;
  std::optional<FileIdentity> identity_;
  bool passed_over_ = false;
};

}  // namespace zrk_tm_temp
