// The race host's race in a window, driven as a driver drives it: the keys
// are pressed with xdotool on the virtual display and the test reads what
// the driver sees (the pictures F12 takes) and where the car goes.
//
// - The arrow keys steer car 0 both ways: held Left and then Right at
//   speed, the car's heading turns one way and then the other.
// - Down held at 25 km/h brakes with the anti-lock brakes working: the
//   HUD's light shows "ABS" while they work and is dark once Down is let go.
// - R puts the car back on the road where it left it, at rest and level;
//   so does the off-track watch after the settings' allowed time. Off the
//   road, no point of the car's body ever goes into the ground under it.
// - Held Up from the grid with the computer drivers' cars about it, no car
//   gains more energy than its engine's peak power gives it; without
//   steering the car runs off the road at the first bend and lands on the
//   grass, rolling over, with no point of its body ever in the ground.
// - Up for 3 s, then Left at the first bend: the car runs off onto the
//   grass and stays on it, never through it.
// - Waiting 20 s at the green with a computer car touching it from behind,
//   the driver still drives away under full throttle.
// - With no key pressed the car stands on its grid slot for 20 s after the
//   green, and 20 s where R put it (read from the race's replay).
// - The race in a window starts with the start lights, one red lamp after
//   another a second apart, and shows the results through the cool-down
//   (10 s) before it ends by itself.
// - Paused, each camera and car key and each statistics page
//   key changes the picture, and a picture taken twice without a key is the
//   same.
// - With settings that ask for threaded physics, the profile and car pages
//   say what they asked for and why the window race steps on the main
//   thread.
// - The backquote opens the engine console's input line (its box, hidden
//   until then, shows): "doc scriptfuncs" typed and Enter writes
//   scriptfuncs.txt and the console says so; while the line is open the
//   arrows and R do nothing to the car, and Escape closes the line without
//   running it and without ending the race, and the box goes.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <engine/net/vconsole.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vstatspages.h>
#include <engine/session/vtime.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vwheelbase.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmatrix4.h>
#include <platform/os_clock.h>
#include <tessel/qapp.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../engine/session/tests/support/racepictures.h"
#include "support/racefixture.h"
#include "support/xdo.h"

namespace fs = std::filesystem;
using racepictures::Picture;

namespace {
namespace keys {

constexpr int kW = 480, kH = 360;
const char* const kTitle = "Race host keys test";

using racehosttest::Heading;
using racehosttest::Turned;

// A saved picture of the race (TGA), or an empty one.
Picture LoadShot(const fs::path& path) {
  QImage image(path.string().c_str());
  if (!image.IsRead() || image.GetWidth() != kW || image.GetHeight() != kH) return Picture{};
  return racepictures::FromPixels(kW, kH, image.GetBuffer(), 4, true);
}

// The HUD's anti-lock light (the sample car's views.ini: a 32 x 16 cell at
// (590, 60) of the 800 x 600 virtual screen, y up): its pixels well above
// the cell's median brightness, the letters "ABS" (white, thin strokes
// filtered to about 190 at this size) over the road while the anti-lock
// brakes work; none while the light is dark.
int AbsLightPixels(const Picture& p) {
  if (p.w != kW) return -1;
  std::vector<int> luma;
  for (int y = 60 * kH / 600; y < 76 * kH / 600; y++)
    for (int x = 590 * kW / 800; x < 622 * kW / 800; x++) luma.push_back(p.At(x, y).Luma());
  std::vector<int> sorted = luma;
  std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
  const int median = sorted[sorted.size() / 2];
  return int(std::count_if(luma.begin(), luma.end(), [&](int l) { return l > median + 60; }));
}

// The picture of the window as it is on screen now (the frame just
// painted), as F12 takes it; empty when it could not be written.
Picture ShotNow(const std::string& name) {
  const std::string path = "race-out/" + name;
  if (!app || !app->GetShell() || !app->GetShell()->Screenshot(path.c_str())) return Picture{};
  return LoadShot(path);
}

// A driver's script: steps run one after another from the race's frames,
// each until it says it is done; the race ends with Escape after the last.
struct Script {
  struct Step {
    std::string what;
    std::function<bool(RaceHost&, int ms)> run;  // ms: wall time since the step began
  };
  std::vector<Step> steps;
  size_t at = 0;
  uint64_t began = 0;
  int stepFrames = 0;  // frames since the step began
  bool escaped = false;
  std::string failed;                    // the step that ran out of time
  std::function<void(RaceHost&)> watch;  // every frame, when set

