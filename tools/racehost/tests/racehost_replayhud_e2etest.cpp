// The HUD of a replay, as `racehost replay FILE --headless` plays it: the
// speed the HUD shows for the car in view is the speed it showed in the
// race at the same moment.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/vehicle/vcar.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>

#include "support/racefixture.h"

namespace fs = std::filesystem;

namespace {
namespace replayhud {

constexpr int kW = 320, kH = 240;

// What the HUD's speed elements of the car in view read now (m/s); -1
// without a car in view or a speed element.
float HudSpeed(RaceHost& host) {
  const VSceneCar* car = host.GetManager()->GetScene()->GetFocusCar();
  const VViewSet* set = car ? car->viewSet : nullptr;
  for (int v = 0; set && v < set->GetViewCount(); v++)
    for (int e = 0; e < set->GetView(v)->GetElementCount(); e++) {
      const VViewElt* elt = set->GetView(v)->GetElement(e);
      if (elt->var == VViewElt::VAR_VELOCITY) return elt->ReadVariable();
    }
  return -1;
}

class RaceHostReplayHudE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host replay HUD test", kW, kH));
  }
  void TearDown() override { racehosttest::CloseRace(); }

  testkit::TempDir dir{true};
};

TEST_F(RaceHostReplayHudE2E, TheReplaysHudShowsTheSpeedTheRaceShowed) {
  // The speed on the HUD through the race and the car's speed over the
  // ground, each frame.
  struct Raced {
    float hud, ground;
  };
  std::map<int, Raced> raced;
  RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
  o.stopAfterFrames = 1000;
  o.onFrame = [&](RaceHost& host) {
    const auto* car = static_cast<const VCar*>(host.GetManager()->GetScene()->GetFocusCar());
    raced[host.GetManager()->GetTime()->GetSimTime()] = Raced{HudSpeed(host), car ? car->GetSpeed() : 0};
  };
  ASSERT_EQ(RunRaceHostRace(o), 0);
  ASSERT_TRUE(fs::is_regular_file("race-out/race.rpl"));

  RaceHostReplayOptions r = racehosttest::ReplayOptions(kW, kH);
  int compared = 0, wrong = 0;
  r.onFrame = [&](RaceHost& host, int t) {
    // The race's frame nearest this moment of the replay (the replay's
    // frames fall between the race's).
    auto at = raced.lower_bound(t);
    if (at != raced.begin() && (at == raced.end() || at->first - t > t - std::prev(at)->first)) --at;
    if (t < 3000 || at == raced.end() || std::abs(at->first - t) > 20 || at->second.hud < 5) return;
    const float played = HudSpeed(host);
    compared++;
    // While the gearbox shifts the race's dial follows the gearbox, the
    // replay's the wheels: either is right.
    auto near = [&](float v) { return std::fabs(played - v) <= 0.1f * v + 0.5f; };
    if (!near(at->second.hud) && !near(at->second.ground) && wrong++ < 5)
      ADD_FAILURE() << "at " << t << " ms the race's HUD showed " << at->second.hud << " m/s (the car "
                    << at->second.ground << "), the replay's " << played;
  };
  ASSERT_EQ(RunRaceHostReplay(r), 0);
  std::fprintf(stderr, "%d moments compared\n", compared);
  EXPECT_GT(compared, 20);
  EXPECT_EQ(wrong, 0);
}

}  // namespace replayhud
}  // namespace
