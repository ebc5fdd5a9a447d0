// Compressed data files through the byte source and the reader: the plain
// bytes in pieces of any size, and damaged or cut-off data named.
#include <gtest/gtest.h>

#include <zstd.h>

#include <string>
#include <vector>

#include "output/reading_source.hpp"
#include "read/decompressor.hpp"
#include "read/file_source.hpp"
#include "read/reader.hpp"
#include "store/reading_store.hpp"
#include "test_support.hpp"

namespace {

using test_support::bzip2_of;
using test_support::gzip_of;
using test_support::TempDir;
using test_support::write_file;
using test_support::xz_of;
using test_support::zstd_of;
using zrk_tm_temp::FileSource;
using zrk_tm_temp::Status;

// Reads the file at `path` whole through a decompressing source, `piece`
// bytes at a time; the text of the first failure, if any, in `message`.
std::string read_all(const std::string& path, std::size_t piece, std::string& message,
                     bool& decompressed, std::uint64_t memory_limit = UINT64_MAX) {
  FileSource source;
  // Messages name the file by the first argument and not by its path, so the tests can expect
  // "Error reading file shown" wherever the temporary directory lies. A failed open returns before
  // `decompressed` is set, so callers give it a value first.
  if (Status s = source.open("shown", path, false, true, memory_limit); !s.ok()) {
    message = s.message();
    return {};
  }
  std::string read;
  std::string buffer(piece, '\0');
  for (;;) {
    std::size_t got = 0;
    // On a failure the loop ends, but the pieces read before it are still returned. On success
    // `message` is left alone, so a caller that checks for no error must pass it in empty.
    if (Status s = source.read(buffer.data(), piece, got); !s.ok()) {
      message = s.message();
      break;
    }
    // Only a read of zero bytes is the end. A piece shorter than asked for is appended and the
    // loop goes on.
    if (got == 0) break;
    read.append(buffer, 0, got);
  }
  decompressed = source.decompressed();
  return read;
}

std::string lines(int count) {
  std::string text;
  // The sensors cycle through 1 to 4, the temperatures through 977 values and the times through
  // 3600. Together they repeat only after 3,517,200 lines, so no combination occurs twice even in
  // the longest text used here.
  for (int i = 0; i < count; ++i) {
    text += test_support::sensor_line(1 + i % 4, std::to_string(i % 977) + ".5",
                                      test_support::clock_time(i % 3600));
  }
  return text;
}

// A zstd skippable frame: its magic 0x184D2A5? with `low` as its last
// digit, the content's length and the content, all little-endian.
std::string skippable_frame(unsigned char low, std::string_view content) {
  // `low` is the frame's whole first byte, 0x50 to 0x5F, as the magic is stored from its lowest
  // byte up: 0x184D2A50 becomes 50 2A 4D 18.
  std::string frame = {static_cast<char>(low), '\x2A', '\x4D', '\x18'};
  // The length always takes four bytes: for "pzstd" they are 05 00 00 00, which makes a frame of 4
  // + 4 + 5 = 13 bytes.
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<char>((content.size() >> shift) & 0xFF));
  frame += content;
  return frame;
}