  // What a step that ran out of time left car 0 doing: the test's output
  // says why it stood.
  static void Describe(RaceHost& host) {
    const VCar* car = host.GetVehicle(0);
    const VEngine* engine = car->GetEngine();
    std::fprintf(stderr,
                 "car 0: %.2f m/s at (%.1f %.1f %.1f), road %.1f m, gear %d%s, %.0f rpm%s%s, throttle %.2f "
                 "(engine %.2f), brakes %.2f, clutch %.2f, steering %.2f\n",
                 double(car->GetSpeed()), double(car->position.x), double(car->position.y),
                 double(car->position.z), double(car->roadDistance),
                 car->GetGearBox() ? car->GetGearBox()->GetGear() : -99,
                 car->GetGearBox() && car->GetGearBox()->IsShifting() ? " (shifting)" : "",
                 engine ? double(engine->GetRPM()) : 0.0, engine && engine->IsStalled() ? " stalled" : "",
                 engine && engine->IsTractionControlActive() ? " TC" : "", double(car->GetThrottle()),
                 engine ? double(engine->GetEffectiveThrottle()) : 0.0, double(car->GetBrakes()),
                 double(car->GetClutch()), double(car->GetSteer()));
    const VControlSource* controls = car->GetControlSource();
    auto control = [controls](int type) { return controls ? double(controls->GetControlValue(type)) : -1.0; };
    std::fprintf(stderr,
                 "  keys held: Up %d, Down %d, Left %d, Right %d; the driver's throttle %.2f, brakes %.2f, "
                 "steering %.2f left %.2f right\n",
                 HostKeyState[0x26], HostKeyState[0x28], HostKeyState[0x25], HostKeyState[0x27],
                 control(VControlSource::THROTTLE), control(VControlSource::BRAKES),
                 control(VControlSource::STEERLEFT), control(VControlSource::STEERRIGHT));
    for (int i = 0; i < car->GetWheelCount(); i++)
      if (const VWheelBase* w = car->GetWheel(i))
        std::fprintf(stderr, "  wheel %d: %.2f rad/s\n", i, double(w->GetRotationalVelocity()));
  }
  void Add(std::string what, std::function<bool(RaceHost&, int)> run) {
    steps.push_back({std::move(what), std::move(run)});
  }
  void Frame(RaceHost& host) {
    const uint64_t now = platform::MonotonicMs();
    if (at == 0 && began == 0) began = now;
    stepFrames++;
    if (watch) watch(host);
    while (at < steps.size()) {
      const int ms = int(now - began);
      if (ms > 30000) {
        failed = steps[at].what;
        Describe(host);
        at = steps.size();
        break;
      }
      if (!steps[at].run(host, ms)) return;
      at++;
      began = now;
      stepFrames = 0;
    }
    if (!escaped) {
      escaped = true;
      xdo::Run({"key", "Escape"});
    }
  }
};

class RaceHostKeysE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace(kTitle, kW, kH)); }
  void TearDown() override { racehosttest::CloseRace(); }
  // The race in the window with the driver's script; its exit code.
  int Race(Script* script, int cars, const std::string& settings = "") {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
    o.headless = false;
    o.cars = cars;
    o.settings = "audio\n{\n  enable=0\n}\n" + settings;
    o.onFrame = [script](RaceHost& host) { script->Frame(host); };
    return RunRaceHostRace(o);
  }

  testkit::TempDir dir{true};
};

// How far car 0 stands across the road from its middle; false while the
// track does not know where along the road the car is.
bool FromRoadMiddle(RaceHost& host, float* distance) {
  const VCar* car = host.GetVehicle(0);
  float mid[3], dir[3];
  if (!car->hasRoadDistance || !host.GetTrack()->GetSplinePos(car->roadDistance, 0.5f, mid, dir))
    return false;
  *distance = std::hypot(car->position.x - mid[0], car->position.z - mid[2]);
  return true;
}

// How far the lowest point of the car's body model, placed as it is drawn,
// lies above the ground straight under it (negative: below it). The
// ground is the first surface a ray from high above meets; points over the
// road's spline surface, or under the road (it runs above the grass), are
// left out. False while no point is left.
bool LowestAboveGround(RaceHost& host, const VCar* car, float* out) {
  const VModel* model = car->GetBody() ? car->GetBody()->GetBodyModel() : nullptr;
  const DGeob* g = model && model->GetGeode() ? model->GetGeode()->GetGeob(0) : nullptr;
  if (!g) return false;
  DMatrix4 m;
  car->GetCarMatrix(&m);
  bool any = false;
  for (int i = 0; i < g->vertices; i++) {
    const float* p = g->vertex + 3 * i;
    const DVector3 at(p[0] * m.m[0] + p[1] * m.m[4] + p[2] * m.m[8] + m.m[12],
                      p[0] * m.m[1] + p[1] * m.m[5] + p[2] * m.m[9] + m.m[13],
                      p[0] * m.m[2] + p[1] * m.m[6] + p[2] * m.m[10] + m.m[14]);
    VSurfaceInfo ground;
    ground.distance = 0;  // the query makes it 1 when it meets nothing
    host.GetTrack()->GetSurfaceInfo(DVector3(at.x, at.y + 30, at.z), DVector3(0, -60, 0), &ground);
    if (ground.distance >= 1 || (ground.flags & VSurfaceInfo::ON_SPLINE) || ground.y > at.y + 2) continue;
    const float above = at.y - ground.y;
    *out = any ? std::min(*out, above) : above;
    any = true;
  }
  return any;
}

// The window has the keyboard.
bool Focus(RaceHost&, int) {
  EXPECT_EQ(xdo::FocusWindow(int(getpid()), kTitle), 0);
  return true;
}

