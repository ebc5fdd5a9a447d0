// Generates realistic raw ZRK telemetry for the benchmarks: frames of about
// 16 lines in which the four temperature sensors report among other
// channels, rising in time with some readings late. Deterministic for a seed.
//
//   gen_data --size 1G [--seed N] [--sensor-share 0.25] [--crlf] OUTPUT_FILE
//   gen_data --size 1G --dense [...] OUTPUT_FILE    every line names all four
//   gen_data --size 1G --tree 500 [...] OUTPUT_DIRECTORY
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
  std::uint64_t size = 100u << 20;
  std::uint64_t seed = 1;
  // Share of lines that carry a sensor reading, above 0 and at most 1. Dense mode does not use it.
  double sensor_share = 0.25;
  bool crlf = false;
  bool dense = false;
  int tree_files = 0;
  std::string output;
};

// Takes a byte count with an optional K, M or G in powers of 1024: "2K" loses its suffix and gives
// 2 * 1024 = 2048. The empty case is tested first because back() on an empty view is undefined;
// text without digits gives 0.
std::uint64_t parse_size(std::string_view text) {
  std::uint64_t multiplier = 1;
  switch (text.empty() ? '\0' : text.back()) {
    case 'K':
      multiplier = 1ull << 10;
      break;
    case 'M':
      multiplier = 1ull << 20;
      break;
    case 'G':
      multiplier = 1ull << 30;
      break;
    default:
      break;
  }
  if (multiplier != 1) text.remove_suffix(1);
  return std::strtoull(std::string(text).c_str(), nullptr, 10) * multiplier;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: gen_data --size N[K|M|G] [--seed N] [--sensor-share F] [--crlf] "
               "[--dense] [--tree FILES] OUTPUT\n");
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances the loop's own i, so the value is consumed here and not read again as an option. A
    // missing value ends the program through usage().
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--size") {
      o.size = parse_size(value());
    } else if (arg == "--seed") {
      o.seed = std::strtoull(std::string(value()).c_str(), nullptr, 10);
    } else if (arg == "--sensor-share") {
      o.sensor_share = std::strtod(std::string(value()).c_str(), nullptr);
    } else if (arg == "--crlf") {
      o.crlf = true;
    } else if (arg == "--dense") {
      o.dense = true;
    } else if (arg == "--tree") {
      o.tree_files = std::atoi(std::string(value()).c_str());
    } else if (!arg.empty() && arg[0] != '-' && o.output.empty()) {
      o.output = arg;
    } else {
      usage();
    }
  }
  // The constructor of Generator divides by sensor_share, so zero has to be stopped here.
  if (o.output.empty() || o.sensor_share <= 0 || o.sensor_share > 1) usage();
  return o;
}

class Generator {
 public:
  explicit Generator(const Options& o) : options_(o), random_(o.seed) {
    // A frame has four sensor lines, so a share s needs 4 / s lines in total, four of them
    // sensors: 0.25 gives 16 - 4 = 12 others, and 1 gives none. Rounding makes the share
    // approximate for other values.
    const double others = 4.0 / o.sensor_share - 4.0;
    other_lines_per_frame_ = others < 0 ? 0 : static_cast<int>(std::lround(others));
  }

  // Appends whole frames to `out` until it holds at least `bytes`.
  void fill(std::string& out, std::uint64_t bytes) {
    while (out.size() < bytes) frame(out);
  }

 private:
  // Taken in order from the start of each frame, so the default of 12 other lines reaches only as
  // far as "FLAGS". "#" and the empty name stand for a comment line and a blank line. None of the
  // names is a sensor's.
  static constexpr std::string_view kOthers[] = {
      "U28V", "I28V",  "P_TANK", "TCPU",  "TBOARD", "HEATER1", "STATUS", "COUNTER",
      "#",    "EVENT", "",       "FLAGS", "U5V",    "I5V",     "U12V",   "TMBHX"};

