// Where an output file goes, and its new content written beside the old
// one, to take its place whole when complete: a failure, a signal or a
// crash at any moment leaves the old content or the whole new one.
#pragma once

#include <sys/stat.h>

#include <string>

#include "file_access.hpp"

namespace zrk_tm_temp {

// The file an output name leads to: the name itself, or the end of the
// symbolic links it is, each followed only as may_follow_link allows.
struct OutputTarget {
  std::string path;
  bool exists = false;
  struct stat old {};  // of the file at `path`, when it exists
};
// 0, or the error number: EACCES for a link that may not be followed.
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

}  // namespace zrk_tm_temp
