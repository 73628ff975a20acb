// The benchmark program's main: Google Benchmark's own, except that a
// benchmark that ends with an error (a comparison whose two sides disagree,
// a fixture that did not load) fails the run, and so does a filter that
// matches no benchmark. With VT_BENCH_QUICK set in the environment (the
// CTest run of every benchmark, label bench) each benchmark runs one short
// pass: enough to prove it still works and its checks still hold; its
// figures then mean nothing.
#include "quickrun.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Google Benchmark up to 1.7 marks a failed run with error_occurred, later
// versions with skipped (2: skipped with an error).
template <class R>
auto Failed(const R& r, int) -> decltype(bool(r.error_occurred)) {
  return r.error_occurred;
}
template <class R>
bool Failed(const R& r, long) {
  return static_cast<int>(r.skipped) == 2;
}

class CheckingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CheckingReporter(OutputOptions o) : ConsoleReporter(o) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (Failed(r, 0)) failed++;
    ConsoleReporter::ReportRuns(runs);
  }
  int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=" + std::to_string(quickrun::kSeconds);
  if (quickrun::On()) args.insert(args.begin() + 1, minTime.data());
  bool console = true;
  for (char* a : args)
    if (std::strncmp(a, "--benchmark_format=", 19) == 0 && std::strcmp(a + 19, "console") != 0)
      console = false;
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  if (!console) {
    // Another output format: Google Benchmark's own reporter, unchecked.
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran ? 0 : 2;
  }
  CheckingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failed) return 1;
  return ran ? 0 : 2;
}
