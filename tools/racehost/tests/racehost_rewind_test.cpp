// The race host drives a car along the sample track's road for 30 s with
// the telemetry log recording a signal file; "rewind time 10" typed at the
// console then puts the car where the log had it 10 s before, and the event
// statistics log holds the event, session and lap lines.
#include <racehost/racehost.h>

#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlog.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrewind.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <dynel/psignal.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {

// The clock below takes no argument, so its time lives in this global. It stands still until the
// test adds to it.
std::atomic<uint32_t> g_rewindHostNow{0};
uint32_t RewindHostNow() {
  return g_rewindHostNow.load();
}

}  // namespace

TEST(RaceHostRewind, RewindTimeTenPutsTheCarWhereTheLogHadIt) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile(
      "vorta.ini",
      "race\n{\n  quickstart=1\n  laps=5\n}\naudio\n{\n  enable=0\n}\n"
      "log\n{\n  enable=1\n  type=2\n  period=10\n  groups\n  {\n    engine=1\n    orientation=1\n"
      "    position=1\n    lap=1\n  }\n}\n");
  // Set before the clock is installed, so no reading comes from a value left over from elsewhere.
  g_rewindHostNow = 100;
  QTimer::SetClock(RewindHostNow);
  VCommandWords::SetHandler("rewind time ", CommandRewindTime);
  {
    // The block ends the host's life before the command words and the clock are reset below.
    RaceHost::Options o;
    o.followRoad = true;
    o.speed = 45;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk());
    VManager* m = host.GetManager();
    VRace* race = m->GetRace();
    race->StartEvent();
    host.Start();
    g_rewindHostNow += 10;
    host.Frame();
    race->TriggerLights();
    // At most five frames of 10 ms: a race that never turns green fails the assertion after the
    // loop instead of hanging the test.
    for (int i = 0; i < 5 && race->GetState() != VRace::RUNNING; i++) {
      g_rewindHostNow += 10;
      host.Frame();
    }
    ASSERT_EQ(race->GetState(), VRace::RUNNING);
    // 30 s in frames of 20 ms.
    for (int f = 0; f < 1500; f++) {
      g_rewindHostNow += 20;
      host.Frame();
    }
    const int now = m->GetTime()->GetSimTime();
    // Leaves up to 1 s of the 30 s for the start, and keeps the time looked up below at 19 s or
    // later, well inside the log.
    ASSERT_GE(now, 29000);
    const VLog* log = m->GetLog();
    ASSERT_NE(log->GetPosSignal(0), nullptr) << "the log records a signal file";
    // Simulated time counts in ms, the log's signals in seconds: now = 30000 gives t = 20.0.
    const float t = float(now - 10000) * 0.001f;
    // Read before the command runs, so the expected place cannot depend on what rewinding does to
    // the log.
    const DVector3 logged(log->GetPosSignal(0)->GetValueAt(t), log->GetPosSignal(1)->GetValueAt(t),
                          log->GetPosSignal(2)->GetValueAt(t));
    RaceHost::Car* car = host.GetCar(0);
    // Without this gap the 0.1 check after the command would also pass if the command did nothing.
    ASSERT_GT((car->position - logged).Length(), 100.0f) << "the car moved on since";

    ExecCommand("rewind time 10", VCMD_CONSOLE);
    EXPECT_LT((car->position - logged).Length(), 0.1f);
    EXPECT_TRUE(m->GetFlags() & VManager::REWOUND);
  }
  VCommandWords::ResetDefaults();
  QTimer::SetClock(nullptr);
  // Read once the host is destroyed, so lines written during its teardown count too.
  const std::string text = testkit::ReadFile(VLogStats::FILE_NAME);
  EXPECT_NE(text.find(",EVENTSTART,Vorta_server,"), std::string::npos) << text;
  // The newline in the pattern pins the last field to exactly 0.
  EXPECT_NE(text.find(",SESSIONSTART,RACE,10000,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",LAP,"), std::string::npos) << text;
  EXPECT_NE(text.find(",SESSIONEND,RACE,10000,0\n"), std::string::npos) << text;
}