TEST_F(RaceHostKeysE2E, ArrowsSteerBothWaysAndRPutsACarThatLeftTheRoadBack) {
  float before = 0, afterLeft = 0, beforeRight = 0, afterRight = 0;
  DVector3 off, back;
  float offFromRoad = 0, backFromRoad = 99, backSpeed = 99, backHeight = 99;
  float lowest = 99;
  int overGrass = 0;
  Script s;
  s.watch = [&](RaceHost& host) {
    float above = 0;
    if (LowestAboveGround(host, host.GetVehicle(0), &above)) {
      lowest = std::min(lowest, above);
      overGrass++;
    }
  };
  s.Add("focus", Focus);
  s.Add("throttle", [](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    return xdo::Run({"keydown", "Up"}) == 0;
  });
  // At 8 m/s the driver lets the throttle go and holds Left for half a
  // second of the race; R puts the car back on the road at rest, and the
  // same again with Right. (Driven straight from rest, the car reaches 8 m/s
  // within about 11 m, well inside the road's edge on the sample track's
  // tightest bend at the start; at 12 m/s, 24 m on, a car that started
  // near the edge had left the road and rolled.)
  int keyAt = 0;
  auto simTime = [](RaceHost& host) { return host.GetManager()->GetTime()->GetSimTime(); };
  auto turn = [&](const char* key, float* from, float* to) {
    s.Add(std::string("speed for ") + key, [&, key, from](RaceHost& host, int) {
      if (host.GetVehicle(0)->GetSpeed() < 8) return false;
      xdo::Run({"keyup", "Up"});
      *from = Heading(host.GetVehicle(0));
      keyAt = simTime(host);
      return xdo::Run({"keydown", key}) == 0;
    });
    s.Add(key, [&, key, to](RaceHost& host, int) {
      if (simTime(host) - keyAt < 500) return false;
      xdo::Run({"keyup", key});
      *to = Heading(host.GetVehicle(0));
      xdo::Run({"key", "r"});
      return xdo::Run({"keydown", "Up"}) == 0;
    });
  };
  // At 25 km/h (the sample track's script gives the driver's car ABS
  // above 10 km/h) Down held brakes hard: the anti-lock brakes work and the
  // HUD's light shows "ABS" in the frames painted while they do; a moment
  // after Down is let go the light is dark.
  int brakeAt = 0, absFrames = 0, absLitMost = -1, absAfter = -1;
  bool absAfterActive = true;
  s.Add("speed for the brake", [&](RaceHost& host, int) {
    if (host.GetVehicle(0)->GetSpeed() < 7) return false;
    xdo::Run({"keyup", "Up"});
    brakeAt = simTime(host);
    return xdo::Run({"keydown", "Down"}) == 0;
  });
  s.Add("brake", [&](RaceHost& host, int) {
    const VCar* car = host.GetVehicle(0);
    if (car->IsABSActive() && absFrames++ < 8)
      absLitMost = std::max(absLitMost, AbsLightPixels(ShotNow("abs" + std::to_string(absFrames) + ".tga")));
    if (car->GetSpeed() > 1 && simTime(host) - brakeAt < 4000) return false;
    keyAt = simTime(host);
    return xdo::Run({"keyup", "Down"}) == 0;
  });
  s.Add("brake let go", [&](RaceHost& host, int) {
    if (simTime(host) - keyAt < 600) return false;
    absAfterActive = host.GetVehicle(0)->IsABSActive();
    absAfter = AbsLightPixels(ShotNow("abs-off.tga"));
    return xdo::Run({"keydown", "Up"}) == 0;
  });
  turn("Left", &before, &afterLeft);
  turn("Right", &beforeRight, &afterRight);
  s.Add("full lock", [](RaceHost&, int) { return xdo::Run({"keydown", "Left"}) == 0; });
  // Full throttle and full lock: off the road.
  s.Add("off the road", [&](RaceHost& host, int) {
    if (!FromRoadMiddle(host, &offFromRoad) || offFromRoad < 12) return false;
    off = host.GetVehicle(0)->position;
    xdo::Run({"keyup", "Left"});
    xdo::Run({"keyup", "Up"});
    return xdo::Run({"key", "r"}) == 0;
  });
  s.Add("put back", [&](RaceHost& host, int ms) {
    VCar* car = host.GetVehicle(0);
    if ((car->position - off).Length() < 3 && ms < 3000) return false;
    float mid[3], dir[3];
    if (!host.GetTrack()->GetSplinePos(car->roadDistance, 0.5f, mid, dir)) return false;
    back = car->position;
    backFromRoad = std::hypot(back.x - mid[0], back.z - mid[2]);
    backHeight = back.y - mid[1];
    backSpeed = car->GetSpeed();
    return ms > 300;
  });
  EXPECT_EQ(Race(&s, 1), 3) << "broken off with Escape";
  if (const char* keep = std::getenv("VT_KEEP_PICTURES"))
    fs::copy("race-out", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  EXPECT_EQ(s.failed, "");
  std::fprintf(stderr, "ABS: %d frames, light %d pixels at most, %d after\n", absFrames, absLitMost,
               absAfter);
  EXPECT_GT(absFrames, 0) << "the anti-lock brakes worked under Down";
  EXPECT_GE(absLitMost, 20) << "\"ABS\" on the HUD while they worked";
  EXPECT_FALSE(absAfterActive);
  EXPECT_GE(absAfter, 0) << "the picture after Down was let go";
  EXPECT_LT(absAfter, 4) << "the light dark after Down was let go";
  // The steering keys turn the car one way, then the other.
  const float left = Turned(before, afterLeft), right = Turned(beforeRight, afterRight);
  EXPECT_GT(std::fabs(left), 2.0f) << "Left turned the car " << left << " degrees";
  EXPECT_GT(std::fabs(right), 2.0f) << "Right turned the car " << right << " degrees";
  EXPECT_LT(left * right, 0.0f) << "Left turned the car " << left << " degrees, Right " << right;
  // Left turns towards +x: x is the car's left in its own frame (y up, z
  // forward).
  EXPECT_GT(left, 0.0f);
  // Put back on the road's middle where it left it, at rest, on the road.
  EXPECT_GT(offFromRoad, 12.0f);
  EXPECT_LT(backFromRoad, 2.0f) << back.x << " " << back.y << " " << back.z;
  EXPECT_GT(backHeight, -0.2f) << "the car stands on the road, not below it";
  EXPECT_LT(backHeight, 1.5f);
  EXPECT_LT(backSpeed, 3.0f);
  // Over the grass the body stays on top of it: it collides up to its
  // roof, and its underbody reaches 5 cm below its lower body's box.
  std::fprintf(stderr, "over the grass %d frames, the body's lowest point %.3f m above it\n", overGrass,
               lowest);
  EXPECT_GT(overGrass, 10);
  EXPECT_GT(lowest, -0.1f) << "a part of the car went into the ground under it";
  // Broken off before a lap was completed: no lap time in the results.
  const std::string results = testkit::ReadFile("race-out/results.txt");
  const size_t laps = results.find("car 0 laps:");
  ASSERT_NE(laps, std::string::npos) << results;
  EXPECT_EQ(results.find(':', laps + 11), std::string::npos) << results;
}

TEST_F(RaceHostKeysE2E, TheOffTrackWatchPutsTheDriversCarBackAfterItsAllowedTime) {
  // Off the road for more than assist.time_allowed_offroad (3 s), the car
  // the driver left there stands on the road's middle again by itself.
  float offFromRoad = 0, backFromRoad = 99;
  Script s;
  s.Add("focus", Focus);
  s.Add("throttle and lock", [](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    xdo::Run({"keydown", "Up"});
    return xdo::Run({"keydown", "Left"}) == 0;
  });
  int pressedAgain = 0;
  s.Add("off the road", [&](RaceHost& host, int ms) {
    if (!FromRoadMiddle(host, &offFromRoad) || offFromRoad < 12) {
      // Both keys let go and pressed again each second while the car is not
      // off yet: a key press lost on a busy display left the car standing on
      // the road, and pressing a key the display holds down already is no
      // new press.
      if (ms / 1000 > pressedAgain) {
        pressedAgain = ms / 1000;
        xdo::Run({"keyup", "Up", "Left"});
        xdo::Run({"keydown", "Up", "Left"});
      }
      return false;
    }
    xdo::Run({"keyup", "Left"});
    return xdo::Run({"keyup", "Up"}) == 0;
  });
  s.Add("put back", [&](RaceHost& host, int) {
    VCar* car = host.GetVehicle(0);
    float mid[3], dir[3];
    if (!host.GetTrack()->GetSplinePos(car->roadDistance, 0.5f, mid, dir)) return false;
    backFromRoad = std::hypot(car->position.x - mid[0], car->position.z - mid[2]);
    return backFromRoad < 2;
  });
  EXPECT_EQ(Race(&s, 1, "assist\n{\n  time_allowed_offroad=3000\n}\n"), 3);
  EXPECT_EQ(s.failed, "");
  EXPECT_GT(offFromRoad, 12.0f);
  EXPECT_LT(backFromRoad, 2.0f);
}

TEST_F(RaceHostKeysE2E, AFullThrottleStartKeepsWithinThePowerBoundAndRunsOffTheRoadOntoTheGroundNotIntoIt) {
  // Up held from the green light with two computer drivers' cars on the grid
  // beside and behind. From rest, no car can gain more kinetic and potential
  // energy than its engine's peak power over the time since the start: the
  // bound comes from the car's mass and its engine's torque curve. Without
  // steering the car runs wide at the first bend, over the road's edge,
  // comes down on the grass 2 m lower and rolls over: no point of its body
  // ever goes into the ground (as the box of its lower body alone, it came
  // to rest on its roof 0.6 m in it).
  constexpr int kCars = 3;
  float power = 0, mass = 0, g = 9.81f;
  float worst = -1e9f, worstSpeed = 0;  // the most energy beyond the bound (J)
  int worstCar = -1, worstAt = 0, greenAt = -1;
  DVector3 start[kCars];
  std::string speeds;
  float offFromRoad = 0, lowest = 99, leastUp = 1;
  int overGrass = 0;
  Script s;
  s.watch = [&](RaceHost& host) {
    float d = 0;
    if (FromRoadMiddle(host, &d)) offFromRoad = std::max(offFromRoad, d);
    leastUp = std::min(leastUp, host.GetVehicle(0)->rotation[4]);
    float above = 0;
    if (offFromRoad > 8 && LowestAboveGround(host, host.GetVehicle(0), &above)) {
      lowest = std::min(lowest, above);
      overGrass++;
    }
  };
  s.Add("focus", Focus);
  s.Add("throttle", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    greenAt = host.GetManager()->GetTime()->GetSimTime();
    const VCar* car = host.GetVehicle(0);
    const VEngine* e = car->GetEngine();
    for (float rpm = 500; rpm <= e->GetMaxRPM(); rpm += 10)
      power = std::max(power, e->GetMaxTorque(rpm) * rpm * 6.2831853f / 60);
    mass = car->GetMass();
    g = car->GetGravity();
    for (int i = 0; i < kCars; i++) start[i] = host.GetVehicle(i)->position;
    return xdo::Run({"keydown", "Up"}) == 0;
  });
  int nextReport = 2000;
  s.Add("start", [&](RaceHost& host, int) {
    const int t = host.GetManager()->GetTime()->GetSimTime() - greenAt;
    for (int i = 0; i < kCars; i++) {
      const VCar* car = host.GetVehicle(i);
      const float v = car->GetSpeed();
      // A little slack for the frame's step and the cars' creep before
      // the green light.
      const float energy = 0.5f * mass * v * v + mass * g * (car->position.y - start[i].y);
      const float beyond = energy - (power * float(t + 100) / 1000 * 1.05f + 2000);
      if (beyond > worst) {
        worst = beyond;
        worstCar = i;
        worstAt = t;
        worstSpeed = v;
      }
    }
    if (t >= nextReport) {
      nextReport += 2000;
      speeds += " " + std::to_string(t) +
                " ms: " + std::to_string(int(host.GetVehicle(0)->GetSpeed() * 3.6f)) + " km/h;";
    }
    if (t < 7000) return false;
    return xdo::Run({"keyup", "Up"}) == 0;
  });
  EXPECT_EQ(Race(&s, kCars), 3);
  EXPECT_EQ(s.failed, "");
  ASSERT_GT(power, 50000.0f);
  ASSERT_GT(mass, 500.0f);
  RecordProperty("speeds", speeds);
  EXPECT_LT(worst, 0.0f) << "car " << worstCar << " at " << worstAt << " ms: " << worstSpeed * 3.6f
                         << " km/h, " << worst << " J beyond " << power / 1000 << " kW for " << mass
                         << " kg; car 0:" << speeds;
  std::fprintf(stderr,
               "off the road %.1f m, %d frames over the grass, the body's lowest point %.3f m above it, up "
               "%.2f at least\n",
               offFromRoad, overGrass, lowest, leastUp);
  EXPECT_GT(offFromRoad, 12.0f) << "the car left the road";
  EXPECT_GT(overGrass, 20) << "and was watched over the ground beside it";
  // Its underbody reaches 5 cm below its lower body's box.
  EXPECT_GT(lowest, -0.1f) << "a part of the car went into the ground under it";
}

