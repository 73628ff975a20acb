// The model properties mode's group copy: the flags of one model given to
// every model whose file name matches a wildcard pattern, over 10,000 model
// names, side by side with the C library's fnmatch (case folded, as our
// wildcards ignore case) matching the same names, copying the same flags and
// formatting the same debug line for every match.
#include <kerbwright_modes/modelpropertiesmode.h>

#include "sidebyside.h"
#include "support/fakeeditor.h"

#include <benchmark/benchmark.h>
#include <tessel/qdebug.h>

#include <fnmatch.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kModels = 10000;

// Names as a converted track gives them: a kind, a number and a part.
void FillModels(FakeEditor& ed) {
  static const char* const kinds[] = {"road", "kerb", "tree", "wall", "grass", "fence", "Stand", "sign"};
  char name[64];
  for (int i = 0; i < kModels; i++) {
    std::snprintf(name, sizeof(name), "%s_%05d_%s.dof", kinds[i % 8], i, (i % 3) ? "lod0" : "main");
    FakeModel m;
    m.file = name;
    m.object = name;
    ed.models.push_back(m);
  }
}

void Discard(const char*) {}

// The peer does the same job as the mode: a match is followed by its debug
// line, formatted and handed to the same place (stderr when echoing, else
// the same dropping hook).
int PeerCopy(std::vector<FakeModel>& models, const char* pattern, uint32_t flags, bool echo) {
  int matched = 0;
  char line[QDBG_MSG_SIZE];
  for (FakeModel& m : models) {
    if (fnmatch(pattern, m.file.c_str(), FNM_CASEFOLD) != 0) continue;
    std::snprintf(line, sizeof(line), "match '%s'\n", m.file.c_str());
    if (echo) {
      std::fputs(line, stderr);
    } else {
      Discard(line);
    }
    m.flags = flags;
    matched++;
  }
  return matched;
}

// echo: the copy's debug line per matched model goes out as in the editor
// (to stderr); otherwise it is formatted and dropped, so that the matching
// and copying are what is timed.
void GroupCopy(benchmark::State& state, const char* pattern, bool echo = false) {
  const QReportHook previous = qdbg_sethook(echo ? nullptr : Discard);
  FakeEditor ed;
  // No track: the models are the ones held in the fake, which then answers
  // without looking for a model-built track on every call (the editor's own
  // context reads its track's nodes straight).
  ed.track.reset();
  FillModels(ed);
  ModelPropertiesMode mode(ed);
  mode.SelectModelByIndex(0);
  ed.models[0].flags = ModelPropertiesMode::COLLIDE | ModelPropertiesMode::SURFACE;
  std::vector<FakeModel> peerModels = ed.models;
  const int ours = mode.CopyFlagsToGroup(pattern);
  const int peer = PeerCopy(peerModels, pattern, ed.models[0].flags, echo);
  if (ours != peer || ours <= 0) {
    qdbg_sethook(previous);
    state.SkipWithError("our wildcards and fnmatch disagree on the names matched");
    return;
  }
  for (int i = 0; i < kModels; i++)
    if (ed.models[i].flags != peerModels[i].flags) {
      qdbg_sethook(previous);
      state.SkipWithError("the flags copied differ");
      return;
    }
  state.SetLabel(std::to_string(ours) + " of " + std::to_string(kModels) + " matched");
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(mode.CopyFlagsToGroup(pattern)); },
      [&] { benchmark::DoNotOptimize(PeerCopy(peerModels, pattern, ed.models[0].flags, echo)); });
  qdbg_sethook(previous);
}

void BM_ModelPropertiesMode_GroupCopyVsFnmatch_Prefix(benchmark::State& state) {
  GroupCopy(state, "road_*");
}
void BM_ModelPropertiesMode_GroupCopyVsFnmatch_Infix(benchmark::State& state) {
  GroupCopy(state, "*_0??1?_*.dof");
}
void BM_ModelPropertiesMode_GroupCopyVsFnmatch_CaseFolded(benchmark::State& state) {
  GroupCopy(state, "STAND_*MAIN.DOF");
}
void BM_ModelPropertiesMode_GroupCopyVsFnmatch_DebugEcho(benchmark::State& state) {
  GroupCopy(state, "road_*", true);
}

}  // namespace

BENCHMARK(BM_ModelPropertiesMode_GroupCopyVsFnmatch_Prefix)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelPropertiesMode_GroupCopyVsFnmatch_Infix)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelPropertiesMode_GroupCopyVsFnmatch_CaseFolded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelPropertiesMode_GroupCopyVsFnmatch_DebugEcho)->Iterations(1)->Unit(benchmark::kMillisecond);