  // Gives 0 to n - 1; n must be positive. The standard fixes the engine's output but not that of
  // its distributions, so the plain remainder keeps the numbers the same across libraries. An
  // added or removed call shifts every later draw for a seed.
  int uniform(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // Needs millis of zero or more, since negative remainders would print as negative fields.
  // 90061125 is 90061 seconds and 125 ms, which gives "02.01.2025 01:01:01.125". The day returns
  // to 01 after 28 days.
  std::string date_time(std::int64_t millis) {
    // Days from 2025-01-01 kept within one month so the date stays simple.
    const std::int64_t seconds = millis / 1000;
    const int day = 1 + static_cast<int>((seconds / 86400) % 28);
    const int hour = static_cast<int>((seconds / 3600) % 24);
    const int minute = static_cast<int>((seconds / 60) % 60);
    const int second = static_cast<int>(seconds % 60);
    char text[40];
    std::snprintf(text, sizeof text, "%02d.01.2025 %02d:%02d:%02d.%03d", day, hour,
                  minute, second, static_cast<int>(millis % 1000));
    return text;
  }

  // Out of 100 draws, 90 values give one space, 5 a tab and 5 two spaces, so field splitting meets
  // each kind of separator.
  std::string_view blank() {
    const int r = uniform(100);
    return r < 90 ? " " : r < 95 ? "\t" : "  ";
  }

  // Adds 0.00 to 1.99 to the sensor's base, then picks a notation by weight: 85, 7, 4, 3 and 1 in
  // 100. In that order 21.37 would read "21.37", "21.4", "21", "2.137e+01" and "21.4e0". The
  // sensor index runs from 0 to 3.
  std::string temperature(int sensor) {
    const double base[] = {21.0, 19.5, -3.5, 35.0};
    const double value = base[sensor] + uniform(200) / 100.0;
    char text[32];
    const int form = uniform(100);
    if (form < 85) {
      std::snprintf(text, sizeof text, "%.2f", value);
    } else if (form < 92) {
      std::snprintf(text, sizeof text, "%.1f", value);
    } else if (form < 96) {
      std::snprintf(text, sizeof text, "%.0f", value);
    } else if (form < 99) {
      std::snprintf(text, sizeof text, "%.3e", value);
    } else {
      std::snprintf(text, sizeof text, "%.1fe0", value);
    }
    return text;
  }

  void line_end(std::string& out) { out += options_.crlf ? "\r\n" : "\n"; }

  void fields(std::string& out, std::string_view name, std::string_view value,
              std::string_view unit, std::string_view flag, const std::string& when) {
    out += name;
    out += blank();
    out += value;
    out += blank();
    out += unit;
    out += blank();
    out += flag;
    out += blank();
    out += when;
    line_end(out);
  }

  // Four readings a line, four lines a second.
  void dense_line(std::string& out) {
    clock_ += 250;
    // One temperature is drawn for the line, so the four sensors named in it share the value.
    fields(out, "T1MBH_T2MBH_T3MBH_T4MBH", temperature(uniform(4)), "C", "OK",
           date_time(clock_));
  }

  void frame(std::string& out) {
    if (options_.dense) return dense_line(out);
    // Frames are 1000 to 1004 ms apart, so the millisecond part drifts instead of repeating.
    clock_ += 1000 + uniform(5);
    const std::string now = date_time(clock_);
    for (int i = 0; i < other_lines_per_frame_; ++i) {
      const std::string_view name =
          kOthers[static_cast<std::size_t>(i) % std::size(kOthers)];
      if (name.empty()) {
        line_end(out);
      } else if (name == "#") {
        out += "# frame ";
        out += std::to_string(clock_ / 1000);
        out += " checksum ok";
        line_end(out);
      } else if (name == "STATUS" || name == "FLAGS") {
        fields(out, name, "0x1F03", "-", "NOMINAL", now);
      } else if (name == "EVENT") {
        fields(out, name, "heater-on", "-", "INFO", now);
      } else {
        char value[24];
        std::snprintf(value, sizeof value, "%.3f", 1.0 + uniform(40000) / 1000.0);
        fields(out, name, value, "V", "OK", now);
      }
    }
    for (int sensor = 0; sensor < 4; ++sensor) {
      // About 5% of readings arrive a few seconds late.
      const std::int64_t when = uniform(100) < 5
                                    ? clock_ - std::int64_t{1000} * (1 + uniform(5))
                                    : clock_ + 125;
      const char name[] = {'T', static_cast<char>('1' + sensor), 'M', 'B', 'H', '\0'};
      // Early in a run the clock is below the largest delay of five seconds, so a late reading
      // could fall before zero; it is held at 0, which date_time needs.
      fields(out, name, temperature(sensor), "C", "OK", date_time(when < 0 ? 0 : when));
    }
  }

  Options options_;
  std::mt19937_64 random_;
  int other_lines_per_frame_ = 12;
  // Kept between calls of fill, so each chunk or file carries on in time where the one before it
  // ended.
  std::int64_t clock_ = 0;
};

// The tests run left to right, so nothing is written to a null file. fclose is checked too,
// because buffered bytes may reach the disk only then and fail there.
void write_file(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr ||
      std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "gen_data: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void write_single(const Options& o) {
  Generator generator(o);
  std::FILE* file = std::fopen(o.output.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "gen_data: cannot write %s\n", o.output.c_str());
    std::exit(1);
  }
  std::string chunk;
  std::uint64_t written = 0;
  while (written < o.size) {
    chunk.clear();
    // Works in pieces of about 8 MiB to bound memory. A piece may overrun by part of a frame, but
    // its real size is counted, so the whole file exceeds the requested size by less than one
    // frame.
    generator.fill(chunk, std::min<std::uint64_t>(o.size - written, 8u << 20));
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    written += chunk.size();
  }
  std::fclose(file);
}

