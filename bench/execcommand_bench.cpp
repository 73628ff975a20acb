// The console command interpreter: lines of every pass and letter matched
// and dispatched to handlers that read their arguments (absolute figures; no
// peer does this job).
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>

#include <cstdlib>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qdebug.h>

namespace {

// Collects what the handlers parse, so that their work has a visible result.
int g_sum = 0;
void ReadArgs(const VCommandCall& call) {
  g_sum += std::atoi(call.args);
}

const char* const kLines[] = {
    "ping",        "volume 100", "rain 0.5",      "wingangle 0 12", "trigger lights",   "sun intensity 0.8",
    "camber 1 -2", "hide names", "show names",    "; a comment",    "reset car",        "wait 10",
    "fog mie 0.1", "time 12 30", "not a command", "safety bad",     "ghost save heat1",
};

}  // namespace

static void BM_ExecCommand_Dispatch(benchmark::State& state) {
  testkit::TempDir dir(true);
  testkit::WriteFile("vorta.ini", "");
  const int mask = qlog_setmask(0);
  VCommandWords::ResetDefaults();
  // Every command gets the same handler, so the row measures matching and dispatch and not what
  // the commands do. The table is shared, hence the reset after the run.
  for (int i = 0; i < VCommandWords::Count(); i++) VCommandWords::Get(i).handler = ReadArgs;
  {
    VManager manager(0);
    manager.Create();
    VTrack track;
    manager.GetScene()->SetTrack(&track);
    for (auto _ : state)
      for (const char* line : kLines) ExecCommand(line, VCMD_CONSOLE);
    state.SetItemsProcessed(state.iterations() * int64_t(sizeof(kLines) / sizeof(kLines[0])));
    // The track is declared after the manager and so destroyed before it. The scene must let go of
    // it here, or it would hold a dangling pointer while the manager is destroyed.
    manager.GetScene()->SetTrack(nullptr);
  }
  VCommandWords::ResetDefaults();
  qlog_setmask(mask);
  benchmark::DoNotOptimize(g_sum);
}
BENCHMARK(BM_ExecCommand_Dispatch);
