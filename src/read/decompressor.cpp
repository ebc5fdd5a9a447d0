// gzip through ISA-L's inflate where it is built (zlib otherwise), zstd
// through libzstd, xz through liblzma, bzip2
// through libbz2. A file may hold several members, frames or streams one
// after another, as concatenated files do; each is decompressed in turn.
#include "read/decompressor.hpp"

#include <bzlib.h>
#ifdef VARNOK_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <string>

namespace zrk_tm_temp {

namespace {

bool starts_gzip(std::string_view bytes) { return bytes.starts_with("\x1F\x8B"); }
bool starts_zstd(std::string_view bytes) {
  if (bytes.starts_with("\x28\xB5\x2F\xFD")) return true;
  // A skippable frame (magic 0x184D2A50 to 0x184D2A5F), as pzstd begins its
  // output with; libzstd passes over it.
  return bytes.size() >= kMagicLength && (bytes[0] & 0xF0) == 0x50 &&
         bytes.substr(1, 3) == "\x2A\x4D\x18";
}
bool starts_xz(std::string_view bytes) {
  return bytes.starts_with(
      "\xFD"
      "7zX");
}
bool starts_bzip2(std::string_view bytes) {
  // "BZh" and the block size, '1' to '9'.
  return bytes.size() >= kMagicLength && bytes.starts_with("BZh") && bytes[3] >= '1' &&
         bytes[3] <= '9';
}

}  // namespace

const std::array<CompressedFormat, 4> kCompressedFormats = {{
    {Compression::kGzip, "gzip", ".gz", "corrupt gzip data", "truncated gzip data",
     starts_gzip},
    {Compression::kZstd, "zstd", ".zst", "corrupt zstd data", "truncated zstd data",
     starts_zstd},
    {Compression::kXz, "xz", ".xz", "corrupt xz data", "truncated xz data", starts_xz},
    {Compression::kBzip2, "bzip2", ".bz2", "corrupt bzip2 data", "truncated bzip2 data",
     starts_bzip2},
}};

Compression compression_of(std::string_view first_bytes) {
  for (const CompressedFormat& format : kCompressedFormats) {
    if (format.starts(first_bytes)) return format.kind;
  }
  return Compression::kNone;
}

const CompressedFormat& format_of(Compression kind) {
  for (const CompressedFormat& format : kCompressedFormats) {
    if (format.kind == kind) return format;
  }
  return kCompressedFormats[0];  // kNone is never asked for
}

std::string_view without_compressed_suffix(std::string_view name) {
  for (const CompressedFormat& format : kCompressedFormats) {
    if (name.ends_with(format.suffix))
      return name.substr(0, name.size() - format.suffix.size());
  }
  return name;
}

struct Decompressor::Streams {
#ifdef VARNOK_HAVE_ISAL
  std::unique_ptr<inflate_state> gzip;
#else
  z_stream gzip{};
  bool gzip_ready = false;
#endif
  ZSTD_DStream* zstd = nullptr;
  lzma_stream xz = LZMA_STREAM_INIT;
  bool xz_ready = false;
  bz_stream bzip2{};
  bool bzip2_ready = false;
  bool inside = false;             // a member or frame begun and not yet ended
  std::uint64_t member_bytes = 0;  // gzip: of the member begun, used so far
  bool padding = false;            // gzip: zero bytes after the last member
  std::string refusal;             // why a stream needs more memory than it may have
};

namespace {

constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// The largest zstd window a limit of at least 1 MiB allows: its largest
// power of two, up to the 128 MiB that libzstd decodes by default.
int zstd_window_log(std::uint64_t memory_limit) {
  constexpr int kMost = 27;
  return std::min(kMost, static_cast<int>(std::bit_width(memory_limit)) - 1);
}

std::uint64_t mebibytes_up(std::uint64_t bytes) {
  return bytes / kMebibyte + (bytes % kMebibyte != 0 ? 1 : 0);
}

}  // namespace

Decompressor::Decompressor(Compression kind, std::uint64_t memory_limit)
    // Below 1 MiB no stream decodes; the least window and dictionary are
    // allowed.
    : kind_(kind),
      memory_limit_(std::max(memory_limit, kMebibyte)),
      streams_(std::make_unique<Streams>()) {
  if (kind_ == Compression::kGzip) {
#ifdef VARNOK_HAVE_ISAL
    streams_->gzip = std::make_unique<inflate_state>();
    isal_inflate_init(streams_->gzip.get());
    streams_->gzip->crc_flag = ISAL_GZIP;  // the header parsed, the checksum checked
#else
    // 16 + the largest window: gzip headers only.
    if (inflateInit2(&streams_->gzip, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    streams_->gzip_ready = true;
#endif
  } else if (kind_ == Compression::kZstd) {
    streams_->zstd = ZSTD_createDStream();
    if (streams_->zstd == nullptr) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(streams_->zstd, ZSTD_d_windowLogMax,
                           zstd_window_log(memory_limit_));
  } else if (kind_ == Compression::kXz) {
    start_xz();
  } else if (kind_ == Compression::kBzip2) {
    start_bzip2();
  }
}

Decompressor::~Decompressor() {
#ifndef VARNOK_HAVE_ISAL
  if (streams_->gzip_ready) inflateEnd(&streams_->gzip);
#endif
  ZSTD_freeDStream(streams_->zstd);
  if (streams_->xz_ready) lzma_end(&streams_->xz);
  if (streams_->bzip2_ready) BZ2_bzDecompressEnd(&streams_->bzip2);
}

void Decompressor::start_xz() {
  // The file's own header says what it needs, which the limit bounds, as
  // zstd's window is bounded. Files whose check the library does not know
  // are still read.
  if (lzma_stream_decoder(&streams_->xz, memory_limit_, 0) != LZMA_OK)
    throw std::bad_alloc();
  streams_->xz_ready = true;
}

void Decompressor::start_bzip2() {
  if (streams_->bzip2_ready) BZ2_bzDecompressEnd(&streams_->bzip2);
  streams_->bzip2 = bz_stream{};
  if (BZ2_bzDecompressInit(&streams_->bzip2, 0, 0) != BZ_OK) throw std::bad_alloc();
  streams_->bzip2_ready = true;
}

#ifdef VARNOK_HAVE_ISAL
std::string_view Decompressor::step_gzip(std::string_view& in, char* out,
                                         std::size_t size, std::size_t& made) {
  inflate_state& z = *streams_->gzip;
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), UINT32_MAX));
  z.next_out = reinterpret_cast<std::uint8_t*>(out);
  z.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
  const std::uint32_t offered = z.avail_in;
  if (!streams_->inside) streams_->member_bytes = 0;
  // Bits 5 to 7 of a member's flags (its fourth byte) are reserved, and
  // gzip refuses a member that sets one; ISA-L does not look.
  constexpr std::uint64_t kFlags = 3;
  const std::uint64_t seen = streams_->member_bytes;
  if (seen <= kFlags && in.size() > kFlags - seen &&
      (static_cast<unsigned char>(in[kFlags - seen]) & 0xE0) != 0)
    return corrupt();
  if (z.avail_in > 0) streams_->inside = true;
  const int result = isal_inflate(&z);
  in.remove_prefix(offered - z.avail_in);
  streams_->member_bytes += offered - z.avail_in;
  made = static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out);
  if (result < 0) return corrupt();
  if (z.block_state == ISAL_BLOCK_FINISH) {
    // A further member may follow.
    streams_->inside = false;
    isal_inflate_reset(&z);
    z.crc_flag = ISAL_GZIP;
  }
  return {};
}
#else
std::string_view Decompressor::step_gzip(std::string_view& in, char* out,
                                         std::size_t size, std::size_t& made) {
  z_stream& z = streams_->gzip;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
  const uInt offered = z.avail_in;
  if (z.avail_in > 0) streams_->inside = true;
  const int result = inflate(&z, Z_NO_FLUSH);
  in.remove_prefix(offered - z.avail_in);
  made = static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out);
  if (result == Z_STREAM_END) {
    // A further member may follow.
    streams_->inside = false;
    inflateReset(&z);
    return {};
  }
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK && result != Z_BUF_ERROR) return corrupt();
  return {};
}
#endif