TEST_F(RaceHostKeysE2E, UpThenLeftAtTheFirstBendRunsOffOntoTheGrassNotThroughIt) {
  // As a driver runs it: Up held for 3 s from the green, then Left held at
  // the first bend; the car leaves the road onto the grass (the ground is
  // the road's level less 2.1 m at most). The car never goes below the
  // ground.
  constexpr float kGround = -2.1f;
  int greenAt = -1;
  float offFromRoad = 0, lowestY = 99;
  int overGrass = 0;
  Script s;
  s.watch = [&](RaceHost& host) {
    const VCar* car = host.GetVehicle(0);
    float d = 0;
    if (FromRoadMiddle(host, &d)) offFromRoad = std::max(offFromRoad, d);
    lowestY = std::min(lowestY, car->position.y);
    if (offFromRoad > 8) overGrass++;
  };
  s.Add("focus", Focus);
  s.Add("throttle", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    greenAt = host.GetManager()->GetTime()->GetSimTime();
    return xdo::Run({"keydown", "Up"}) == 0;
  });
  s.Add("steer", [&](RaceHost& host, int) {
    if (host.GetManager()->GetTime()->GetSimTime() - greenAt < 3000) return false;
    return xdo::Run({"keyup", "Up"}) == 0 && xdo::Run({"keydown", "Left"}) == 0;
  });
  s.Add("run off", [&](RaceHost& host, int) {
    if (host.GetManager()->GetTime()->GetSimTime() - greenAt < 7000) return false;
    return xdo::Run({"keyup", "Left"}) == 0;
  });
  EXPECT_EQ(Race(&s, 1), 3);
  EXPECT_EQ(s.failed, "");
  std::fprintf(stderr, "off the road %.1f m, %d frames off it, the car's origin %.2f m at its lowest\n",
               offFromRoad, overGrass, lowestY);
  EXPECT_GT(offFromRoad, 12.0f) << "the car left the road";
  EXPECT_GT(overGrass, 20) << "and was watched over the ground beside it";
  EXPECT_GT(lowestY, kGround) << "the car fell through the ground";
}

