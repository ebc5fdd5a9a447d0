// Micro-benchmarks of the converter's hot pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "read/scan/scan.hpp"
#include "read/usual_line.hpp"
#include "store/series_order.hpp"
#include "text/datetime.hpp"
#include "text/temperature_format.hpp"
#include "text/temperature_literal.hpp"
#include "text/text_scan.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Repeats a group of four lines, one of them a sensor line, until the text has at least `bytes`
// bytes; the last group is kept whole. The fixed seed gives every benchmark the same text. A group
// is 168 bytes, so 1 << 24 bytes take 99,865 groups, and as many sensor lines.
std::string telemetry(std::size_t bytes) {
  std::string text;
  std::mt19937 random(7);
  while (text.size() < bytes) {
    text += "U28V 28.12 V OK 01.01.2025 00:00:00.000\n";
    text += "STATUS 0x1F03 - NOMINAL 01.01.2025 00:00:03.375\n";
    text += "TCPU 41.7 C OK 01.01.2025 00:00:02.250\n";
    text += "T" + std::to_string(1 + random() % 4) +
            "MBH 21.53 C OK 01.01.2025 00:00:01.125\n";
  }
  return text;
}

// The text is built before the loop, so only the validation is timed. It is pure ASCII, so
// multi-byte sequences play no part in the figure.
void Utf8Validation(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  for (auto _ : state) benchmark::DoNotOptimize(zrk_tm_temp::is_valid_utf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Utf8Validation);

// The form of the scans that the benchmark's argument names, labelled; null,
// and the benchmark skipped, when the processor lacks it.
const zrk_tm_temp::ScanForm* scan_form(benchmark::State& state) {
  // The argument is used as an index without a check, so a benchmark that calls this must be
  // registered with a range that stays within scan_forms().
  const auto& form = zrk_tm_temp::scan_forms()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(form.name);
  if (form.supported) return &form;
  // The caller still has to return on null, before it uses the form.
  state.SkipWithError("not supported by this processor");
  return nullptr;
}

void FindSensorNames(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  const zrk_tm_temp::ScanForm* const scan = scan_form(state);
  if (scan == nullptr) return;
  const zrk_tm_temp::ScanForm& form = *scan;
  for (auto _ : state) {
    std::size_t hits = 0;
    const char* end = text.data() + text.size();
    // A search that finds nothing returns `end`, which stops the loop. Stepping one byte past a
    // hit keeps the next search from finding the same name again.
    for (const char* p = text.data(); (p = form.find_sensor_name(p, end)) != end; ++p) {
      ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// DenseRange includes both bounds, hence the - 1: four forms would give the arguments 0 to 3. The
// registration is initialised before main, so scan_forms() must already work at that point.
BENCHMARK(FindSensorNames)
    ->DenseRange(0, static_cast<int>(zrk_tm_temp::scan_forms().size()) - 1);

// Both the returned value and the count passed by reference are kept alive, so that the compiler
// cannot drop the work behind either. The count starts afresh in each pass.
void AsciiLineFeeds(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  const zrk_tm_temp::ScanForm* const scan = scan_form(state);
  if (scan == nullptr) return;
  const zrk_tm_temp::ScanForm& form = *scan;
  for (auto _ : state) {
    std::size_t lines = 0;
    benchmark::DoNotOptimize(
        form.ascii_line_feeds(text.data(), text.data() + text.size(), lines));
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(AsciiLineFeeds)
    ->DenseRange(0, static_cast<int>(zrk_tm_temp::scan_forms().size()) - 1);

// Counts line feeds with std::string::find over the same text, a measure to hold the scan forms
// against.
void FindLineEnds(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  for (auto _ : state) {
    std::size_t lines = 0;
    // After a line feed in the last byte, the search starts at text.size(), which find allows and
    // answers with npos.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(FindLineEnds);

// Sensor lines as the generator writes them, each followed by the padding
// the read buffer has.
std::vector<std::string> sensor_lines() {
  std::vector<std::string> lines;
  std::mt19937 random(11);
  const char* temperatures[] = {"22.22", "19.85", "-3.4e0", "36.92",
                                "21.5",  "-0.75", "24.125", "18"};
  for (int i = 0; i < 4096; ++i) {
    char line[128];
    const int n = std::snprintf(
        line, sizeof line, "T%dMBH %s C OK%s01.01.2025 %02d:%02d:%02d.%03d", 1 + i % 4,
        temperatures[random() % 8], random() % 4 == 0 ? "\t" : " ", i / 3600 % 24,
        i / 60 % 60, i % 60, static_cast<int>(random() % 1000));
    std::string padded(line, static_cast<std::size_t>(n));
    // The padding counts in the string's size, so users of these lines must subtract kSplitPadding
    // to get the length of the line itself.
    padded.resize(padded.size() + zrk_tm_temp::kSplitPadding, ' ');
    lines.push_back(std::move(padded));
  }
  return lines;
}

// Cycles through the 4096 lines, so that the splitter meets changing widths and separators rather
// than one line over and over.
void SplitSensorLine(benchmark::State& state) {
  const std::vector<std::string> lines = sensor_lines();
  zrk_tm_temp::LineFields fields;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(zrk_tm_temp::split_fields_padded(
        std::string_view(line).substr(0, line.size() - zrk_tm_temp::kSplitPadding),
        fields));
  }
}
BENCHMARK(SplitSensorLine);

// The bounds of fields 2, 5 and 6 of a usual line, in each form.
void UsualFields(benchmark::State& state) {
  const std::vector<std::string> lines = sensor_lines();
  const zrk_tm_temp::ScanForm* const scan = scan_form(state);
  if (scan == nullptr) return;
  const zrk_tm_temp::ScanForm& form = *scan;
  zrk_tm_temp::UsualFields fields;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    // The length leaves out the padding, which stays in memory behind the line.
    benchmark::DoNotOptimize(
        form.usual_fields(line.data(), line.size() - zrk_tm_temp::kSplitPadding, fields));
  }
}
BENCHMARK(UsualFields)
    ->DenseRange(0, static_cast<int>(zrk_tm_temp::scan_forms().size()) - 1);

// A whole usual line read into its reading, the memo carried from line to
// line as the examiner carries it.
void UsualSensorLine(benchmark::State& state) {
  const std::vector<std::string> lines = sensor_lines();
  zrk_tm_temp::UsualLineMemo memo;
  zrk_tm_temp::UsualFields fields;
  zrk_tm_temp::UsualReading reading;
  // The function is fetched once, outside the loop, so choosing the form is not part of the time.
  // Unlike the benchmarks that take an argument, this one runs a single form.
  const auto read = zrk_tm_temp::widest_scan_form().read_usual_line;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(read(line.data(), line.size() - zrk_tm_temp::kSplitPadding,
                                  memo, fields, reading));
  }
}
BENCHMARK(UsualSensorLine);

// The usual lines of a stretch read in batches, as the examiner reads
// them, in each form: the readings a second.
void UsualLinesInBatches(benchmark::State& state) {
  // The padding is added after the telemetry, and `end` below is set back by the same amount, so
  // the padding is readable but is not part of the text to scan.
  const std::string text =
      telemetry(1 << 24) + std::string(zrk_tm_temp::kSplitPadding, ' ');
  const zrk_tm_temp::ScanForm* const scan = scan_form(state);
  if (scan == nullptr) return;
  const zrk_tm_temp::ScanForm& form = *scan;
  const char* const begin = text.data();
  const char* const end = begin + text.size() - zrk_tm_temp::kSplitPadding;
  std::int64_t readings = 0;
  for (auto _ : state) {
    // A new memo and store for each pass make the passes alike: no readings pile up from one to
    // the next. Setting them up is therefore part of the time.
    zrk_tm_temp::UsualLineMemo memo;
    zrk_tm_temp::ReadingStore store(
        zrk_tm_temp::StoreLimits{.memory_budget = std::uint64_t{1} << 30});
    // The first batch needs the start of a line and the first sensor name at or after it. Later
    // batches go on from the line_begin and hit that the one before returned.
    zrk_tm_temp::UsualLines read{begin, form.find_sensor_name(begin, end), {}};
    do {
      // The tails are open only while a batch writes through them. They are closed before
      // append_coded and size use the store.
      zrk_tm_temp::RunTails tails = store.open_tails();
      read = form.read_usual_lines(read.line_begin, read.hit, end, memo, tails,
                                   zrk_tm_temp::ReadingFilter{});
      store.close_tails(tails);
      // Each set bit of the mask is a sensor's index, and left &= left - 1 clears the lowest:
      // 0b0101 appends the reading for sensor 0, then for sensor 2. A batch that leaves no sensor
      // pending ends the loop.
      for (unsigned left = read.pending.sensors; left != 0; left &= left - 1) {
        const auto sensor = static_cast<std::size_t>(std::countr_zero(left));
        benchmark::DoNotOptimize(store.append_coded(sensor, read.pending.reading));
      }
    } while (read.pending.sensors != 0);
    for (std::size_t i = 0; i < zrk_tm_temp::kSensorCount; ++i)
      readings += static_cast<std::int64_t>(store.size(i));
    benchmark::DoNotOptimize(read);
  }
  // `readings` already adds up all passes, so it is not multiplied by the iterations as the byte
  // counts elsewhere are.
  state.SetItemsProcessed(readings);
}
BENCHMARK(UsualLinesInBatches)
    ->DenseRange(0, static_cast<int>(zrk_tm_temp::scan_forms().size()) - 1);

// A run of a million readings from 100 files in walk order, each file
// nearly in time order: its pieces are found and merged.
void SortRunOfFiles(benchmark::State& state) {
  std::mt19937 random(11);
  std::vector<std::vector<zrk_tm_temp::StoredReading>> files(100);
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::uint32_t i = 0; i < 10'000; ++i) {
      // About one reading in 25 is moved back by 0 to 7. Near the start of a file this can reach
      // into the range of the file before: f = 2, i = 5 and 7 late give 19,998, below 20,000 where
      // file 2 starts.
      const std::int64_t late = random() % 25 == 0 ? random() % 8 : 0;
      files[f].push_back({static_cast<std::int64_t>(f * 10'000 + i) - late, 0, i});
    }
  }
  // Only the order of the files is shuffled; the readings within each stay nearly sorted, so the
  // run is made of long ascending pieces and not of random values.
  std::shuffle(files.begin(), files.end(), random);
  std::vector<zrk_tm_temp::StoredReading> run;
  for (const auto& file : files) run.insert(run.end(), file.begin(), file.end());
  std::vector<zrk_tm_temp::StoredReading> scratch;
  std::vector<zrk_tm_temp::StoredReading> sorted;
  for (auto _ : state) {
    state.PauseTiming();
    // The sort works in place, so each pass needs the unsorted run again; without the copy, later
    // passes would sort sorted input. The timer is paused so that the copy is not counted.
    sorted = run;
    state.ResumeTiming();
    zrk_tm_temp::sort_run(sorted, zrk_tm_temp::ReadingOrder::by_second, nullptr, scratch);
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(run.size()));
}
BENCHMARK(SortRunOfFiles);

// What each reading costs: its fields, date, temperature and temperature
// text, on lines like the generator's, in random order.
void PerReading(benchmark::State& state) {
  // The steps run on one line after another, so the figure includes what they cost together, which
  // the benchmarks of single steps do not show.
  const std::vector<std::string> lines = sensor_lines();
  zrk_tm_temp::LineFields fields;
  zrk_tm_temp::DateMemo memo;
  char text[zrk_tm_temp::kMaxTemperatureText];
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    zrk_tm_temp::split_fields_padded(
        std::string_view(line).substr(0, line.size() - zrk_tm_temp::kSplitPadding),
        fields);
    // As the reader does: the usual forms first, the full parsers after.
    std::int64_t timestamp = 0;
    float temp = 0;
    // Fields count from 0: "T1MBH 22.22 C OK 01.01.2025 00:00:00.125" has its temperature in 1,
    // its date in 4 and its time in 5. The memo lives outside the loop and carries over between
    // lines, which all have the same date.
    if (!zrk_tm_temp::parse_usual_date_and_time(fields[4], fields[5], timestamp, memo)) {
      auto status = zrk_tm_temp::parse_date_and_time(fields[4], fields[5], timestamp);
      benchmark::DoNotOptimize(status);
    }
    // A text that the quick form turns down costs both attempts, and both are timed.
    if (!zrk_tm_temp::usual_temperature(fields[1].data(), fields[1].size(), temp)) {
      auto status = zrk_tm_temp::parse_temperature(fields[1], temp);
      benchmark::DoNotOptimize(status);
    }
    benchmark::DoNotOptimize(timestamp);
    // Worked out every time: the CSV writer's cache of texts is left out.
    benchmark::DoNotOptimize(zrk_tm_temp::format_temperature(temp, text));
  }
}
BENCHMARK(PerReading);

// The date stays the same while the times vary in their fraction: three digits, one, or none. The
// memo is shared by all iterations, so the figure is for a run of lines from one day.
void DateAndTimeFields(benchmark::State& state) {
  zrk_tm_temp::DateMemo memo;
  std::int64_t timestamp = 0;
  const char* times[] = {"12:34:56.789", "12:34:57.014", "12:34:58.5", "12:34:59"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zrk_tm_temp::parse_usual_date_and_time(
        "15.03.2024", times[i++ % 4], timestamp, memo));
    benchmark::DoNotOptimize(timestamp);
  }
}
BENCHMARK(DateAndTimeFields);

// Parses date and time as one joined text and without a memo, so each iteration does the full work
// even though the text never changes.
void DatetimeScanner(benchmark::State& state) {
  std::int64_t timestamp = 0;
  for (auto _ : state) {
    auto status = zrk_tm_temp::parse_datetime("15.03.2024 12:34:56.789", timestamp);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(timestamp);
  }
}
BENCHMARK(DatetimeScanner);

// Mixes plain decimals, an integer and exponent forms, one of them negative. The 7 in the index is
// the length of the array and must change with it.
void TemperatureParser(benchmark::State& state) {
  const char* texts[] = {"21.53", "21.5", "21", "2.153e+01", "-3.5e0", "19.87", "35.42"};
  float value = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    auto status = zrk_tm_temp::parse_temperature(texts[i++ % 7], value);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(TemperatureParser);

// The values climb from 20.00 to 21.99 in steps of 0.01 and then repeat: i = 345 gives 21.45. This
// regular order is what the random benchmark below avoids.
void TemperatureText(benchmark::State& state) {
  std::vector<float> values;
  for (int i = 0; i < 1024; ++i)
    values.push_back(20.0f + static_cast<float>(i % 200) / 100.0f);
  char out[zrk_tm_temp::kMaxTemperatureText];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zrk_tm_temp::format_temperature(values[i++ % values.size()], out));
  }
}
BENCHMARK(TemperatureText);

// Temperatures as a sensor reports them: a few fraction digits, in random
// order, so that the formatter's branches cannot be learnt.
void TemperatureTextRandom(benchmark::State& state) {
  std::mt19937 random(3);
  std::vector<float> values;
  for (int i = 0; i < 4096; ++i) {
    char text[32];
    // Gives -10.00 to 49.99 in hundredths: a draw of 3153 becomes 21.53. Eight times in ten it is
    // printed with two fraction digits, otherwise with 0 to 3, so one digit would make it "21.5".
    const double value = -10.0 + static_cast<double>(random() % 6000) / 100.0;
    const int digits =
        static_cast<int>(random() % 10) < 8 ? 2 : static_cast<int>(random() % 4);
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    float parsed = 0;
    (void)zrk_tm_temp::parse_temperature(text, parsed);
    // The value is read back from its printed text, so it is the float that such a text stands for
    // and not a rounded double with more digits.
    values.push_back(parsed);
  }
  char out[zrk_tm_temp::kMaxTemperatureText];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zrk_tm_temp::format_temperature(values[i++ % values.size()], out));
    // Makes the compiler treat memory as read here, so that the characters written to `out` count
    // as used.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TemperatureTextRandom);

// Writes 100,000 rows to /dev/null, so the time goes to making the text and to the calls, not to a
// disk. All rows share one date and time text, and the temperatures cycle through seven values
// from 21.53 to 27.53.
void CsvBuffer(benchmark::State& state) {
  std::vector<zrk_tm_temp::TMtemp> series;
  for (int i = 0; i < 100000; ++i) {
    series.push_back(
        {"01.01.2025", "00:00:01.125", i, 21.53f + static_cast<float>(i % 7)});
  }
  for (auto _ : state) {
    auto status = zrk_tm_temp::save_data_csv(series, "/dev/null", "T1ZRK");
    benchmark::DoNotOptimize(status);
  }
  // Counts rows, so the figure reads as rows a second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(series.size()));
}
BENCHMARK(CsvBuffer);

}  // namespace

// Defines main, which runs the benchmarks registered above, so it has to stand outside the unnamed
// namespace.
BENCHMARK_MAIN();
