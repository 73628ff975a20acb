// Ini-tree parsing and key lookups on a tree of 10,000 keys.
#include <benchmark/benchmark.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kKeysPerGroup = 100;  // 10,000 keys in all

// 100 blocks of 100 keys, the shape of a large settings file.
const std::string& NestedText() {
  static const std::string text = [] {
    std::string t = "; generated\n";
    for (int g = 0; g < kGroups; g++) {
      t += "group" + std::to_string(g) + "\n{\n";
      for (int k = 0; k < kKeysPerGroup; k++)
        t += "  key" + std::to_string(k) + "=" + std::to_string(g * kKeysPerGroup + k) + "\n";
      t += "}\n";
    }
    return t;
  }();
  return text;
}

// 10,000 keys on one level: the longest linear search.
const std::string& FlatText() {
  static const std::string text = [] {
    std::string t;
    for (int k = 0; k < kGroups * kKeysPerGroup; k++)
      t += "key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    return t;
  }();
  return text;
}

std::vector<std::string> NestedPaths() {
  std::vector<std::string> p;
  // A fixed spread over the tree (early, middle and late groups and keys).
  for (int i = 0; i < 997; i++) {
    int n = (i * 7919) % (kGroups * kKeysPerGroup);
    p.push_back("group" + std::to_string(n / kKeysPerGroup) + ".key" + std::to_string(n % kKeysPerGroup));
  }
  return p;
}

void Quiet() {
  static bool done = [] {
    qlog_setmask(0);
    return true;
  }();
  (void)done;
}

void BM_QInfo_Parse(benchmark::State& state) {
  Quiet();
  const std::string& text = NestedText();
  for (auto _ : state) {
    QInfo info("", QInfo::QUIET);
    info.ReadText(text.data(), text.size());
    benchmark::DoNotOptimize(info.GetRoot());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["keys"] = kGroups * kKeysPerGroup;
}
BENCHMARK(BM_QInfo_Parse)->Unit(benchmark::kMillisecond);

void BM_QInfo_LookupNested(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(NestedText().data(), NestedText().size());
  const std::vector<std::string> paths = NestedPaths();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(info.GetInt(paths[i].c_str(), -1));
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QInfo_LookupNested);

void BM_QInfo_LookupFlat(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(FlatText().data(), FlatText().size());
  std::vector<std::string> paths;
  for (int i = 0; i < 997; i++)
    paths.push_back("key" + std::to_string((i * 7919) % (kGroups * kKeysPerGroup)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(info.GetInt(paths[i].c_str(), -1));
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QInfo_LookupFlat);

void BM_QInfo_LookupMissingWithFallback(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(NestedText().data(), NestedText().size());
  QInfo* fb = new QInfo("", QInfo::QUIET);
  fb->ReadText(NestedText().data(), NestedText().size());
  info.SetFallback(fb);
  for (auto _ : state) benchmark::DoNotOptimize(info.GetInt("group99.missing", -1));
}
BENCHMARK(BM_QInfo_LookupMissingWithFallback);

}  // namespace