TEST_F(RaceHostKeysE2E, ADriverWhoWaitsAtTheGreenStillDrivesAwayFromTheCarBehind) {
  // The driver waits 20 s after the green while the computer driver's car
  // behind comes up to the standing car; then Up held for 4 s takes the
  // car away from it (the two must not lock together).
  constexpr int kCars = 3;
  int greenAt = -1, pressedAt = -1;
  DVector3 stood;
  float moved = 0;
  Script s;
  s.Add("focus", Focus);
  s.Add("green", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    greenAt = host.GetManager()->GetTime()->GetSimTime();
    return true;
  });
  s.Add("wait", [&](RaceHost& host, int) {
    if (host.GetManager()->GetTime()->GetSimTime() - greenAt < 20000) return false;
    stood = host.GetVehicle(0)->position;
    pressedAt = host.GetManager()->GetTime()->GetSimTime();
    return xdo::Run({"keydown", "Up"}) == 0;
  });
  s.Add("drive", [&](RaceHost& host, int) {
    const DVector3 d = host.GetVehicle(0)->position - stood;
    moved = std::sqrt(d.x * d.x + d.z * d.z);
    if (host.GetManager()->GetTime()->GetSimTime() - pressedAt < 4000) return false;
    return xdo::Run({"keyup", "Up"}) == 0;
  });
  EXPECT_EQ(Race(&s, kCars), 3);
  EXPECT_EQ(s.failed, "");
  // From rest, 4 s of full throttle take the sample car well past 15 m.
  EXPECT_GT(moved, 15.0f) << "the driver's car stayed where it stood";
}

TEST_F(RaceHostKeysE2E, LeftStandingTheDriversCarStaysOnItsSlotAndWhereRPutsIt) {
  // The driver starts the race and presses nothing for 20 s after the
  // green, then R, then nothing for 20 s more: the car stands where the grid
  // put it, then where R put it. Where it stood is read from the race's
  // replay, played back after the race.
  int greenAt = -1, resetAt = -1;
  Script s;
  s.Add("focus", Focus);
  s.Add("green", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    greenAt = host.GetManager()->GetTime()->GetSimTime();
    return true;
  });
  s.Add("stand on the grid", [&](RaceHost& host, int) {
    const int now = host.GetManager()->GetTime()->GetSimTime();
    if (now - greenAt < 20500) return false;
    resetAt = now;
    return xdo::Run({"key", "r"}) == 0;
  });
  s.Add("stand where R put it",
        [&](RaceHost& host, int) { return host.GetManager()->GetTime()->GetSimTime() - resetAt >= 23000; });
  EXPECT_EQ(Race(&s, 1), 3);
  ASSERT_EQ(s.failed, "");
  ASSERT_TRUE(fs::is_regular_file("race-out/race.rpl"));

  RaceHostReplayOptions r = racehosttest::ReplayOptions(kW, kH);
  // The green, 20 s later; 2 s after R (the key has reached the race), 20 s
  // later.
  const std::vector<int> moments = {greenAt, greenAt + 20000, resetAt + 2000, resetAt + 22000};
  r.moments = moments;
  ASSERT_EQ(RunRaceHostReplay(r), 0);
  std::map<int, DVector3> at;
  std::istringstream in(testkit::ReadFile("replay-out/replay.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int t = 0, car = -1;
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(l >> t >> car >> x >> y >> z) << line;
    if (car == 0) at[t] = DVector3(x, y, z);
  }
  for (int t : moments) ASSERT_EQ(at.count(t), 1u) << "car 0 at " << t << " ms";
  const auto moved = [&](int from, int to) {
    const DVector3 d = at[to] - at[from];
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  };
  std::fprintf(stderr, "on the grid it moved %.2f m in 20 s, after R %.2f m\n",
               double(moved(moments[0], moments[1])), double(moved(moments[2], moments[3])));
  EXPECT_LT(moved(moments[0], moments[1]), 0.2f) << "it rolled off its grid slot";
  EXPECT_LT(moved(moments[2], moments[3]), 0.2f) << "it rolled away from where R put it";
}

