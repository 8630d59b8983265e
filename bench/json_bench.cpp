// Replies are built in one pass; escaping a long path-heavy message stays far below a millisecond.
#include <benchmark/benchmark.h>

#include "json/json.h"

static void BM_JsonEscapeMessage(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "C:\\Games\\Splinter Cell \"Chaos Theory\"\\System\t";
  for (auto _ : state) benchmark::DoNotOptimize(bs::json_escape(text));
}
BENCHMARK(BM_JsonEscapeMessage);
