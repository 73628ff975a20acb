// The race's per-frame following of 50 cars on the sample track (headless
// race host): in each frame every car crosses its next timeline (the lap
// timing table's split, lap and lap-record work, queued for the race side),
// the frame hands the crossings on (finish-line processing: the crossing
// table, laps to go, finishers) and the running order is recomputed from
// every car's progress. Absolute figures; no peer does this job.
//
//   build/bench/benchmarks --benchmark_filter=VStandings
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <racehost/racehost.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include <filesystem>

static void BM_VStandings_Frame(benchmark::State& state) {
  testkit::TempDir dir(true);
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  const int mask = qlog_setmask(0);
  {
    RaceHost::Options o;
    o.cars = int(state.range(0));
    RaceHost host(o);
    VManager* m = host.IsOk() ? host.GetManager() : nullptr;
    VScene* scene = m ? m->GetScene() : nullptr;
    if (!scene || scene->GetCarCount() != o.cars || !host.GetTrack()->GetTimeLineCount()) {
      state.SkipWithError("the race host could not put the cars on the sample track");
    } else {
      VLapTiming timing(scene);
      VStandings standings(scene, &timing, m->GetRace());
      VTime* time = m->GetTime();
      int frame = 0;
      for (auto _ : state) {
        const int now = time->AddSimTime(16);
        for (int i = 0; i < scene->GetCarCount(); i++) {
          VSceneCar* car = scene->GetCar(i);
          // Car i runs 30 m behind car i - 1.
          car->trackDistance = float(frame) * 0.4f - float(i) * 30.0f;
          timing.CrossTimeline(car, now);
        }
        timing.Deliver();
        standings.UpdateStandings();
        frame++;
        // A long run starts the table over before it runs out of laps.
        if (timing.GetCurrentLap(scene->GetCar(0)) > VLapTiming::MAX_LAPS - 10) timing.ClearTiming();
      }
      if (standings.GetStanding(0) != 0 || standings.GetStanding(o.cars - 1) != o.cars - 1)
        state.SkipWithError("the running order is wrong");
    }
  }
  qlog_setmask(mask);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VStandings_Frame)->Arg(50)->Unit(benchmark::kMicrosecond);
