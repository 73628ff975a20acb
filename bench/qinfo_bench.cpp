// Ini-tree parsing and key lookups on a tree of 10,000 keys; side by side
// (sidebyside.h) with inih, read into a hash map of "group.key" names and
// through its INIReader class, on the same keys and values in inih's form.
#include <benchmark/benchmark.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "sidebyside.h"

#ifdef VT_PEER_INIH
#include <INIReader.h>
#include <ini.h>
#endif

namespace {

// The two sizes fix the number ranges used below: key k of group g has the value g * 100 + k, so
// group57.key23 holds 5723. The lookup paths are derived from the same product, so changing either
// constant moves texts and paths together, but "group57.key23" and "group99.missing" are written
// out by hand and expect at least 58 and exactly 100 groups.
constexpr int kGroups = 100;
constexpr int kKeysPerGroup = 100;  // 10,000 keys in all

// 100 blocks of 100 keys, the shape of a large settings file.
const std::string& NestedText() {
  // Built on the first call and kept, so callers that fetch it before their loop do not time the
  // string building.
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
    // 7919 shares no factor with 10,000, so the 997 numbers are distinct and jump about instead of
    // running in order: i = 1 gives 7919, which is group79.key19, and i = 2 gives 15838 % 10000 =
    // 5838, which is group58.key38. The largest product, 996 * 7919, still fits an int.
    int n = (i * 7919) % (kGroups * kKeysPerGroup);
    p.push_back("group" + std::to_string(n / kKeysPerGroup) + ".key" + std::to_string(n % kKeysPerGroup));
  }
  return p;
}

void Quiet() {
  // The initialiser of a local static runs once, so repeated calls from the benchmarks cost
  // nothing more. Nothing here sets the mask back.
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
    // The tree is made and destroyed inside the loop, so each pass times construction, parsing and
    // tearing down.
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
    // Wrapping with a compare keeps a division out of the timed loop.
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QInfo_LookupNested);

void BM_QInfo_LookupFlat(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(FlatText().data(), FlatText().size());
  // The same spread as NestedPaths, but as bare names on the one level: key0, key7919, key5838 and
  // so on. They are built before the loop so that only the lookup is timed.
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
  // The fallback is filled from the same text, so a key missing from the first tree is missing
  // here too and the lookup ends with the default, -1.
  QInfo* fb = new QInfo("", QInfo::QUIET);
  fb->ReadText(NestedText().data(), NestedText().size());
  info.SetFallback(fb);
  for (auto _ : state) benchmark::DoNotOptimize(info.GetInt("group99.missing", -1));
}
BENCHMARK(BM_QInfo_LookupMissingWithFallback);

}  // namespace

