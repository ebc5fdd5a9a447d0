// The floor of a conversion: the least any converter of a data file does.
// It reads the file in 1 MiB reads, checks that it is UTF-8, counts its
// line feeds and sensor names, and writes files of the sizes the converter
// wrote from one reused 1 MiB buffer; nothing is parsed or sorted. The
// benchmark times the converter against it.
//
//   floor FILE SIZE...   writes floor_1.csv ... of each SIZE in bytes
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// UTF-8 checked a byte at a time outside ASCII, across reads: `pending` is
// how many continuation bytes the sequence begun still needs. Line feeds
// are counted on the way, sixteen bytes at a time while they are ASCII.
struct Utf8Check {
  static std::uint64_t sum(__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }

  int pending = 0;
  bool valid = true;
  std::uint64_t line_feeds = 0;

  void feed(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      if (pending == 0) {
        // Line feeds gather in byte lanes, summed before one can pass 255.
        __m128i lanes = _mm_setzero_si128();
        int steps = 0;
        for (; i + 16 <= n; i += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
          if (_mm_movemask_epi8(v) != 0) break;
          lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
          if (++steps == 255) {
            line_feeds += sum(lanes);
            lanes = _mm_setzero_si128();
            steps = 0;
          }
        }
        line_feeds += sum(lanes);
        if (i == n) return;
      }
      const unsigned char c = p[i++];
      line_feeds += c == '\n';
      if (pending > 0) {
        if ((c & 0xc0) != 0x80) valid = false;
        --pending;
      } else if (c >= 0x80) {
        if (c >= 0xc2 && c <= 0xdf) {
          pending = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
          pending = 2;
        } else if (c >= 0xf0 && c <= 0xf4) {
          pending = 3;
        } else {
          valid = false;
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor FILE SIZE...\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(kChunk + 32);
  Utf8Check utf8;
  std::uint64_t names = 0;
  std::size_t kept = 0;  // the last bytes of the read before, for a name across reads
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + kept, kChunk);
    if (n < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (n == 0) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data() + kept);
    const auto size = static_cast<std::size_t>(n);
    utf8.feed(bytes, size);
    const char* const begin = buffer.data();
    const std::size_t length = kept + size;
    // A 'T' with an 'H' four bytes on, sixteen places a step; only those
    // are compared with a name.
    std::size_t at = 0;
    for (; at + 16 + 4 <= length; at += 16) {
      const __m128i t =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at)),
                         _mm_set1_epi8('T'));
      const __m128i h = _mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at + 4)),
          _mm_set1_epi8('H'));
      for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(t, h)));
           found != 0; found &= found - 1) {
        const char* const name = begin + at + __builtin_ctz(found);
        names += name[1] >= '1' && name[1] <= '4' && name[2] == 'M' && name[3] == 'B';
      }
    }
    // What the last step could not hold a whole name of starts the next read.
    kept = length - at;
    std::memmove(buffer.data(), begin + at, kept);
  }
  ::close(fd);
  if (!utf8.valid || utf8.pending != 0) {
    std::fprintf(stderr, "%s: not UTF-8\n", argv[1]);
    return 1;
  }
  std::vector<char> out(kChunk, 'x');
  for (int i = 2; i < argc; ++i) {
    const std::string name = "floor_" + std::to_string(i - 1) + ".csv";
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
      std::perror(name.c_str());
      return 1;
    }
    for (std::uint64_t left = std::strtoull(argv[i], nullptr, 10); left > 0;) {
      const std::size_t piece = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
      const ssize_t written = ::write(file, out.data(), piece);
      if (written <= 0) {
        std::perror(name.c_str());
        return 1;
      }
      left -= static_cast<std::uint64_t>(written);
    }
    ::close(file);
  }
  std::printf("%llu line feeds, %llu sensor names\n",
              static_cast<unsigned long long>(utf8.line_feeds),
              static_cast<unsigned long long>(names));
  return 0;
}
