// The sample road's edges, driven as a driver drives them: the keys are
// pressed with xdotool on the virtual display and the test follows where
// the car goes.
//
// - A keyboard driver holds the car at 40 km/h round the lap, steering for
//   a point on the road's middle ahead; in each of the three bends it
//   steers off the road at that speed onto the verge and the bank beyond,
//   stops, and drives back onto the road. The car stays on its wheels
//   throughout and comes back by itself, not put back.
// - With the shipped settings a car left standing off the road is put
//   back on it by the off-track watch.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <marl/dvector3.h>
#include <testkit/tempdir.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/racefixture.h"
#include "support/xdo.h"

namespace {
namespace offroad {

constexpr int kW = 480, kH = 360;
const char* const kTitle = "Race host off-road test";

using racehosttest::Heading;
using racehosttest::Turned;

int SimTime(RaceHost& host) {
  return host.GetManager()->GetTime()->GetSimTime();
}

// Where along the lap car 0 is (m), and how far it stands from the road's
// middle there; false while the track does not know.
bool OnLap(RaceHost& host, float* along, float* across) {
  const VCar* car = host.GetVehicle(0);
  const VTrack* track = host.GetTrack();
  float mid[3], dir[3];
  if (!car->hasRoadDistance || track->trackLength <= 0 ||
      !track->GetSplinePos(car->roadDistance, 0.5f, mid, dir))
    return false;
  *along = std::fmod(car->roadDistance, track->trackLength);
  if (*along < 0) *along += track->trackLength;
  *across = std::hypot(car->position.x - mid[0], car->position.z - mid[2]);
  return true;
}

// The keys a driver holds, pressed and let go only when they change.
struct Keys {
  bool up = false, down = false, left = false, right = false;
  void Set(bool u, bool d, bool l, bool r) {
    auto one = [](bool want, bool* held, const char* key) {
      if (want == *held) return;
      *held = want;
      xdo::Run({want ? "keydown" : "keyup", key});
    };
    one(u, &up, "Up");
    one(d, &down, "Down");
    one(l, &left, "Left");
    one(r, &right, "Right");
  }
  void None() { Set(false, false, false, false); }
};

// Throttle or brakes for a speed (m/s), steering for a heading error
// (degrees, positive: the target lies to the left).
void Drive(Keys* keys, const VCar* car, float speed, float error) {
  const float v = car->GetSpeed();
  const bool up = v<speed - 0.3f, down = v> speed + 1.5f;
  keys->Set(up, down, error > 2, error < -2);
}

// The heading error towards the road's middle this far ahead of the car
// along the lap.
float ErrorTowardsRoad(RaceHost& host, float ahead) {
  const VCar* car = host.GetVehicle(0);
  float mid[3], dir[3];
  if (!host.GetTrack()->GetSplinePos(car->roadDistance + ahead, 0.5f, mid, dir)) return 0;
  const float target = float(std::atan2(mid[0] - car->position.x, mid[2] - car->position.z) * 57.29578);
  return Turned(Heading(car), target);
}

class RaceHostOffRoadE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace(kTitle, kW, kH)); }
  void TearDown() override {
    keys.None();
    racehosttest::CloseRace();
  }
  int Race(const std::function<bool(RaceHost&)>& frame, const std::string& settings) {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 8);
    o.headless = false;
    o.cars = 1;
    o.settings = "audio\n{\n  enable=0\n}\n" + settings;
    bool focused = false, escaped = false;
    o.onFrame = [&](RaceHost& host) {
      if (!focused) {
        focused = true;
        EXPECT_EQ(xdo::FocusWindow(int(getpid()), kTitle), 0);
      }
      if (escaped || frame(host)) return;
      escaped = true;
      keys.None();
      xdo::Run({"key", "Escape"});
    };
    return RunRaceHostRace(o);
  }

  testkit::TempDir dir{true};
  Keys keys;
};

