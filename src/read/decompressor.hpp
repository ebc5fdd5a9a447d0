// Compressed data files: gzip, zstd, xz and bzip2 streams told by their first bytes
// and decompressed a piece at a time, so that a file of any size passes
// through the reader's buffer as its plain bytes would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zrk_tm_temp {

enum class Compression { kNone, kGzip, kZstd, kXz, kBzip2 };

// Bytes a file must start with to be told apart; fewer say kNone.
inline constexpr std::size_t kMagicLength = 4;

// Every compressed format read, with what the program says of it and the
// suffix its files carry: detection, messages and output names all come
// from here.
struct CompressedFormat {
  Compression kind;
  std::string_view name;       // in messages and the help: "gzip"
  std::string_view suffix;     // of a file's name: ".gz"
  std::string_view corrupt;    // "corrupt gzip data"
  std::string_view truncated;  // "truncated gzip data"
  // Whether a file starting with `first_bytes` (at least kMagicLength of
  // them, or the whole file) is of this format.
  bool (*starts)(std::string_view first_bytes);
};
extern const std::array<CompressedFormat, 4> kCompressedFormats;

// The format of a file that starts with `first_bytes`; kNone for any other.
Compression compression_of(std::string_view first_bytes);
// The row of `kind`, which is not kNone.
const CompressedFormat& format_of(Compression kind);
// `name` less the suffix of a compressed format, if it ends in one.
std::string_view without_compressed_suffix(std::string_view name);

class Decompressor {
 public:
  // A stream may need no more than `memory_limit` bytes to decode: an xz
  // stream whose dictionary takes more, or a zstd frame whose window does,
  // is refused with a message instead of taking it.
  explicit Decompressor(Compression kind, std::uint64_t memory_limit = UINT64_MAX);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Decompresses from `in`, which it advances past what it took, into
  // `out`; `made` is how many bytes it wrote there. Gives what is wrong
  // with the data ("corrupt gzip data", "xz data needs 1537 MiB of memory to
  // decode, over the 100 MiB the job may use", "zstd data needs a window
  // over 128 MiB to decode"), or an empty text.
  std::string_view step(std::string_view& in, char* out, std::size_t size,
                        std::size_t& made);
  // What is wrong when the file ends here ("truncated zstd data"), or an
  // empty text when its last stream was whole.
  std::string_view at_end() const;
  // "corrupt gzip data", and the same for the other formats.
  std::string_view corrupt() const { return format_of(kind_).corrupt; }

 private:
  std::string_view step_gzip(std::string_view& in, char* out, std::size_t size,
                             std::size_t& made);
  void start_xz();
  void start_bzip2();
  std::string_view step_xz(std::string_view& in, char* out, std::size_t size,
                           std::size_t& made);
  std::string_view step_bzip2(std::string_view& in, char* out, std::size_t size,
                              std::size_t& made);

  struct Streams;
  Compression kind_;
  std::uint64_t memory_limit_;
  std::unique_ptr<Streams> streams_;
};

}  // namespace zrk_tm_temp
