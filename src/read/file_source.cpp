// Data files as byte sources.
#include "read/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/console.hpp"

namespace zrk_tm_temp {

namespace {

// What a pipe that is read from is asked to hold: the most an unprivileged
// process may set by default (fs.pipe-max-size).
constexpr int kPipeSize = 1 << 20;

}  // namespace

int stat_input(const std::string& path, struct stat& info) {
  return path == kStandardInput ? ::fstat(STDIN_FILENO, &info)
                                : stat_path(path, info, true);
}

Status FileSource::open(std::string_view path, std::string_view system_path,
                        bool pass_over_special, bool decompress,
                        std::uint64_t decoder_memory) {
  path_ = std::string(path);
  decompress_ = decompress;
  decoder_memory_ = decoder_memory;
  const int flags = O_RDONLY | O_CLOEXEC | (pass_over_special ? O_NONBLOCK : 0);
  file_ = FileDescriptor(system_path == kStandardInput
                             ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                             : open_path(std::string(system_path), flags));
  if (file_.get() < 0) {
    return Status::error("Error opening data file " + path_ + ": " +
                         os_error_text(errno));
  }
  struct stat info {};
  const bool examined = ::fstat(file_.get(), &info) == 0;
  if (pass_over_special) {
    if (examined && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      passed_over_ = true;
      return Status();
    }
    // A regular file never waits, whatever its flags say; a directory
    // might be something else by now.
    if (!examined || !S_ISREG(info.st_mode)) clear_nonblocking(file_.get());
  }
  if (examined) identity_ = identity_of(info);
  // A regular file read to its size by a short read is at its end: the
  // read that would say so is left out, one system call of each small file.
  if (examined && S_ISREG(info.st_mode) && info.st_size > 0)
    regular_size_ = static_cast<std::uint64_t>(info.st_size);
  regular_ = examined && S_ISREG(info.st_mode) && system_path != kStandardInput;
  // A pipe holds 64 KiB: its writer and this reader would take turns a few
  // pages at a time. Where the system lets it hold more, each wakes less
  // often; where it does not, the pipe stays as it is.
  if (examined && S_ISFIFO(info.st_mode)) ::fcntl(file_.get(), F_SETPIPE_SZ, kPipeSize);
  return Status();
}

Status FileSource::count_line_feeds(std::uint64_t upto, std::uint64_t& line_feeds) const {
  std::vector<char> bytes(std::size_t{64} << 10);
  line_feeds = 0;
  for (std::uint64_t at = 0; at < upto;) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), upto - at));
    const ssize_t n = ::pread(file_.get(), bytes.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_error(os_error_text(errno));
    if (n == 0) return read_error("the file was cut short while it was read");
    line_feeds +=
        static_cast<std::uint64_t>(std::count(bytes.data(), bytes.data() + n, '\n'));
    at += static_cast<std::uint64_t>(n);
  }
  return Status();
}

Status FileSource::read_error(std::string_view why) const {
  return Status::error("Error reading file " + path_ + ": " + std::string(why));
}

Status FileSource::read_file(char* into, std::size_t size, std::size_t& got) {
  if (read_to_size_) {
    got = 0;
    return Status();
  }
  for (;;) {
    const ssize_t n = ::read(file_.get(), into, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      file_bytes_ += got;
      read_to_size_ = got > 0 && got < size && file_bytes_ == regular_size_;
      return Status();
    }
    if (errno != EINTR) return read_error(os_error_text(errno));
  }
}

namespace {

// Compressed bytes are read in pieces of this size.
constexpr std::size_t kCompressedChunk = std::size_t{64} << 10;

}  // namespace

// Reads the first bytes, enough to tell a compressed file; they are kept
// for what follows.
Status FileSource::tell_compression() {
  told_ = true;
  input_ = std::make_unique<char[]>(kCompressedChunk);
  while (input_filled_ < kMagicLength) {
    std::size_t got = 0;
    if (Status s = read_file(input_.get() + input_filled_,
                             kCompressedChunk - input_filled_, got);
        !s.ok()) {
      return s;
    }
    if (got == 0) {
      file_ended_ = true;
      break;
    }
    input_filled_ += got;
  }
  const Compression kind = compression_of(std::string_view(input_.get(), input_filled_));
  if (kind != Compression::kNone)
    decompressor_ = std::make_unique<Decompressor>(kind, decoder_memory_);
  return Status();
}

Status FileSource::read_decompressed(char* into, std::size_t size, std::size_t& got) {
  for (;;) {
    if (input_used_ == input_filled_ && !file_ended_) {
      std::size_t arrived = 0;
      if (Status s = read_file(input_.get(), kCompressedChunk, arrived); !s.ok())
        return s;
      input_used_ = 0;
      input_filled_ = arrived;
      file_ended_ = arrived == 0;
    }
    std::string_view in(input_.get() + input_used_, input_filled_ - input_used_);
    const std::size_t offered = in.size();
    std::size_t made = 0;
    // Called with no input too: output held back may still come.
    const std::string_view wrong = decompressor_->step(in, into, size, made);
    input_used_ += offered - in.size();
    if (!wrong.empty()) return read_error(wrong);
    if (made > 0) {
      got = made;
      return Status();
    }
    if (offered == 0 && file_ended_) {
      if (const std::string_view cut = decompressor_->at_end(); !cut.empty()) {
        return read_error(cut);
      }
      got = 0;
      return Status();
    }
    // Input was offered and none of it taken, nothing made: the stream
    // cannot go on.
    if (offered > 0 && in.size() == offered) return read_error(decompressor_->corrupt());
  }
}

Status FileSource::read(char* into, std::size_t size, std::size_t& got) {
  if (!decompress_) return read_file(into, size, got);
  if (!told_) {
    if (Status s = tell_compression(); !s.ok()) return s;
  }
  if (decompressor_) return read_decompressed(into, size, got);
  if (input_used_ < input_filled_) {  // the first bytes, read to tell
    got = std::min(size, input_filled_ - input_used_);
    std::memcpy(into, input_.get() + input_used_, got);
    input_used_ += got;
    return Status();
  }
  if (file_ended_) {
    got = 0;
    return Status();
  }
  return read_file(into, size, got);
}

}  // namespace zrk_tm_temp
