// gzip through zlib, zstd through libzstd. A file may hold several gzip
// members or zstd frames one after another, as concatenated files do; each
// is decompressed in turn.
#include "decompressor.hpp"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace zrk_tm_temp {

Compression compression_of(std::string_view first_bytes) {
  if (first_bytes.starts_with("\x1F\x8B")) return Compression::kGzip;
  if (first_bytes.starts_with("\x28\xB5\x2F\xFD")) return Compression::kZstd;
  // A skippable frame (magic 0x184D2A50 to 0x184D2A5F), as pzstd begins
  // its output with; libzstd passes over it.
  if (first_bytes.size() >= kMagicLength && (first_bytes[0] & 0xF0) == 0x50 &&
      first_bytes.substr(1, 3) == "\x2A\x4D\x18") {
    return Compression::kZstd;
  }
  return Compression::kNone;
}

struct Decompressor::Streams {
  z_stream gzip{};
  bool gzip_ready = false;
  ZSTD_DStream* zstd = nullptr;
  bool inside = false;   // a member or frame begun and not yet ended
  bool padding = false;  // gzip: zero bytes after the last member
};

Decompressor::Decompressor(Compression kind)
    : kind_(kind), streams_(std::make_unique<Streams>()) {
  if (kind_ == Compression::kGzip) {
    // 16 + the largest window: gzip headers only.
    if (inflateInit2(&streams_->gzip, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    streams_->gzip_ready = true;
  } else if (kind_ == Compression::kZstd) {
    streams_->zstd = ZSTD_createDStream();
    if (streams_->zstd == nullptr) throw std::bad_alloc();
  }
}

Decompressor::~Decompressor() {
  if (streams_->gzip_ready) inflateEnd(&streams_->gzip);
  ZSTD_freeDStream(streams_->zstd);
}

std::string_view Decompressor::step(std::string_view& in, char* out, std::size_t size,
                                    std::size_t& made) {
  made = 0;
  if (kind_ == Compression::kGzip) {
    z_stream& z = streams_->gzip;
    // Zero bytes after a member are padding, as tape and block-aligned
    // archives leave it and gzip -d takes it; nothing may follow them.
    if (!streams_->inside && (streams_->padding || in.starts_with('\0'))) {
      const std::size_t zeros = std::min(in.find_first_not_of('\0'), in.size());
      in.remove_prefix(zeros);
      streams_->padding = true;
      return in.empty() ? std::string_view() : corrupt();
    }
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
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  ZSTD_outBuffer output{out, size, 0};
  const std::size_t result = ZSTD_decompressStream(streams_->zstd, &output, &input);
  in.remove_prefix(input.pos);
  made = output.pos;
  if (ZSTD_isError(result)) {
    const ZSTD_ErrorCode error = ZSTD_getErrorCode(result);
    if (error == ZSTD_error_memory_allocation) throw std::bad_alloc();
    // Made with --long or --ultra beyond what decoding allows by default.
    if (error == ZSTD_error_frameParameter_windowTooLarge)
      return "zstd data needs a window over 128 MiB to decode";
    return corrupt();
  }
  // 0: a frame is whole and all of it given out. Without input the result
  // only hints at the next frame's header.
  if (input.pos > 0) streams_->inside = true;
  if (result == 0) streams_->inside = false;
  return {};
}

std::string_view Decompressor::corrupt() const {
  return kind_ == Compression::kGzip ? "corrupt gzip data" : "corrupt zstd data";
}

std::string_view Decompressor::at_end() const {
  if (!streams_->inside) return {};
  return kind_ == Compression::kGzip ? "truncated gzip data" : "truncated zstd data";
}

}  // namespace zrk_tm_temp