// The red pixels of the start lights' panel (153 x 50 virtual pixels at
// the top middle of the 800 x 600 screen, y down).
int StartLightsRed(const Picture& p) {
  if (p.w != kW) return -1;
  int red = 0;
  for (int y = 0; y < 130 * kH / 600; y++)
    for (int x = 300 * kW / 800; x < 500 * kW / 800; x++) {
      const racepictures::Rgb c = p.At(x, kH - 1 - y);
      red += c.r > 150 && c.g < 90 && c.b < 90;
    }
  return red;
}

TEST_F(RaceHostKeysE2E, TheWindowRaceShowsTheStartLightsAndTheResultsThroughTheCoolDown) {
  // A race of 8 s (race.max_time_race): the lights come on a second apart
  // (four red lamps at the fourth stage, none left 3 s after the green);
  // after the flag the results are on screen through the cool-down and the
  // race ends by itself when it is over.
  Picture lights, green, results;
  uint64_t lightsFrom = 0, greenWall = 0;
  int greenAt = -1, flagAt = -1, lastAt = -1;
  Script s;
  s.Add("focus", Focus);
  s.Add("four red lamps", [&](RaceHost& host, int) {
    VRace* race = host.GetManager()->GetRace();
    if (race->GetState() == VRace::START_LIGHTS && lightsFrom == 0) lightsFrom = platform::MonotonicMs();
    if (race->GetState() != VRace::START_LIGHTS || race->GetLightStage() != 3) return false;
    lights = ShotNow("lights.tga");
    return true;
  });
  s.Add("green", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    greenWall = platform::MonotonicMs();
    greenAt = host.GetManager()->GetTime()->GetSimTime();
    return true;
  });
  s.Add("lights out", [&](RaceHost& host, int) {
    if (host.GetManager()->GetTime()->GetSimTime() - greenAt < 3000) return false;
    green = ShotNow("green.tga");
    return true;
  });
  s.Add("flag", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::ALL_FINISHED) return false;
    flagAt = host.GetManager()->GetTime()->GetSimTime();
    return true;
  });
  s.Add("results", [&](RaceHost& host, int) {
    if (host.GetManager()->GetTime()->GetSimTime() - flagAt < 6000) return false;
    results = ShotNow("results.tga");
    return true;
  });
  // The race ends by itself: no Escape.
  s.Add("the end", [&](RaceHost& host, int) {
    lastAt = host.GetManager()->GetTime()->GetSimTime();
    return false;
  });
  EXPECT_EQ(Race(&s, 1, "race\n{\n  max_time_race=8\n}\n"), 0) << "the race ended by itself";
  EXPECT_EQ(s.failed, "");
  EXPECT_FALSE(s.escaped);
  EXPECT_GE(greenWall - lightsFrom, 3000u) << "the lights a second apart";
  EXPECT_GT(StartLightsRed(lights), 40) << "four red lamps: " << racepictures::Describe(lights);
  EXPECT_LT(StartLightsRed(green) * 4, StartLightsRed(lights)) << "gone after the green";
  // The results' light table over the picture: its header and the car's
  // row (from 110 to 190 virtual pixels below the top, from x 92 on).
  ASSERT_EQ(results.w, kW);
  std::vector<int> lumas;
  for (int y = 110 * kH / 600; y < 190 * kH / 600; y++)
    for (int x = 92 * kW / 800; x < 600 * kW / 800; x++) lumas.push_back(results.At(x, kH - 1 - y).Luma());
  std::sort(lumas.begin(), lumas.end());
  EXPECT_GT(lumas[lumas.size() / 2], 150) << "the results' table: " << racepictures::Describe(results);
  EXPECT_GE(lastAt - flagAt, 10000) << "through the 10 s of the cool-down";
}

