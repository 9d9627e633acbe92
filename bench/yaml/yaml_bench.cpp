// Throughput of the YAML codec on a ~50 MB stream of spec-object-like documents.
#include <benchmark/benchmark.h>

#include "bench/yaml/spec_stream.h"
#include "lib/yaml/yaml.h"

namespace {

constexpr size_t kStreamBytes = 50u << 20;

const std::string& stream() {
  // Built on the first call and then shared, so both benchmarks work on the same text; they call
  // this before their timed loops, which keeps the generation out of the measurement.
  static const std::string text = vorlane::bench::SpecStream(kStreamBytes);
  return text;
}

void BM_ParseAll(benchmark::State& state) {
  const std::string& text = stream();
  for (auto _ : state) {
    auto docs = vorlane::yaml::ParseAll(text);
    if (!docs) state.SkipWithError(docs.error().message.c_str());
    benchmark::DoNotOptimize(docs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Emit(benchmark::State& state) {
  // Parsed once, ahead of the loop, so the time covers emitting alone.
  static const auto docs = *vorlane::yaml::ParseAll(stream());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    for (const auto& doc : docs) {
      vorlane::yaml::EmitTo(out, doc);
      out += "---\n";
    }
    // Counts what was written, not the length of the parsed text, since the rate reported is that
    // of the output.
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_ParseAll)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Emit)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