TEST_F(RaceHostOffRoadE2E, SteeredOffTheRoadInEachBendTheCarStaysOnItsWheelsAndDrivesBack) {
  // The sample road's three bends (from its pace notes), steered off a
  // little way into each.
  const float bends[] = {180, 420, 665};
  constexpr float kSpeed = 40 / 3.6f;
  constexpr float kRoadEdge = 6;  // the road's half width and its kerb (m)
  enum Phase { GRID, DRIVE, OFF, STOP, BACK, DONE } phase = GRID;
  int bend = 0, phaseAt = 0;
  struct Bend {
    float leftAt = 0;    // km/h as the car crossed the road's edge
    float farthest = 0;  // m from the road's middle
    float lowestUp = 1;  // the car's up axis, its lowest height
    bool back = false;   // on the road again, driven
    bool putBack = false;
  } seen[3];
  std::string gaveUp;
  DVector3 last;
  float lastAcross = 0;
  auto frame = [&](RaceHost& host) {
    VCar* car = host.GetVehicle(0);
    const int now = SimTime(host);
    float along = 0, across = 0;
    const bool known = OnLap(host, &along, &across);
    auto next = [&](Phase p) {
      phase = p;
      phaseAt = now;
    };
    if (phase == GRID) {
      if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return true;
      next(DRIVE);
      last = car->position;
    }
    if (phase >= OFF && phase <= BACK) {
      Bend& b = seen[bend];
      b.lowestUp = std::min(b.lowestUp, car->GetBodyUp().y);
      if (known) b.farthest = std::max(b.farthest, across);
      // The off-track watch moves the car in one frame to the road's middle.
      if ((car->position - last).Length() > 3 && known && across < 2 && lastAcross > kRoadEdge)
        b.putBack = true;
    }
    last = car->position;
    lastAcross = known ? across : lastAcross;
    // Each phase has the race's time it may take.
    const int allowed[] = {0, 90000, 8000, 8000, 20000, 0};
    if (phase != DONE && now - phaseAt > allowed[phase]) {
      char text[160];
      std::snprintf(text, sizeof(text), "bend %d, phase %d: %.1f m along, %.1f m across, %.1f m/s", bend,
                    int(phase), double(along), double(across), double(car->GetSpeed()));
      gaveUp = text;
      return false;
    }
    switch (phase) {
      case GRID:
      case DONE:
        return false;
      case DRIVE:
        // Round the lap at 40 km/h to a little way into the bend.
        Drive(&keys, car, kSpeed, ErrorTowardsRoad(host, 15));
        if (known && along > bends[bend] && along < bends[bend] + 100 && car->GetSpeed() > kSpeed - 1.5f)
          next(OFF);
        return true;
      case OFF:
        // Straight on at 40 km/h, then Right held: out of the left-hand bend.
        keys.Set(car->GetSpeed() < kSpeed - 0.3f, false, false, now - phaseAt > 300);
        if (known && across > kRoadEdge && seen[bend].leftAt == 0) seen[bend].leftAt = car->GetSpeed() * 3.6f;
        if (known && across > kRoadEdge + 5) next(STOP);
        return true;
      case STOP:
        keys.Set(false, true, false, false);
        if (car->GetSpeed() < 1) next(BACK);
        return true;
      case BACK:
        // Towards the road's middle 10 m on, slowly.
        Drive(&keys, car, 4, ErrorTowardsRoad(host, 10));
        if (known && across < 3 && now - phaseAt > 500) {
          seen[bend].back = true;
          keys.None();
          if (++bend == 3) {
            next(DONE);
            return false;
          }
          next(DRIVE);
        }
        return true;
    }
    return false;
  };
  EXPECT_EQ(Race(frame, ""), 3) << "broken off with Escape";
  EXPECT_EQ(gaveUp, "");
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE("bend " + std::to_string(k));
    const Bend& b = seen[k];
    std::fprintf(stderr, "bend %d: left the road at %.1f km/h, %.1f m out, up axis %.2f at its lowest%s%s\n",
                 k, double(b.leftAt), double(b.farthest), double(b.lowestUp), b.back ? ", drove back" : "",
                 b.putBack ? ", put back" : "");
    EXPECT_GT(b.leftAt, 36.0f) << "left the road at about 40 km/h";
    EXPECT_GT(b.farthest, kRoadEdge + 5) << "onto the grass beyond the kerb";
    EXPECT_GT(b.lowestUp, 0.8f) << "on its wheels throughout";
    EXPECT_TRUE(b.back) << "driven back onto the road";
    EXPECT_FALSE(b.putBack) << "came back by itself";
  }
}

TEST_F(RaceHostOffRoadE2E, WithTheShippedSettingsACarLeftOffTheRoadIsPutBack) {
  // Off the road at the first bend and left standing on the grass: the
  // shipped settings' off-track watch puts it back on the road's middle.
  enum Phase { GRID, OFF, STAND } phase = GRID;
  int standAt = 0;
  float backFromRoad = 99;
  bool timedOut = false;
  auto frame = [&](RaceHost& host) {
    VCar* car = host.GetVehicle(0);
    float along = 0, across = 0;
    const bool known = OnLap(host, &along, &across);
    switch (phase) {
      case GRID:
        if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return true;
        phase = OFF;
        return true;
      case OFF:
        keys.Set(car->GetSpeed() < 8, false, true, false);
        if (!known || across < 12) return true;
        keys.None();
        phase = STAND;
        standAt = SimTime(host);
        return true;
      case STAND:
        keys.Set(false, true, false, false);
        if (known && across < 2) {
          backFromRoad = across;
          return false;
        }
        if (SimTime(host) - standAt > 30000) {
          timedOut = true;
          return false;
        }
        return true;
    }
    return false;
  };
  EXPECT_EQ(Race(frame, ""), 3);
  EXPECT_FALSE(timedOut) << "still off the road 30 s after it stopped there";
  EXPECT_LT(backFromRoad, 2.0f);
}

}  // namespace offroad
}  // namespace