TEST_F(RaceHostKeysE2E, EachCameraCarAndPageKeyChangesThePicture) {
  // Each key with what it shows; the picture after it differs from the one
  // before. The race is paused at the start: nothing moves but what the
  // keys change.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"F1", "the car's next camera (bonnet)"},
      {"shift+F1", "back to the chase camera"},
      {"F2", "the track's cameras"},
      {"F2", "the helicopter"},
      {"shift+F2", "the track's cameras again"},
      {"F3", "back to the car's camera"},
      {"F3", "the TV view of the track's cameras"},
      {"F3", "the car's camera again"},
      {"End", "the last car"},
      {"Home", "the leading car"},
      {"Next", "the next car (Page Down)"},
      {"Prior", "the previous car (Page Up)"},
      {"ctrl+1", "the tyres page"},
      {"ctrl+2", "the timing page"},
      {"ctrl+0", "no page"},
  };
  Script s;
  s.Add("focus", Focus);
  // Paused at the start: the cars stand in their grid order (car 0 in
  // front, car 2 last).
  s.Add("pause", [](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    return xdo::Run({"key", "Pause"}) == 0;
  });
  // The start's overlays (the lights, the standings) go on real time: they
  // are gone before the first picture.
  s.Add("paused", [](RaceHost& host, int ms) { return host.GetManager()->IsPaused() && ms > 4000; });
  // A picture (F12), then the frames until it is saved; a key, then a few
  // frames painted with what it changed.
  int shots = 0;
  auto shot = [&shots](RaceHost&, int) {
    shots++;
    return xdo::Run({"key", "F12"}) == 0;
  };
  auto saved = [&shots](RaceHost&, int) {
    return fs::exists("race-out/shot" + std::to_string(shots) + ".tga");
  };
  auto settle = [&s](RaceHost&, int) { return s.stepFrames >= 2; };
  s.Add("first picture", shot);
  s.Add("saved", saved);
  s.Add("same picture", shot);
  s.Add("saved", saved);
  for (const auto& k : keys) {
    const std::string key = k.first;
    s.Add(key, [key](RaceHost&, int) { return xdo::Run({"key", key}) == 0; });
    s.Add("settle", settle);
    s.Add("picture after " + key, shot);
    s.Add("saved", saved);
  }
  bool heldView = false, letGo = false;
  s.Add("F4", [](RaceHost&, int) { return xdo::Run({"key", "F4"}) == 0; });
  s.Add("held", [&](RaceHost& host, int ms) {
    heldView = host.GetManager()->GetScene()->IsAnimatedCameraOn();
    return heldView || ms > 2000;
  });
  s.Add("F4 again", [](RaceHost&, int) { return xdo::Run({"key", "F4"}) == 0; });
  s.Add("let go", [&](RaceHost& host, int ms) {
    letGo = !host.GetManager()->GetScene()->IsAnimatedCameraOn();
    return letGo || ms > 2000;
  });
  EXPECT_EQ(Race(&s, 3), 3);
  if (const char* keep = std::getenv("VT_KEEP_PICTURES"))
    fs::copy("race-out", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  EXPECT_EQ(s.failed, "");
  const Picture first = LoadShot("race-out/shot1.tga"), same = LoadShot("race-out/shot2.tga");
  ASSERT_TRUE(racepictures::NotBlackNorOneColour(first)) << racepictures::Describe(first);
  EXPECT_LT(racepictures::ChangedShare(first, same, 0, 0, kW, kH, 12), 0.002f)
      << "nothing moves while paused";
  Picture previous = same;
  for (size_t i = 0; i < keys.size(); i++) {
    SCOPED_TRACE(keys[i].first + ": " + keys[i].second);
    const Picture after = LoadShot("race-out/shot" + std::to_string(i + 3) + ".tga");
    ASSERT_TRUE(racepictures::NotBlackNorOneColour(after)) << racepictures::Describe(after);
    EXPECT_GT(racepictures::ChangedShare(previous, after, 0, 0, kW, kH, 12), 0.002f);
    previous = after;
  }
  EXPECT_TRUE(heldView) << "F4 holds the view";
  EXPECT_TRUE(letGo) << "F4 again lets it go";
}

// Ctrl+6 shows the Profile page over the race: its shares are the frame's
// timed sections (the painting among them, not the whole second in one
// line) and the frame rates are those of the window's shown frames.
TEST_F(RaceHostKeysE2E, TheProfilePageShowsTheFramesSharesAndFrameRates) {
  Script s;
  s.Add("focus", Focus);
  s.Add("running",
        [](RaceHost& host, int) { return host.GetManager()->GetRace()->GetState() >= VRace::RUNNING; });
  s.Add("ctrl+6", [](RaceHost&, int) { return xdo::Run({"key", "ctrl+6"}) == 0; });
  // The page the key chose, its lines as the page paints them (without a
  // font nothing is painted), once it shows frame rates and a second of
  // shares (or until the step's limit says why not).
  VStatsLines lines;
  s.Add("page shown", [&lines](RaceHost&, int) {
    if (VStatsPages::GetPage() != 6 || VStatsPages::GetSubPage() != 0) return false;
    lines = VStatsLines();
    VStatsPages::Gather(&lines);
    const char* low = lines.Find("Min FPS");
    const char* graphics = lines.Find("CPU% graphics");
    return low && graphics && std::atof(low + 9) > 0 && std::atof(graphics + 15) > 0;
  });
  EXPECT_EQ(Race(&s, 2), 3);
  EXPECT_EQ(s.failed, "");
  std::string all;
  for (const auto& e : lines.Entries()) all += e.text + "\n";
  SCOPED_TRACE(all);
  auto value = [&lines](const std::string& label) {
    const char* line = lines.Find(label.c_str());
    EXPECT_NE(line, nullptr) << label;
    return line ? std::atof(line + label.size() + 2) : -1.0;
  };
  EXPECT_GT(value("Min FPS"), 0);
  EXPECT_GE(value("Max FPS"), value("Min FPS"));
  // More than one section has time charged, and none has all of it.
  int charged = 0;
  for (const char* label : {"CPU% physics", "CPU% graphics", "CPU% swap", "CPU% events", "CPU% other"}) {
    const double share = value(label);
    EXPECT_LT(share, 100.0) << label;
    if (share > 0) charged++;
  }
  EXPECT_GE(charged, 2);
}

// Settings that ask for the physics worker (physics.async=1) in a window
// race: Ctrl+6's page says what they asked for and why the physics runs on
// the main thread; Ctrl+9's car page says the same, and the race's settings
// file keeps the user's 1.
TEST_F(RaceHostKeysE2E, TheProfilePageSaysWhyTheAsyncPhysicsAskedForIsOff) {
  Script s;
  s.Add("focus", Focus);
  s.Add("running",
        [](RaceHost& host, int) { return host.GetManager()->GetRace()->GetState() >= VRace::RUNNING; });
  VStatsLines profile, car;
  bool threaded = true;
  s.Add("ctrl+6", [](RaceHost&, int) { return xdo::Run({"key", "ctrl+6"}) == 0; });
  s.Add("profile page shown", [&](RaceHost& host, int) {
    if (VStatsPages::GetPage() != 6 || VStatsPages::GetSubPage() != 0) return false;
    threaded = host.GetManager()->IsThreadedPhysics();
    profile = VStatsLines();
    VStatsPages::Gather(&profile);
    return xdo::Run({"key", "ctrl+9"}) == 0;
  });
  s.Add("car page shown", [&](RaceHost&, int) {
    if (VStatsPages::GetPage() != 9 || VStatsPages::GetSubPage() != 0) return false;
    car = VStatsLines();
    VStatsPages::Gather(&car);
    return true;
  });
  EXPECT_EQ(Race(&s, 1, "physics\n{\n  async=1\n}\n"), 3);
  EXPECT_EQ(s.failed, "");
  EXPECT_FALSE(threaded);
  EXPECT_STREQ(profile.Find("Physics thread core"),
               "Physics thread core: - (same as main thread; physics.async=0, settings: 1)");
  EXPECT_STREQ(profile.Find("Physics async off"),
               "Physics async off: the window race steps physics on the main thread");
  EXPECT_STREQ(car.Find("Physics async"), "Physics async: 0 (settings: 1)");
  EXPECT_STREQ(car.Find("Physics async off"),
               "Physics async off: the window race steps physics on the main thread");
  QInfo written("race-out/racehost.ini", QInfo::QUIET);
  EXPECT_EQ(written.GetInt("physics.async", -1), 1) << testkit::ReadFile("race-out/racehost.ini");
}