TEST(Decompress, GivesThePlainBytesOfCompressedFilesAndOthersAsTheyAre) {
  const std::string small = lines(20);
  const std::string large = lines(60'000);  // many pieces of input and output
  struct Case {
    const char* name;
    std::string stored;
    std::string plain;
    bool decompressed;
  };
  const std::vector<Case> cases = {
      {"gzip", gzip_of(small), small, true},
      {"zstd", zstd_of(small), small, true},
      {"large gzip", gzip_of(large), large, true},
      {"large zstd", zstd_of(large), large, true},
      {"two gzip members", gzip_of(small) + gzip_of(large), small + large, true},
      {"two zstd frames", zstd_of(large) + zstd_of(small), large + small, true},
      {"gzip of nothing", gzip_of(""), "", true},
      {"xz", xz_of(small), small, true},
      {"large xz", xz_of(large), large, true},
      {"two xz streams with padding between",
       xz_of(small) + std::string(8, '\0') + xz_of(large), small + large, true},
      {"bzip2", bzip2_of(small), small, true},
      {"large bzip2", bzip2_of(large), large, true},
      {"two bzip2 streams", bzip2_of(large) + bzip2_of(small), large + small, true},
      // Zero bytes after the last member, as block-aligned archives pad it.
      {"gzip padded with zeros", gzip_of(small) + std::string(5000, '\0'), small, true},
      // A skippable frame first and between frames, as pzstd writes them.
      {"zstd after skippable frames",
       skippable_frame(0x50, "pzstd") + zstd_of(small) + skippable_frame(0x5F, "") +
           zstd_of(large),
       small + large, true},
      {"plain", small, small, false},
      {"empty", "", "", false},
      {"shorter than a magic number", "\x1F", "\x1F", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "data", c.stored);
    // One byte at a time makes the source stop and resume at every position. 4093 is odd, so the
    // ends of its pieces drift against buffers of round sizes. The largest piece takes in a small
    // text whole.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 18}) {
      // Single bytes would cost one read call for each byte of the large texts, so those run with
      // the two bigger pieces only.
      if (piece == 1 && c.plain.size() > 100'000) continue;
      std::string message;
      bool decompressed = false;
      EXPECT_EQ(read_all(dir / "data", piece, message, decompressed), c.plain)
          << c.name << " " << piece;
      EXPECT_EQ(message, "") << c.name;
      EXPECT_EQ(decompressed, c.decompressed) << c.name;
    }
  }
}

// A zstd frame with a window of 2^28 bytes, as zstd --long=28 writes it.
std::string zstd_with_large_window(std::string_view text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  // 2^28 bytes are 256 MiB, twice the 128 MiB up to which the tests below expect a window to be
  // accepted.
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 28);
  // This buffer does not grow, so it has to hold the whole frame from the start. The loop below
  // runs until zstd has nothing left to write, which it could not reach with the output full.
  std::string out(ZSTD_compressBound(text.size()) + 64, '\0');
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_outBuffer made{out.data(), out.size(), 0};
  // Streamed, the frame does not say its size, so the window stays as set.
  ZSTD_compressStream2(context, &made, &in, ZSTD_e_continue);
  while (ZSTD_compressStream2(context, &made, &in, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(context);
  // Only made.pos bytes were written. The zeros left behind them would otherwise count as data
  // after the frame.
  out.resize(made.pos);
  return out;
}

// Each row of the format table, through every place that uses it:
// detection, decoding, the message of a cut-off file, the name of the
// outputs and the help.
TEST(Decompress, EveryFormatOfTheTableIsToldReadNamedAndListed) {
  using zrk_tm_temp::Compression;
  const std::string text = lines(50);
  const auto compressed = [&text](Compression kind) {
    switch (kind) {
      case Compression::kGzip:
        return gzip_of(text);
      case Compression::kZstd:
        return zstd_of(text);
      case Compression::kXz:
        return xz_of(text);
      case Compression::kBzip2:
        return bzip2_of(text);
      // A format that is added to the table but not here gives an empty string, and the
      // ASSERT_FALSE below then fails instead of letting the new row go untested.
      default:
        return std::string();
    }
  };
  const std::string help = test_support::run_varnok({"--help"}, {}).out;
  TempDir dir;
  for (const zrk_tm_temp::CompressedFormat& format : zrk_tm_temp::kCompressedFormats) {
    SCOPED_TRACE(std::string(format.name));
    const std::string stored = compressed(format.kind);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(zrk_tm_temp::compression_of(stored), format.kind);
    // The addresses are compared, so format_of has to return the table's own row and not an equal
    // copy of it.
    EXPECT_EQ(&zrk_tm_temp::format_of(format.kind), &format);
    // Exactly one row may claim the data. If two did, the order of the table would decide how a
    // file is read.
    for (const zrk_tm_temp::CompressedFormat& other : zrk_tm_temp::kCompressedFormats)
      EXPECT_EQ(other.starts(stored), &other == &format) << other.name;
    // The output looked for below is ZRK_1_A-1_T1ZRK.csv, so the program has to drop both the
    // compression suffix and .txt from this name.
    const std::string name = "ZRK_1_A-1.txt" + std::string(format.suffix);
    write_file(dir / name, stored);
    std::string message;
    bool decompressed = false;
    // Compared inside EXPECT_TRUE, a mismatch is reported without printing both long texts.
    EXPECT_TRUE(read_all(dir / name, 1 << 16, message, decompressed) == text);
    EXPECT_TRUE(decompressed);
    // The first half keeps the magic number, so the format is still recognised and the failure is
    // the missing end.
    write_file(dir / name, stored.substr(0, stored.size() / 2));
    read_all(dir / name, 1 << 16, message, decompressed);
    EXPECT_EQ(message, "Error reading file shown: " + std::string(format.truncated));
    EXPECT_EQ(format.corrupt, "corrupt " + std::string(format.name) + " data");
    // The cut-off file is replaced by the whole one before the program runs on the same name.
    write_file(dir / name, stored);
    const auto r = test_support::run_varnok({"-q", "-z", "-f", name},
                                            {.working_directory = dir.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(test_support::file_exists(dir / "ZRK_1_A-1_T1ZRK.csv"));
    // Each format yields the same output name. Left in place, this file would satisfy the
    // existence check for the next format even if the program wrote nothing.
    std::filesystem::remove(dir / "ZRK_1_A-1_T1ZRK.csv");
    EXPECT_NE(help.find(std::string(format.name) + "-"), std::string::npos);
  }
}

TEST(Decompress, NamesDamagedAndCutOffData) {
  const std::string text = lines(2000);
  const std::string gzip = gzip_of(text);
  const std::string zstd = zstd_of(text);
  const std::string xz = xz_of(text);
  const std::string bzip2 = bzip2_of(text);
  // Each damaged copy has twenty bytes inverted, starting at byte 40, 20 or 10. That lies behind
  // the magic number, so the file is still taken for its format and the decoder itself has to
  // notice the damage.
  std::string flipped_xz = xz;
  for (std::size_t i = 40; i < 60; ++i) flipped_xz[i] = static_cast<char>(~flipped_xz[i]);
  std::string flipped_bzip2 = bzip2;
  for (std::size_t i = 40; i < 60; ++i)
    flipped_bzip2[i] = static_cast<char>(~flipped_bzip2[i]);
  std::string flipped_gzip = gzip;
  for (std::size_t i = 20; i < 40; ++i)
    flipped_gzip[i] = static_cast<char>(~flipped_gzip[i]);
  std::string flipped_zstd = zstd;
  for (std::size_t i = 10; i < 30; ++i)
    flipped_zstd[i] = static_cast<char>(~flipped_zstd[i]);
  struct Case {
    const char* name;
    std::string stored;
    const char* why;
  };
  // Data that ends too early is truncated, and data that goes on with something foreign is
  // corrupt. A gzip file that lacks one byte still holds its whole text, but its closing checksum
  // and length are incomplete, so it counts as truncated. Zeros after a gzip member are padding
  // only as long as nothing else follows them.
  const std::vector<Case> cases = {
      {"gzip cut in half", gzip.substr(0, gzip.size() / 2), "truncated gzip data"},
      {"gzip header alone", gzip.substr(0, 10), "truncated gzip data"},
      {"gzip without its last byte", gzip.substr(0, gzip.size() - 1),
       "truncated gzip data"},
      {"gzip damaged", flipped_gzip, "corrupt gzip data"},
      {"gzip and then text", gzip + "garbage\n", "corrupt gzip data"},
      {"gzip, zeros and then text", gzip + std::string(100, '\0') + "x",
       "corrupt gzip data"},
      {"zstd cut in half", zstd.substr(0, zstd.size() / 2), "truncated zstd data"},
      {"zstd magic alone", zstd.substr(0, 4), "truncated zstd data"},
      {"zstd damaged", flipped_zstd, "corrupt zstd data"},
      {"zstd and then text", zstd + "garbage\n", "corrupt zstd data"},
      {"xz cut in half", xz.substr(0, xz.size() / 2), "truncated xz data"},
      {"xz damaged", flipped_xz, "corrupt xz data"},
      {"xz and then text", xz + "garbage\n", "corrupt xz data"},
      {"bzip2 cut in half", bzip2.substr(0, bzip2.size() / 2), "truncated bzip2 data"},
      {"bzip2 damaged", flipped_bzip2, "corrupt bzip2 data"},
      {"bzip2 and then text", bzip2 + "garbage\n", "corrupt bzip2 data"},
      {"zstd of a window too large", zstd_with_large_window(text),
       "zstd data needs a window over 128 MiB to decode"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "data", c.stored);
    std::string message;
    bool decompressed = false;
    read_all(dir / "data", 1 << 16, message, decompressed);
    EXPECT_EQ(message, std::string("Error reading file shown: ") + c.why) << c.name;
  }
  // A member that sets a reserved flag bit (0x20 to 0x80) is refused as
  // gzip refuses it, the first or a later one, however the reads cut it.
  for (const int bit : {0x20, 0x40, 0x80}) {
    // Byte 3 of a gzip header holds the flags. The other bytes stay valid, so the added bit alone
    // has to cause the refusal.
    std::string reserved = gzip;
    reserved[3] = static_cast<char>(reserved[3] | bit);
    // In the second text a good member comes first, so the flags must be checked for each member
    // and not just at the start of the file.
    for (const std::string& stored : {reserved, gzip + reserved}) {
      for (const std::size_t chunk :
           {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
        SCOPED_TRACE(testing::Message() << bit << " " << stored.size() << " " << chunk);
        write_file(dir / "data", stored);
        std::string message;
        bool decompressed = false;
        read_all(dir / "data", chunk, message, decompressed);
        EXPECT_EQ(message, "Error reading file shown: corrupt gzip data");
      }
    }
  }
}

TEST(Decompress, RefusesStreamsThatNeedMoreMemoryThanItMayUse) {
  const std::string text = lines(2000);
  struct Case {
    const char* name = "";
    std::string stored = {};
    std::uint64_t limit = 0;
    const char* why = "";
  };
  // The messages ask for slightly more than the dictionary itself: 1537 MiB for one of 1536, and
  // 65 for one of 64. For zstd the limit is lowered to a power of two, as the window is set by its
  // logarithm: 40 MiB allow 32.
  const std::vector<Case> cases = {
      {.name = "xz asking for 1.5 GiB",
       .stored = test_support::xz_asking_for_dictionary(text, 37),
       .limit = std::uint64_t{64} << 20,
       .why =
           "xz data needs 1537 MiB of memory to decode, over the 64 MiB the job may use"},
      {.name = "xz asking for 64 MiB under 63 MiB",
       .stored = test_support::xz_asking_for_dictionary(text, 28),
       .limit = std::uint64_t{63} << 20,
       .why =
           "xz data needs 65 MiB of memory to decode, over the 63 MiB the job may use"},
      {.name = "zstd of a 256 MiB window under 40 MiB",
       .stored = zstd_with_large_window(text),
       .limit = std::uint64_t{40} << 20,
       .why = "zstd data needs a window over 32 MiB to decode"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "data", c.stored);
    std::string message;
    bool decompressed = false;
    read_all(dir / "data", 1 << 16, message, decompressed, c.limit);
    EXPECT_EQ(message, std::string("Error reading file shown: ") + c.why);
  }
  // Within the limit the same dictionary is no obstacle.
  write_file(dir / "data", test_support::xz_asking_for_dictionary(text, 28));
  std::string message;
  bool decompressed = false;
  // 80 MiB cover the 65 that this dictionary was said to need, so the stream refused under 63 MiB
  // now decodes completely.
  EXPECT_TRUE(read_all(dir / "data", 1 << 16, message, decompressed,
                       std::uint64_t{80} << 20) == text);
  EXPECT_EQ(message, "");
}

// The reader's rules hold on the decompressed bytes: a line longer than the
// read buffer, line indices, and a damaged file appending nothing.
TEST(Decompress, TheReaderReadsCompressedFilesAsTheirPlainBytes) {
  // One overlong comment, forty readings and a last line that the reader must refuse. The first
  // and the last line are far longer than the 64 given to JobReading below, so they have to be
  // pieced together from several reads.
  std::string text = "# ";
  text.append(5000, 'x').append("\n").append(lines(40));
  text.append("T1MBH 1 C OK 01.01.2025 ").append(3000, '9').append("\n");
  TempDir dir;
  write_file(dir / "plain.txt", text);
  write_file(dir / "data.txt.gz", gzip_of(text));
  write_file(dir / "data.txt.zst", zstd_of(text));
  // Each call has its own store and reader state, so nothing carries over from one file to the
  // next, and two results can be compared directly.
  const auto read = [](const std::string& path, bool decompress, std::string& message) {
    zrk_tm_temp::ReadingStore store(
        zrk_tm_temp::StoreLimits{.memory_budget = UINT64_MAX});
    zrk_tm_temp::JobReading input(64);  // lines far longer than the buffer
    input.settings.decompress = decompress;
    message = zrk_tm_temp::read_data("data", path, store, input).message();
    // The store is finished even when the read failed, because the readings it holds are counted
    // in that case as well.
    EXPECT_TRUE(store.finish().ok());
    // The texts are copied into strings of their own, since the loop fills the same `r` again for
    // each reading.
    std::vector<std::string> readings;
    // The readings are collected sensor by sensor, so the result is not in the order of the file's
    // lines. Both sides of the comparisons below are built this way.
    for (std::size_t i = 0; i < zrk_tm_temp::kSensorCount; ++i) {
      zrk_tm_temp::StoreReadings series(store, i);
      zrk_tm_temp::PrintedReading r;
      while (series.next(r)) readings.emplace_back(r.timestamp.text);
    }
    return readings;
  };
  std::string want_message;
  // The uncompressed file sets the standard: its readings and its message are what the compressed
  // copies must give.
  const auto want = read(dir / "plain.txt", false, want_message);
  // 41 is the number of lines ahead of the bad one, the comment and the forty readings.
  EXPECT_NE(want_message.find("(string: 41)"), std::string::npos) << want_message;
  // A bad line does not cost the good ones: all forty readings are in the store despite the error.
  // A file that cannot be read to its end, as further below, leaves none.
  EXPECT_EQ(want.size(), 40u);
  for (const char* name : {"data.txt.gz", "data.txt.zst"}) {
    std::string message;
    EXPECT_EQ(read(dir / name, true, message), want) << name;
    EXPECT_EQ(message, want_message) << name;
  }
  // Cut short, the file appends nothing, and its error wins over the bad
  // line it holds.
  write_file(dir / "cut.txt.gz", gzip_of(text).substr(0, 200));
  std::string message;
  EXPECT_TRUE(read(dir / "cut.txt.gz", true, message).empty());
  EXPECT_EQ(message, "Error reading file data: truncated gzip data");
  // Without decompression a compressed file is read as it is.
  EXPECT_TRUE(read(dir / "data.txt.gz", false, message).empty());
  // The second byte of every gzip file, 0x8B, cannot follow 0x1F in UTF-8, so the stored bytes can
  // never pass as text.
  EXPECT_EQ(message, "Error reading file data: stream did not contain valid UTF-8");
}

}  // namespace