// Spreads the data over files at depths 0 to 3, plus some that must not match.
void write_tree(const Options& o) {
  namespace fs = std::filesystem;
  Generator generator(o);
  // tree_files must be above zero, which main checks before calling. A size smaller than the
  // number of files gives 0 here and empty files.
  const std::uint64_t per_file = o.size / static_cast<std::uint64_t>(o.tree_files);
  for (int i = 0; i < o.tree_files; ++i) {
    fs::path dir = fs::path(o.output) / "sd";
    // File 6 has depth 6 % 4 = 2 and starts from 6 / 4 = 1, so it goes to sd/d1/d2.
    for (int depth = 0; depth < i % 4; ++depth)
      dir /= "d" + std::to_string((i / 4 + depth) % 7);
    fs::create_directories(dir);
    char name[64];
    std::snprintf(name, sizeof name, "ZRK_%02d0125_A-%03d.txt", 1 + i % 28, i % 1000);
    std::string content;
    generator.fill(content, per_file);
    fs::path path = dir / name;
    // Day and number repeat together after 7000 files, the least common multiple of 28 and 1000,
    // and the directory repeats with them. The prefix keeps the earlier file from being
    // overwritten.
    if (fs::exists(path)) path = dir / ("x" + std::string(name));
    write_file(path.string(), content);
  }
  const fs::path top = fs::path(o.output) / "sd";
  // The directory exists by now because file 0 goes straight into sd. The generator's temperatures
  // stay below 37, so a 99 in a result shows that one of these files was read.
  write_file((top / "notes.txt").string(), "T1MBH 99 C OK 01.01.2025 00:00:00\n");
  write_file((top / "ZRK_010125_B-000.txt").string(),
             "T1MBH 99 C OK 01.01.2025 00:00:00\n");
  write_file((top / "ZRK_data_T1ZRK.csv").string(), "timestamp;T1ZRK");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (options.tree_files > 0) {
    write_tree(options);
  } else {
    write_single(options);
  }
  return 0;
}
