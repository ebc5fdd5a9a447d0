// Micro-benchmarks of the converter's hot pieces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zrk_tm_temp.hpp"

namespace {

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

void Utf8Validation(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  for (auto _ : state) benchmark::DoNotOptimize(zrk_tm_temp::is_valid_utf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Utf8Validation);

void FindSensorNames(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  for (auto _ : state) {
    std::size_t hits = 0;
    std::size_t lines = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data();
         (p = zrk_tm_temp::find_sensor_suffix(p, end, lines)) != end; ++p) {
      ++hits;
    }
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(FindSensorNames);

void FindLineEnds(benchmark::State& state) {
  const std::string text = telemetry(1 << 24);
  for (auto _ : state) {
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(FindLineEnds);

void SplitFields(benchmark::State& state) {
  const std::string line = "T1MBH 21.53 C OK 01.01.2025 00:00:01.125";
  zrk_tm_temp::LineFields fields;
  for (auto _ : state) benchmark::DoNotOptimize(zrk_tm_temp::split_fields(line, fields));
}
BENCHMARK(SplitFields);

void DatetimeScanner(benchmark::State& state) {
  std::int64_t timestamp = 0;
  for (auto _ : state) {
    auto status = zrk_tm_temp::parse_datetime("15.03.2024 12:34:56.789", timestamp);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(timestamp);
  }
}
BENCHMARK(DatetimeScanner);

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

void TemperatureText(benchmark::State& state) {
  std::vector<float> values;
  for (int i = 0; i < 1024; ++i)
    values.push_back(20.0f + static_cast<float>(i % 200) / 100.0f);
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    zrk_tm_temp::append_temperature_text(values[i++ % values.size()], out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(TemperatureText);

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
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(series.size()));
}
BENCHMARK(CsvBuffer);

}  // namespace

BENCHMARK_MAIN();