// Where the console's lines hold text (as the box shows them).
bool ConsoleShows(const VConsole* console, const std::string& text) {
  for (int i = 0; i < console->GetLineCount(); i++)
    if (std::string(console->GetLine(i)).find(text) != std::string::npos) return true;
  return false;
}

TEST_F(RaceHostKeysE2E, TheBackquoteOpensTheConsoleWhoseLineRunsAtEnterAndEscapeClosesIt) {
  // The engine's console as the program has it, without its network ports.
  InstallEngineConsole(false);
  VConsole* console = nullptr;
  bool resetSeen = false, pausedByLine = false, ranOn = false;
  bool hiddenBefore = false, shownWhileTyping = false, goneAfterEscape = false;
  double throttleWhileTyping = -1;
  std::string typed, cancelled;
  int openFrames = 0;
  Script s;
  s.Add("focus", Focus);
  s.Add("running", [&](RaceHost& host, int) {
    if (host.GetManager()->GetRace()->GetState() < VRace::RUNNING) return false;
    console = VConsole::Current();
    if (!console) return false;
    hiddenBefore = (console->GetFlags() & VConsole::HIDDEN) != 0;
    return xdo::Run({"key", "grave"}) == 0;
  });
  s.Add("line open", [&](RaceHost&, int) {
    shownWhileTyping = (console->GetFlags() & VConsole::HIDDEN) == 0;
    return console->IsInputActive();
  });
  // Up held while the line is open drives nothing; the r of the line typed
  // does not put the car back.
  s.Add("Up held", [&](RaceHost&, int) { return xdo::Run({"keydown", "Up"}) == 0; });
  s.Add("frames with Up", [&](RaceHost& host, int) {
    if (++openFrames < 10) return false;
    const VControlSource* controls = host.GetVehicle(0)->GetControlSource();
    throttleWhileTyping = controls ? double(controls->GetControlValue(VControlSource::THROTTLE)) : -1;
    return xdo::Run({"keyup", "Up"}) == 0;
  });
  s.Add("type", [&](RaceHost&, int) { return xdo::Run({"type", "doc scriptfuncs"}) == 0; });
  s.Add("typed", [&](RaceHost&, int) {
    typed = console->GetLastLine();
    return typed == "> doc scriptfuncs";
  });
  s.Add("Enter", [&](RaceHost&, int) { return xdo::Run({"key", "Return"}) == 0; });
  s.Add("ran", [&](RaceHost&, int) {
    return !console->IsInputActive() && ConsoleShows(console, "Generated scriptfuncs.txt.");
  });
  // A line given up: "pause" typed, then Escape.
  s.Add("open again", [&](RaceHost&, int) { return xdo::Run({"key", "grave"}) == 0; });
  s.Add("open", [&](RaceHost&, int) { return console->IsInputActive(); });
  s.Add("type pause", [&](RaceHost&, int) {
    return xdo::Run({"type", "pause"}) == 0 && xdo::Run({"key", "Escape"}) == 0;
  });
  s.Add("closed", [&](RaceHost& host, int) {
    if (console->IsInputActive()) return false;
    cancelled = console->GetLastLine();
    goneAfterEscape = (console->GetFlags() & VConsole::HIDDEN) != 0;
    pausedByLine = host.GetManager()->IsPaused();
    openFrames = 0;
    return true;
  });
  s.Add("the race runs on", [&](RaceHost& host, int) {
    if (++openFrames < 20) return false;
    ranOn = !host.GetManager()->IsPaused() && host.GetManager()->GetRace()->GetState() == VRace::RUNNING;
    return true;
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(Race(&s, 1), 3) << "broken off by the Escape after the last step";
  const std::string out = testing::internal::GetCapturedStdout();
  resetSeen = out.find("is back on the road") != std::string::npos;
  VManager::SetConsoleMaker(nullptr);
  EXPECT_EQ(s.failed, "");
  EXPECT_TRUE(hiddenBefore) << "the box is hidden until the key";
  EXPECT_TRUE(shownWhileTyping) << "the box shows while its line is typed";
  EXPECT_TRUE(goneAfterEscape) << "Escape closes the line and the box goes";
  EXPECT_EQ(typed, "> doc scriptfuncs");
  EXPECT_EQ(throttleWhileTyping, 0.0) << "Up held while the line is open drives nothing";
  EXPECT_FALSE(resetSeen) << "the r typed put the car back";
  const std::string docs = testkit::ReadFile("scriptfuncs.txt");
  EXPECT_GT(docs.size(), 1000u) << "scriptfuncs.txt written in the working folder";
  EXPECT_EQ(cancelled, "> pause");
  EXPECT_FALSE(pausedByLine) << "the line closed with Escape did not run";
  EXPECT_TRUE(ranOn) << "Escape on the open line did not end the race";
}

}  // namespace keys
}  // namespace
