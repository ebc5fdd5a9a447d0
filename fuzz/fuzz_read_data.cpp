// read_data on arbitrary file content: it never fails without one of its
// messages, a file it cannot read appends nothing, and the size of the read
// buffer changes nothing. The first byte picks a small buffer, so that lines,
// sensor names and multi-byte characters fall across its edge. A store with
// a tiny budget, whose runs go to disk, gives the same readings in the
// order of a stable sort. Read decompressed, the file compressed with
// gzip and with zstd gives the same readings and message as the file
// itself, and the file's own bytes read with decompression on never give
// another kind of message.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "output/reading_source.hpp"
#include "read/decompressor.hpp"
#include "read/reader.hpp"
#include "reference_reader.hpp"

namespace {

// Whether two temperatures are the same bits (a NaN's payload, the sign
// of a zero), as the converter promises.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

struct Outcome {
  zrk_tm_temp::TMseries series;
  zrk_tm_temp::Status status;
};

Outcome read_through(const std::string& path, std::size_t chunk,
                     bool decompress = false) {
  Outcome outcome;
  outcome.series[2].push_back({"keep", "keep", 1, 1.0f});
  zrk_tm_temp::JobReading input(chunk);
  input.settings.decompress = decompress;
  outcome.status = zrk_tm_temp::read_data(path, path, outcome.series, input);
  return outcome;
}

bool same_readings(const zrk_tm_temp::TMseries& a, const zrk_tm_temp::TMseries& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      const auto& x = a[i][j];
      const auto& y = b[i][j];
      if (x.date.view() != y.date.view() || x.time.view() != y.time.view() ||
          x.timestamp != y.timestamp || !same_bits(x.temp, y.temp)) {
        return false;
      }
    }
  }
  return true;
}

// The readings of `series` after a stable sort against those of a store
// with a budget of a few kilobytes that read the same file.
bool same_through_small_store(const std::string& path,
                              const zrk_tm_temp::TMseries& series,
                              const zrk_tm_temp::Status& status) {
  zrk_tm_temp::ReadingStore store(zrk_tm_temp::StoreLimits{.memory_budget = 4096});
  zrk_tm_temp::JobReading input(7);
  const zrk_tm_temp::Status got = zrk_tm_temp::read_data(path, path, store, input);
  if (got.message() != status.message() || !store.finish().ok()) return false;
  for (std::size_t i = 0; i < series.size(); ++i) {
    std::vector<zrk_tm_temp::TMtemp> sorted(series[i].begin() + (i == 2 ? 1 : 0),
                                            series[i].end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.timestamp < b.timestamp;
    });
    zrk_tm_temp::StoreReadings readings(store, i);
    zrk_tm_temp::PrintedReading reading;
    std::size_t n = 0;
    while (readings.next(reading)) {
      if (n >= sorted.size() || reading.timestamp.date() != sorted[n].date.view() ||
          reading.timestamp.time() != sorted[n].time.view() ||
          !same_bits(reading.temp, sorted[n].temp)) {
        return false;
      }
      ++n;
    }
    if (n != sorted.size() || !readings.status().ok()) return false;
  }
  return true;
}

std::string gzip_of(const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    std::abort();
  std::string out(deflateBound(&z, static_cast<uLong>(size)) + 64, '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zstd_of(const std::uint8_t* data, std::size_t size) {
  std::string out(ZSTD_compressBound(size), '\0');
  const std::size_t made = ZSTD_compress(out.data(), out.size(), data, size, 1);
  if (ZSTD_isError(made)) std::abort();
  out.resize(made);
  return out;
}

std::string xz_of(const std::uint8_t* data, std::size_t size) {
  std::string out(lzma_stream_buffer_bound(size), '\0');
  std::size_t made = 0;
  if (lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr, data, size,
                              reinterpret_cast<std::uint8_t*>(out.data()), &made,
                              out.size()) != LZMA_OK)
    std::abort();
  out.resize(made);
  return out;
}

std::string bzip2_of(const std::uint8_t* data, std::size_t size) {
  auto made = static_cast<unsigned>(size + size / 100 + 600);
  std::string out(made, '\0');
  std::string in(reinterpret_cast<const char*>(data), size);
  if (BZ2_bzBuffToBuffCompress(out.data(), &made, in.data(), static_cast<unsigned>(size),
                               1, 0, 0) != BZ_OK)
    std::abort();
  out.resize(made);
  return out;
}

