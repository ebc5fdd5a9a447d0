// Where an output file goes, and its new content written beside the old
// one, to take its place whole when complete: a failure, a signal or a
// crash at any moment leaves the old content or the whole new one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_access.hpp"
#include "base/status.hpp"

namespace zrk_tm_temp {

// The descriptor of this process that an output name stands for: "-" and
// "/dev/stdout" standard output, "/dev/stderr" standard error, and
// "/dev/fd/N", "/proc/self/fd/N" or "/proc/<this process>/fd/N" descriptor
// N. Such an output is written through the descriptor, where the shell
// put it (appended with >>, into a pipe), never replaced by a new file.
std::optional<int> process_descriptor(std::string_view name);

// The file an output name leads to: the name itself, or the end of the
// symbolic links it is, each followed only as may_use_entry allows, or a
// descriptor of the process that the name or a link on the way names.
struct OutputTarget {
  std::string path;
  bool exists = false;
  struct stat old {};   // of the file at `path`, when it exists
  int descriptor = -1;  // set: written through it; `old` is of its file
};
// 0, or the error number: EACCES for a link that may not be followed,
// EBADF for a descriptor that is closed or open only for reading.
int find_output_target(const std::string& name, OutputTarget& target);

// Whether an existing entry may be written or replaced. In a sticky
// directory that everybody may write to (a shared /tmp, a drop folder),
// anybody can plant a link or a file at a name another user will write; as
// the kernel's fs.protected_symlinks and fs.protected_regular do, such an
// entry is used only when it belongs to the user running the program or to
// the directory's owner.
bool may_use_entry(const std::string& path, const struct stat& entry);

// The new content of a regular file, made without a name in the target's
// directory where the file system allows (else under a hidden temporary
// name, which an interruption removes), with the old file's permission
// bits, ACL and extended attributes (file_attributes.hpp) and, where the
// process may give it, its owner.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { discard(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // 0, or the error number.
  int create(const OutputTarget& target);
  int fd() const { return file_.get(); }
  // Puts the file in the target's place in one step: 0, or the error
  // number, and then the target is as it was.
  int commit();

 private:
  void discard();

  OutputTarget target_;
  FileDescriptor file_;
  std::string temporary_;  // the name it has, if any
};

// The files an output must not be: the job's inputs and the outputs it has
// written or replaced (by device and inode, through links). Such a file is
// left untouched and reported: writing it would destroy what was converted
// or written before. `written`, when set, receives the identity of the file
// written, and `replaced` that of the file it replaced, if any. An input is
// named in the message by `input_path` of its number.
struct OutputGuard {
  std::span<const ReadFile> inputs = {};
  std::function<std::string(std::size_t)> input_path = {};
  std::span<const WrittenFile> outputs = {};
  FileIdentity* written = nullptr;
  FileIdentity* replaced = nullptr;
};

// One output of a job (a CSV file, the summary, the chart) under the rules
// of every output: a regular file is replaced whole or not at all, keeping
// its access; what stands at the name if it is no regular file (a FIFO, a
// terminal, a device) is written straight, without waiting for a reader,
// as is a descriptor of the process; a regular file the guard protects, or
// an entry that may not be used, is refused. A terminal or a pipe is no
// file the guard protects: what is written there destroys nothing.
// Every failure is "<what><name>: <why>", as
// "Error writing data to csv file <name>: Permission denied (os error 13)".
class OutputFile {
 public:
  Status open(const std::string& name, const OutputGuard& guard, std::string_view what);
  int fd() const { return straight_.get() >= 0 ? straight_.get() : replacement_.fd(); }
  // The failure of a write, as write_fully gives it (an error number, or
  // -1: "failed to write whole buffer").
  Status write_failure(int error) const;
  // Puts the new content in place.
  Status commit();

 private:
  Status open_descriptor(const OutputTarget& target);
  Status open_named(const OutputTarget& target);

  std::string name_;
  std::string_view what_;
  ReplacementFile replacement_;
  FileDescriptor straight_;
};

// Makes `name` hold exactly `text` as an output. On failure: "<what><name>:
// <os error text>", as "Error writing summary file <name>: <os error text>"
inline constexpr std::string_view kSummaryFailure = "Error writing summary file ";
inline constexpr std::string_view kCsvFailure = "Error writing data to csv file ";
Status save_text_file(const std::string& name, std::string_view text,
                      const OutputGuard& guard = {},
                      std::string_view what = kSummaryFailure);

}  // namespace zrk_tm_temp
