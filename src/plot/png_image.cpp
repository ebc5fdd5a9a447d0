// PNG chunks around a zlib stream, made by ISA-L or by zlib.
#include "plot/png_image.hpp"

#ifdef VARNOK_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include <cstring>
#include <vector>

namespace zrk_tm_temp {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// A chunk: its length, type and data, then the CRC of type and data.
void put_chunk(std::string& out, const char (&type)[5], const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.append(type, 4);
  out.append(data);
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data() + from);
  const std::size_t size = out.size() - from;
  // gzip's CRC-32; ISA-L's where it is built, so that zlib stays unloaded.
#ifdef VARNOK_HAVE_ISAL
  const std::uint32_t crc = crc32_gzip_refl(0, bytes, size);
#else
  const auto crc = static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(size)));
#endif
  put_u32(out, crc);
}

// The rows as PNG wants them before deflating: a filter byte, then RGB.
std::vector<unsigned char> filtered_rows(const unsigned char* pixels, int width,
                                         int height, int stride) {
  const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(width);
  std::vector<unsigned char> rows(row_bytes * static_cast<std::size_t>(height));
  std::vector<unsigned char> above(row_bytes, 0);
  std::vector<unsigned char> row(row_bytes);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in + 4 * x, 4);
      unsigned char* rgb = row.data() + 1 + 3 * x;
      rgb[0] = static_cast<unsigned char>(pixel >> 16);
      rgb[1] = static_cast<unsigned char>(pixel >> 8);
      rgb[2] = static_cast<unsigned char>(pixel);
    }
    unsigned char* out = rows.data() + row_bytes * static_cast<std::size_t>(y);
    out[0] = 2;  // Up: mostly zeros on a chart, which deflate takes fast
    for (std::size_t i = 1; i < row_bytes; ++i)
      out[i] = static_cast<unsigned char>(row[i] - above[i]);
    std::swap(row, above);
  }
  return rows;
}

// `rows` as a zlib stream, deflated fast: ISA-L where it is built, which
// takes a fraction of zlib's time, else zlib at its fastest level.
bool deflate_rows(const std::vector<unsigned char>& rows, std::string& deflated) {
#ifdef VARNOK_HAVE_ISAL
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  std::vector<unsigned char> level_buffer(ISAL_DEF_LVL1_DEFAULT);
  // Chart rows shrink: room for the rows, stored, plus the headers is enough.
  deflated.resize(rows.size() + rows.size() / 64 + 1024);
  stream.next_in = const_cast<unsigned char*>(rows.data());
  stream.avail_in = static_cast<std::uint32_t>(rows.size());
  stream.next_out = reinterpret_cast<unsigned char*>(deflated.data());
  stream.avail_out = static_cast<std::uint32_t>(deflated.size());
  stream.level = 1;
  stream.level_buf = level_buffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
  stream.gzip_flag = IGZIP_ZLIB;
  stream.flush = NO_FLUSH;
  stream.end_of_stream = 1;
  if (isal_deflate_stateless(&stream) != COMP_OK) return false;
  deflated.resize(stream.total_out);
  return true;
#else
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  deflated.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, rows.data(),
                static_cast<uLong>(rows.size()), 1) != Z_OK)
    return false;
  deflated.resize(size);
  return true;
#endif
}

}  // namespace

Status encode_png(const unsigned char* pixels, int width, int height, int stride,
                  std::string& png) {
  const std::vector<unsigned char> rows = filtered_rows(pixels, width, height, stride);
  std::string deflated;
  if (!deflate_rows(rows, deflated)) return Status::error("out of memory");
  png.append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", deflated);
  put_chunk(png, "IEND", {});
  return Status();
}

}  // namespace zrk_tm_temp