#ifdef VT_PEER_INIH
namespace {

using HashMap = std::unordered_map<std::string, std::string>;

// The nested keys in inih's form: a [groupN] section per block.
const std::string& NestedTextInih() {
  // Same groups, keys, order and values as NestedText; only the block syntax differs. SameKeys
  // relies on the two staying in step.
  static const std::string text = [] {
    std::string t = "; generated\n";
    for (int g = 0; g < kGroups; g++) {
      t += "[group" + std::to_string(g) + "]\n";
      for (int k = 0; k < kKeysPerGroup; k++)
        t += "key" + std::to_string(k) + "=" + std::to_string(g * kKeysPerGroup + k) + "\n";
    }
    return t;
  }();
  return text;
}

int AddToMap(void* user, const char* section, const char* name, const char* value) {
  HashMap& m = *static_cast<HashMap*>(user);
  // Builds the name that the tree uses as a path: section "group3" and name "key7" become
  // "group3.key7". Keys before the first section arrive with an empty section and keep their bare
  // name, which is what lets FlatText go through the same handler.
  std::string key = *section ? std::string(section) + "." + name : std::string(name);
  // If a name came twice, emplace would keep the first value.
  m.emplace(std::move(key), value);
  // inih takes a nonzero return as success; 0 would be reported as an error on that line.
  return 1;
}

HashMap ParseToMap(const std::string& text) {
  HashMap m;
  ini_parse_string(text.c_str(), AddToMap, &m);
  return m;
}

int MapInt(const HashMap& m, const std::string& key, int def) {
  auto it = m.find(key);
  // The map holds text, so the conversion to a number is part of each timed lookup.
  return it == m.end() ? def : int(std::strtol(it->second.c_str(), nullptr, 10));
}

// Every key of the tree with the same value in the map, and no more keys.
bool SameKeys(const QInfoNode* level, const HashMap& m, size_t* keys) {
  for (const QInfoNode* n = level->GetChild(); n; n = n->GetNext()) {
    if (n->IsTree()) {
      // The counter is passed down by pointer, so keys in nested blocks add to the same total.
      if (!SameKeys(n, m, keys)) return false;
    } else if (n->IsKey()) {
      qstring path;
      n->GetPath(path);
      auto it = m.find(path.cstr());
      // A key without a value counts as equal to an empty string.
      if (it == m.end() || it->second != (n->GetValue() ? n->GetValue() : "")) return false;
      ++*keys;
    }
  }
  return true;
}
bool SameKeys(const QInfo& info, const HashMap& m) {
  size_t keys = 0;
  // The walk shows that each key of the tree is in the map; the equal count then rules out extra
  // keys in the map. The walk must come first, since it fills the counter.
  return SameKeys(info.GetRoot(), m, &keys) && keys == m.size();
}

void BM_QInfo_ParseVsInih(benchmark::State& state) {
  Quiet();
  const std::string& ours = NestedText();
  const std::string& theirs = NestedTextInih();
  {
    // The check has its own scope, so its tree is gone before timing starts.
    QInfo info("", QInfo::QUIET);
    info.ReadText(ours.data(), ours.size());
    if (!SameKeys(info, ParseToMap(theirs))) {
      state.SkipWithError("the trees differ");
      return;
    }
  }
  sidebyside::Compare(
      state,
      [&] {
        QInfo info("", QInfo::QUIET);
        info.ReadText(ours.data(), ours.size());
        benchmark::DoNotOptimize(info.GetRoot());
      },
      [&] {
        // The map is also destroyed inside the timed call, matching the tree on the other side.
        HashMap m = ParseToMap(theirs);
        benchmark::DoNotOptimize(m.size());
      });
}
BENCHMARK(BM_QInfo_ParseVsInih)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QInfo_ParseVsINIReader(benchmark::State& state) {
  Quiet();
  const std::string& ours = NestedText();
  const std::string& theirs = NestedTextInih();
  {
    QInfo info("", QInfo::QUIET);
    info.ReadText(ours.data(), ours.size());
    INIReader r(theirs.data(), theirs.size());
    // One key stands for the tree here. The defaults differ, -1 against -2, so a key missing on
    // both sides does not pass as a match.
    if (r.ParseError() != 0 || r.GetInteger("group57", "key23", -1) != info.GetInt("group57.key23", -2)) {
      state.SkipWithError("the trees differ");
      return;
    }
  }
  sidebyside::Compare(
      state,
      [&] {
        QInfo info("", QInfo::QUIET);
        info.ReadText(ours.data(), ours.size());
        benchmark::DoNotOptimize(info.GetRoot());
      },
      [&] {
        INIReader r(theirs.data(), theirs.size());
        benchmark::DoNotOptimize(r.ParseError());
      });
}
BENCHMARK(BM_QInfo_ParseVsINIReader)->Iterations(1)->Unit(benchmark::kMillisecond);

// Looks up every path of the list in turn, one per call; the sum of the
// values read checks that both sides found the same.
template <class Get>
struct Cycle {
  // A reference: the caller's vector must outlive the cycle, and it must not be empty, since a
  // call reads entry i before wrapping.
  const std::vector<std::string>& paths;
  // Takes an index, not a path, so that a side can read from prepared arrays of its own, as the
  // INIReader lookup does.
  Get get;
  size_t i = 0;
  void operator()() {
    benchmark::DoNotOptimize(get(i));
    if (++i == paths.size()) i = 0;
  }
  // Goes through the list without touching i, so the timed calls still start at the first path.
  long Sum() {
    long s = 0;
    for (size_t k = 0; k < paths.size(); k++) s += get(k);
    return s;
  }
};
template <class Get>
Cycle<Get> MakeCycle(const std::vector<std::string>& paths, Get get) {
  return Cycle<Get>{paths, get};
}

// Both cycles arrive by value and advance their own index, so the two sides walk the same paths
// independently. The sums are compared before timing and a mismatch skips the benchmark.
template <class A, class B>
void CompareCycles(benchmark::State& state, A ours, B peer) {
  if (ours.Sum() != peer.Sum()) {
    state.SkipWithError("the lookups differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { ours(); }, [&] { peer(); });
}

void BM_QInfo_LookupNestedVsHashMap(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(NestedText().data(), NestedText().size());
  const HashMap m = ParseToMap(NestedTextInih());
  const std::vector<std::string> paths = NestedPaths();
  CompareCycles(state, MakeCycle(paths, [&](size_t i) { return info.GetInt(paths[i].c_str(), -1); }),
                MakeCycle(paths, [&](size_t i) { return MapInt(m, paths[i], -1); }));
}
BENCHMARK(BM_QInfo_LookupNestedVsHashMap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QInfo_LookupNestedVsINIReader(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(NestedText().data(), NestedText().size());
  const INIReader r(NestedTextInih().data(), NestedTextInih().size());
  const std::vector<std::string> paths = NestedPaths();
  // INIReader takes the section and the name apart: split once, before timing.
  std::vector<std::string> sections, names;
  for (const std::string& p : paths) {
    // Splits at the first dot: "group79.key19" gives "group79" and "key19". A path without a dot
    // would land whole in both lists, because npos + 1 wraps to 0.
    sections.push_back(p.substr(0, p.find('.')));
    names.push_back(p.substr(p.find('.') + 1));
  }
  CompareCycles(state, MakeCycle(paths, [&](size_t i) { return info.GetInt(paths[i].c_str(), -1); }),
                MakeCycle(paths, [&](size_t i) { return int(r.GetInteger(sections[i], names[i], -1)); }));
}
BENCHMARK(BM_QInfo_LookupNestedVsINIReader)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QInfo_LookupFlatVsHashMap(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(FlatText().data(), FlatText().size());
  // FlatText has no blocks, so the same text is valid for both parsers and needs no second form.
  const HashMap m = ParseToMap(FlatText());
  std::vector<std::string> paths;
  for (int i = 0; i < 997; i++)
    paths.push_back("key" + std::to_string((i * 7919) % (kGroups * kKeysPerGroup)));
  CompareCycles(state, MakeCycle(paths, [&](size_t i) { return info.GetInt(paths[i].c_str(), -1); }),
                MakeCycle(paths, [&](size_t i) { return MapInt(m, paths[i], -1); }));
}
BENCHMARK(BM_QInfo_LookupFlatVsHashMap)->Iterations(1)->Unit(benchmark::kMillisecond);

// A key that neither the tree nor its fallback holds; the peer asks two hash
// maps in turn.
void BM_QInfo_LookupMissingWithFallbackVsHashMap(benchmark::State& state) {
  Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(NestedText().data(), NestedText().size());
  QInfo* fb = new QInfo("", QInfo::QUIET);
  fb->ReadText(NestedText().data(), NestedText().size());
  info.SetFallback(fb);
  const HashMap m = ParseToMap(NestedTextInih()), fm = ParseToMap(NestedTextInih());
  // With a single path the index returns to 0 after each call, and both sums are -1.
  const std::vector<std::string> paths = {"group99.missing"};
  CompareCycles(state, MakeCycle(paths, [&](size_t i) { return info.GetInt(paths[i].c_str(), -1); }),
                MakeCycle(paths, [&](size_t i) {
                  auto it = m.find(paths[i]);
                  if (it == m.end()) {
                    it = fm.find(paths[i]);
                    if (it == fm.end()) return -1;
                  }
                  // The cast is needed for the lambda to compile: its other return is an int, and
                  // a deduced return type must be the same in each.
                  return int(std::strtol(it->second.c_str(), nullptr, 10));
                }));
}
BENCHMARK(BM_QInfo_LookupMissingWithFallbackVsHashMap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif  // VT_PEER_INIH