std::string_view Decompressor::step_xz(std::string_view& in, char* out, std::size_t size,
                                       std::size_t& made) {
  lzma_stream& x = streams_->xz;
  if (!streams_->inside && !in.empty()) {
    // Zero bytes between and after streams are stream padding; anything
    // else must begin another stream.
    if (in.starts_with('\0')) {
      in.remove_prefix(std::min(in.find_first_not_of('\0'), in.size()));
      return {};
    }
    constexpr std::string_view kMagic(
        "\xFD"
        "7zXZ\0",
        6);
    if (!kMagic.starts_with(in.substr(0, kMagic.size()))) return corrupt();
  }
  x.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
  x.avail_in = in.size();
  x.next_out = reinterpret_cast<std::uint8_t*>(out);
  x.avail_out = size;
  if (!in.empty()) streams_->inside = true;
  const lzma_ret result = lzma_code(&x, LZMA_RUN);
  in.remove_prefix(in.size() - x.avail_in);
  made = size - x.avail_out;
  if (result == LZMA_STREAM_END) {
    // A further stream may follow.
    streams_->inside = false;
    start_xz();
    return {};
  }
  if (result == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (result == LZMA_MEMLIMIT_ERROR) {
    streams_->refusal =
        "xz data needs " + std::to_string(mebibytes_up(lzma_memusage(&x))) +
        " MiB of memory to decode, over the " +
        std::to_string(memory_limit_ / kMebibyte) + " MiB the job may use";
    return streams_->refusal;
  }
  if (result != LZMA_OK && result != LZMA_BUF_ERROR && result != LZMA_GET_CHECK &&
      result != LZMA_NO_CHECK && result != LZMA_UNSUPPORTED_CHECK)
    return corrupt();
  return {};
}

std::string_view Decompressor::step_bzip2(std::string_view& in, char* out,
                                          std::size_t size, std::size_t& made) {
  bz_stream& b = streams_->bzip2;
  b.next_in = const_cast<char*>(in.data());
  b.avail_in = static_cast<unsigned>(std::min<std::size_t>(in.size(), UINT32_MAX));
  b.next_out = out;
  b.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, UINT32_MAX));
  const unsigned offered = b.avail_in;
  const unsigned room = b.avail_out;
  if (offered > 0) streams_->inside = true;
  const int result = BZ2_bzDecompress(&b);
  in.remove_prefix(offered - b.avail_in);
  made = room - b.avail_out;
  if (result == BZ_STREAM_END) {
    // A further stream may follow, as parallel compressors write them.
    streams_->inside = false;
    start_bzip2();
    return {};
  }
  if (result == BZ_MEM_ERROR) throw std::bad_alloc();
  if (result != BZ_OK) return corrupt();
  return {};
}

