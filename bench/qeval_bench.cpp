// Expression evaluation of a setting value.
#include <benchmark/benchmark.h>

#include <tessel/qeval.h>

namespace {

void BM_QEval(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Eval("1024*768+$FF|(3-1)"));
}
BENCHMARK(BM_QEval);

}  // namespace