// A file in memory holding `bytes`, and its path; -1 when none could be made.
int memory_file(const void* bytes, std::size_t size, std::string& path) {
  const int fd = memfd_create("zrk", MFD_CLOEXEC);
  if (fd < 0) return fd;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n =
        write(fd, static_cast<const char*>(bytes) + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  path = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

// The message with the file's path taken out, to compare reads of two files.
std::string without_path(const std::string& message, const std::string& path) {
  const std::size_t at = message.find(path);
  if (at == std::string::npos) return message;
  return message.substr(0, at) + message.substr(at + path.size());
}

void check_decompressed(const std::uint8_t* data, std::size_t size, std::size_t chunk,
                        const std::string& path, const Outcome& plain) {
  for (const std::string& packed : {gzip_of(data, size), zstd_of(data, size),
                                    xz_of(data, size), bzip2_of(data, size)}) {
    std::string packed_path;
    const int fd = memory_file(packed.data(), packed.size(), packed_path);
    if (fd < 0) return;
    const Outcome got = read_through(packed_path, chunk, true);
    close(fd);
    if (without_path(got.status.message(), packed_path) !=
            without_path(plain.status.message(), path) ||
        !same_readings(got.series, plain.series)) {
      std::abort();
    }
  }
  // The bytes themselves: what is no compressed stream reads as it is.
  const Outcome own = read_through(path, chunk, true);
  const std::string_view start(reinterpret_cast<const char*>(data),
                               std::min<std::size_t>(size, 4));
  if (zrk_tm_temp::compression_of(start) == zrk_tm_temp::Compression::kNone) {
    if (own.status.message() != plain.status.message() ||
        !same_readings(own.series, plain.series))
      std::abort();
  } else if (!own.status.ok() &&
             !own.status.message().starts_with("Error reading file " + path + ": ") &&
             !own.status.message().starts_with("Error parsing file " + path +
                                               " (string: ")) {
    std::abort();
  }
}

// The readings and message of the reference reader on the same bytes.
bool same_as_reference(const std::uint8_t* data, std::size_t size,
                       const std::string& path, const Outcome& got) {
  reference::Result want;
  reference::read(path, std::string_view(reinterpret_cast<const char*>(data), size),
                  want);
  if (got.status.message() != want.error) return false;
  for (std::size_t i = 0; i < want.series.size(); ++i) {
    const std::size_t kept = i == 2 ? 1 : 0;  // the reading put there before
    if (got.series[i].size() != want.series[i].size() + kept) return false;
    for (std::size_t j = 0; j < want.series[i].size(); ++j) {
      const auto& x = got.series[i][j + kept];
      const auto& y = want.series[i][j];
      if (x.date.view() != y.date || x.time.view() != y.time ||
          x.timestamp != y.timestamp || !same_bits(x.temp, y.temp))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 32;
  std::string path;
  const int fd = memory_file(data, size, path);
  if (fd < 0) return 0;
  const Outcome small = read_through(path, chunk);
  const Outcome large = read_through(path, zrk_tm_temp::kReadChunk);
  if (!same_through_small_store(path, large.series, large.status)) std::abort();
  if (!same_as_reference(data, size, path, large)) std::abort();
  check_decompressed(data, size, chunk, path, large);
  close(fd);
  if (small.status.ok() != large.status.ok() ||
      small.status.message() != large.status.message() ||
      !same_readings(small.series, large.series)) {
    std::abort();
  }
  const auto& series = small.series;
  if (series[2].empty() || series[2][0].date.view() != "keep") std::abort();
  if (small.status.ok()) return 0;
  const std::string& m = small.status.message();
  const bool unreadable = m.starts_with("Error reading file " + path + ": ");
  const bool bad_line = m.starts_with("Error parsing file " + path + " (string: ");
  if (!unreadable && !bad_line) std::abort();
  std::size_t total = 0;
  for (const auto& readings : series) total += readings.size();
  if (unreadable && total != 1) std::abort();
  for (const auto& readings : series) {
    for (const auto& r : readings) {
      if (r.date.empty() || r.time.empty()) std::abort();
    }
  }
  return 0;
}