std::string_view Decompressor::step(std::string_view& in, char* out, std::size_t size,
                                    std::size_t& made) {
  made = 0;
  if (kind_ == Compression::kXz) return step_xz(in, out, size, made);
  if (kind_ == Compression::kBzip2) return step_bzip2(in, out, size, made);
  if (kind_ == Compression::kGzip) {
    // Zero bytes after a member are padding, as tape and block-aligned
    // archives leave it and gzip -d takes it; nothing may follow them.
    if (!streams_->inside && (streams_->padding || in.starts_with('\0'))) {
      const std::size_t zeros = std::min(in.find_first_not_of('\0'), in.size());
      in.remove_prefix(zeros);
      streams_->padding = true;
      return in.empty() ? std::string_view() : corrupt();
    }
    // Anything else must begin another member.
    constexpr std::string_view kMagic("\x1F\x8B", 2);
    if (!streams_->inside && !kMagic.starts_with(in.substr(0, kMagic.size())))
      return corrupt();
    return step_gzip(in, out, size, made);
  }
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  ZSTD_outBuffer output{out, size, 0};
  const std::size_t result = ZSTD_decompressStream(streams_->zstd, &output, &input);
  in.remove_prefix(input.pos);
  made = output.pos;
  if (ZSTD_isError(result)) {
    const ZSTD_ErrorCode error = ZSTD_getErrorCode(result);
    if (error == ZSTD_error_memory_allocation) throw std::bad_alloc();
    // Made with --long or --ultra beyond what decoding allows by default.
    if (error == ZSTD_error_frameParameter_windowTooLarge) {
      const std::uint64_t window = std::uint64_t{1} << zstd_window_log(memory_limit_);
      streams_->refusal = "zstd data needs a window over " +
                          std::to_string(window / kMebibyte) + " MiB to decode";
      return streams_->refusal;
    }
    return corrupt();
  }
  // 0: a frame is whole and all of it given out. Without input the result
  // only hints at the next frame's header.
  if (input.pos > 0) streams_->inside = true;
  if (result == 0) streams_->inside = false;
  return {};
}

std::string_view Decompressor::at_end() const {
  if (!streams_->inside) return {};
  return format_of(kind_).truncated;
}

}  // namespace zrk_tm_temp
