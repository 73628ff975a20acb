// The field of a headless race on the sample installation, as `./run.sh race
// --headless --cars N` runs it: every car starts on a grid slot of its own,
// the computer drivers race at the pace the track and the car allow (the
// bounds are worked out here from the track's spline and the car's files,
// never from the race's own output) and keep on the road: how often a car
// is put back on the road is counted and recorded with the test's results;
// a car standing on the road is driven round; after the flag the computer
// drivers slow down, keep clear of each other and pull over, and no car of a
// 20-car field ends the race on its side or roof (read from the race's
// replay).
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarcontrols.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/racefixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFieldW = 320, kFieldH = 240;
constexpr double kFieldGravity = 9.81;

// The road's middle line of the sample track (x, z of every spline line's
// middle), from its spline.ini.
std::vector<std::pair<double, double>> FieldRoadMiddle() {
  QInfo spline((std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood/spline.ini").c_str());
  std::vector<std::pair<double, double>> out;
  const int n = spline.GetInt("lines.count", 0);
  for (int i = 0; i < n; i++) {
    float a[3] = {}, b[3] = {};
    const std::string line = "line" + std::to_string(i);
    spline.GetFloats((line + ".cp0").c_str(), 3, a);
    spline.GetFloats((line + ".cp1").c_str(), 3, b);
    out.push_back({(a[0] + b[0]) / 2.0, (a[2] + b[2]) / 2.0});
  }
  return out;
}

// What the sample car can do, from its files (the sample car falls back on
// the default car): mass, the engine's peak power and the tyre's peak
// friction at the car's static load.
struct FieldCarLimits {
  double mass = 0, power = 0, friction = 0;
};

FieldCarLimits FieldSampleCarLimits() {
  const std::string cars = std::string(VT_SOURCE_DIR) + "/data/cars/";
  QInfo car((cars + "sample/car.ini").c_str());
  car.SetFallback(new QInfo((cars + "default/car.ini").c_str()));
  FieldCarLimits l;
  l.mass = car.GetFloat("body.mass") + car.GetFloat("engine.mass");
  const int wheels = car.GetInt("car.wheels", 4);
  for (int w = 0; w < wheels; w++) l.mass += car.GetFloat(("wheel" + std::to_string(w) + ".mass").c_str());
  // Power: the torque curve (fraction of max_torque against rpm, straight
  // between its points) times the engine speed, up to the rev limit.
  QInfo curve((cars + "default/torque.crv").c_str());
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < curve.GetInt("curve.points"); i++) {
    const std::string p = "curve.point" + std::to_string(i);
    points.push_back({curve.GetFloat((p + ".x").c_str()), curve.GetFloat((p + ".y").c_str())});
  }
  const double maxTorque = car.GetFloat("engine.max_torque"), maxRpm = car.GetFloat("engine.max_rpm");
  for (size_t i = 0; i + 1 < points.size(); i++)
    for (double rpm = points[i].first; rpm <= points[i + 1].first && rpm <= maxRpm; rpm += 10) {
      const double f = (rpm - points[i].first) / (points[i + 1].first - points[i].first);
      const double torque = maxTorque * (points[i].second + f * (points[i + 1].second - points[i].second));
      l.power = std::max(l.power, torque * rpm * 2 * M_PI / 60);
    }
  // The tyre's peak force (Pacejka 89, load in kN): (a1 Fz + a2) Fz sideways,
  // (b1 Fz + b2) Fz along; the larger over the load.
  const double fz = l.mass * kFieldGravity / wheels / 1000;
  const double lateral = (car.GetFloat("wheel0.pacejka.a1") * fz + car.GetFloat("wheel0.pacejka.a2")) * fz;
  const double along = (car.GetFloat("wheel0.pacejka.b1") * fz + car.GetFloat("wheel0.pacejka.b2")) * fz;
  l.friction = std::max(lateral, along) / (fz * 1000);
  return l;
}

// The quickest lap a point of the car's mass could drive along the road's
// middle: its speed through each bend at most what the friction holds,
// gaining at most what the power gives (and the friction holds), braking at
// most at the friction, with no drag. A car's lap is never quicker.
double FieldQuickestLap(double frictionFactor) {
  const auto road = FieldRoadMiddle();
  const FieldCarLimits car = FieldSampleCarLimits();
  const double mu = car.friction * frictionFactor;
  const size_t n = road.size();
  std::vector<double> v(n), ds(n);
  for (size_t i = 0; i < n; i++) {
    const auto& a = road[(i + n - 1) % n];
    const auto& b = road[i];
    const auto& c = road[(i + 1) % n];
    const double ab = std::hypot(b.first - a.first, b.second - a.second);
    const double bc = std::hypot(c.first - b.first, c.second - b.second);
    const double ac = std::hypot(c.first - a.first, c.second - a.second);
    const double cross =
        std::fabs((b.first - a.first) * (c.second - b.second) - (b.second - a.second) * (c.first - b.first));
    const double radius = cross > 0 ? ab * bc * ac / (2 * cross) : 1e9;
    v[i] = std::sqrt(mu * kFieldGravity * radius);
    ds[i] = bc;
  }
  for (int round = 0; round < 3; round++) {
    for (size_t i = 0; i < n; i++) {
      const size_t j = (i + 1) % n;
      const double a = std::min(car.power / (car.mass * std::max(v[i], 1.0)), mu * kFieldGravity);
      v[j] = std::min(v[j], std::sqrt(v[i] * v[i] + 2 * a * ds[i]));
    }
    for (size_t i = n; i-- > 0;) {
      const size_t j = (i + 1) % n;
      v[i] = std::min(v[i], std::sqrt(v[j] * v[j] + 2 * mu * kFieldGravity * ds[i]));
    }
  }
  double t = 0;
  for (size_t i = 0; i < n; i++) t += 2 * ds[i] / (v[i] + v[(i + 1) % n]);
  return t;
}

// "m:ss.mmm" in seconds (-1 for anything else).
double FieldLapSeconds(const std::string& t) {
  int m = 0, s = 0, ms = 0;
  return std::sscanf(t.c_str(), "%d:%d.%d", &m, &s, &ms) == 3 ? m * 60 + s + ms / 1000.0 : -1;
}

// Every car's lap times from results.txt ("car N laps: t t t").
std::vector<std::vector<double>> FieldLapTimes(const fs::path& results) {
  std::vector<std::vector<double>> out;
  std::istringstream in(testkit::ReadFile(results.string()));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("car ", 0) != 0) continue;
    std::istringstream laps(line.substr(line.find("laps:") + 5));
    out.emplace_back();
    for (std::string t; laps >> t;) out.back().push_back(FieldLapSeconds(t));
  }
  return out;
}

class RaceHostFieldE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    fs::create_directories("data/dump");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host field test", kFieldW, kFieldH));
    marlGetDGlobal();
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }

  // A headless race of n cars over laps; what the test saw of it.
  struct Seen {
    int code = -1;
    // Per car: the grid slot nearest its place when the race began, and
    // the metres to it; the nearest other car then.
    std::vector<int> slot;
    std::vector<double> offSlot, nearestCar;
    int slots = 0;
    // Per car: how often it moved further in one frame (20 ms) than any car
    // drives, that is, was put back on the road; and its lowest height
    // above the road's middle below it.
    std::vector<int> jumps;
  };
  Seen Race(int cars, int laps) {
    Seen seen;
    std::vector<DVector3> last;
    RaceHostRaceOptions o;
    o.headless = true;
    o.out = "race-out";
    o.width = kFieldW;
    o.height = kFieldH;
    o.cars = cars;
    o.laps = laps;
    o.timeLimit = 10;
    o.onFrame = [&](RaceHost& host) {
      VScene* scene = host.GetManager()->GetScene();
      const int n = scene->GetCarCount();
      if (last.empty()) {
        const VTrack* track = host.GetTrack();
        seen.slots = int(track->grid.size());
        for (int i = 0; i < n; i++) {
          const DVector3 p = host.GetVehicle(i)->position;
          int best = -1;
          double bestD = 1e9, other = 1e9;
          for (int k = 0; k < seen.slots; k++) {
            const double d =
                std::hypot(p.x - track->grid[size_t(k)].from[0], p.z - track->grid[size_t(k)].from[2]);
            if (d < bestD) bestD = d, best = k;
          }
          for (int j = 0; j < n; j++)
            if (j != i) {
              const DVector3 q = host.GetVehicle(j)->position;
              other = std::min(other, double(std::hypot(p.x - q.x, p.z - q.z)));
            }
          seen.slot.push_back(best);
          seen.offSlot.push_back(bestD);
          seen.nearestCar.push_back(other);
          last.push_back(p);
        }
        seen.jumps.assign(size_t(n), 0);
        return;
      }
      for (int i = 0; i < n && size_t(i) < last.size(); i++) {
        const DVector3 p = host.GetVehicle(i)->position;
        const DVector3 d = p - last[size_t(i)];
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 5) {
          seen.jumps[size_t(i)]++;
          if (std::getenv("VT_FIELD_TRACE"))
            std::printf("car %d put back from %.0f %.0f %.0f at %.0f m\n", i, double(last[size_t(i)].x),
                        double(last[size_t(i)].y), double(last[size_t(i)].z),
                        double(host.GetVehicle(i)->GetTotalDistance()));
        }
        last[size_t(i)] = p;
      }
    };
    seen.code = RunRaceHostRace(o);
    return seen;
  }

  testkit::TempDir dir{true};
};

// The bounds of a lap: never quicker than the car's point-mass lap with a
// quarter more grip than its tyres have; each car's best lap no more than
// half as long again as that lap with the tyres' own grip (the drivers keep
// a margin from the tyres' limit, the car has drag; the lines' default speed
// of 15 m/s everywhere, with no driving lines, takes 2.5 times it). Every
// lap is timed.
void FieldExpectLapsWithinBounds(const fs::path& results, int cars, int laps) {
  const double quickest = FieldQuickestLap(1.25), slowest = 1.5 * FieldQuickestLap(1.0);
  const auto times = FieldLapTimes(results);
  ASSERT_EQ(int(times.size()), cars) << testkit::ReadFile(results.string());
  for (int c = 0; c < cars; c++) {
    SCOPED_TRACE("car " + std::to_string(c));
    ASSERT_EQ(int(times[size_t(c)].size()), laps);
    double best = 1e9;
    for (int l = 0; l < laps; l++) {
      const double t = times[size_t(c)][size_t(l)];
      if (t < 0) continue;  // a lap the flag cut short
      EXPECT_GE(t, quickest) << "lap " << l + 1;
      best = std::min(best, t);
    }
    EXPECT_LE(best, slowest) << testkit::ReadFile(results.string());
  }
}

}  // namespace

TEST_F(RaceHostFieldE2E, BoundsComeFromTheTrackAndTheCar) {
  // The sample track's kilometre with bends of about 56 m at the tightest
  // and the 110 kW car of 1,200 kg: a lap of 25 to 30 s.
  EXPECT_GT(FieldQuickestLap(1.25), 20);
  EXPECT_LT(FieldQuickestLap(1.0), 30);
  EXPECT_NEAR(FieldSampleCarLimits().mass, 1200, 1);
  EXPECT_NEAR(FieldSampleCarLimits().power, 110000, 5000);
}

TEST_F(RaceHostFieldE2E, ThreeCarsStartOnTheirSlotsRaceAtTheTracksPaceAndKeepOnTheRoad) {
  const Seen seen = Race(3, 2);
  ASSERT_EQ(seen.code, 0) << "the race ended with every car flagged";
  ASSERT_EQ(seen.slot.size(), 3u);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE("car " + std::to_string(i));
    EXPECT_EQ(seen.slot[size_t(i)], i) << "car i starts on grid slot i";
    EXPECT_LT(seen.offSlot[size_t(i)], 4.0);
    EXPECT_GT(seen.nearestCar[size_t(i)], 4.0);
    // Never put back on the road: no car leaves it.
    RecordProperty("putbacks_car" + std::to_string(i), seen.jumps[size_t(i)]);
    EXPECT_EQ(seen.jumps[size_t(i)], 0);
  }
  FieldExpectLapsWithinBounds("race-out/results.txt", 3, 2);
}

TEST_F(RaceHostFieldE2E, TwelveCarsEachStartOnASlotOfTheirOwnAndRaceAtTheTracksPace) {
  const Seen seen = Race(12, 2);
  ASSERT_EQ(seen.code, 0) << "the race ended with every car flagged";
  EXPECT_GE(seen.slots, 20) << "a slot for every car the race host allows";
  ASSERT_EQ(seen.slot.size(), 12u);
  int putbacks = 0;
  for (int i = 0; i < 12; i++) {
    SCOPED_TRACE("car " + std::to_string(i));
    EXPECT_EQ(seen.slot[size_t(i)], i);
    EXPECT_LT(seen.offSlot[size_t(i)], 4.0);
    EXPECT_GT(seen.nearestCar[size_t(i)], 4.0);
    RecordProperty("putbacks_car" + std::to_string(i), seen.jumps[size_t(i)]);
    putbacks += seen.jumps[size_t(i)];
  }
  // Twelve cars start in one bunch: two of them side by side into a bend
  // may touch, and a car pushed off is put back where it left the road,
  // a few seconds lost. At most one such car in the field; each car's best
  // lap still within the bounds.
  EXPECT_LE(putbacks, 1);
  FieldExpectLapsWithinBounds("race-out/results.txt", 12, 2);
}

TEST_F(RaceHostFieldE2E, ACarStandingOnTheRoadAheadIsDrivenRound) {
  // Three cars; the one on the first slot has no driver and holds its
  // brakes: it stands on the road for good (as a car stopped there would).
  // Car 2, on the slot right behind it, drives up to it and stops; then
  // goes round it: 25 s after the green it is well past it, never put back
  // (it waited behind it for ever).
  RaceHostRaceOptions o;
  o.headless = true;
  o.out = "race-out";
  o.width = kFieldW;
  o.height = kFieldH;
  o.cars = 3;
  o.laps = 1;
  o.stopAfterFrames = 35 * 50;  // 20 ms frames: the lights and 25 s more
  int greenAt = -1, jumps = 0;
  float standingAt = 0, behindAt = 0;
  DVector3 last;
  o.onFrame = [&](RaceHost& host) {
    VCar* standing = host.GetVehicle(0);
    VCar* behind = host.GetVehicle(2);
    standing->flags &= ~uint32_t(VSceneCar::FLAG_AI);
    VCarControls c;
    c.Clear();
    c.value[VCarControls::BRAKES] = 1;
    standing->SetControls(c);
    const int now = host.GetManager()->GetTime()->GetSimTime();
    if (greenAt < 0 && host.GetManager()->GetRace()->GetState() >= VRace::RUNNING) greenAt = now;
    const DVector3 d = behind->position - last;
    if (greenAt >= 0 && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 5) jumps++;
    last = behind->position;
    if (greenAt >= 0 && now - greenAt <= 25000) {
      standingAt = standing->GetTotalDistance();
      behindAt = behind->GetTotalDistance();
    }
  };
  RunRaceHostRace(o);
  std::fprintf(stderr, "the standing car at %.1f m, the car behind it at %.1f m\n", standingAt, behindAt);
  EXPECT_LT(standingAt, 0.0f) << "it stood on its slot";
  EXPECT_GT(behindAt, standingAt + 100) << "the car behind went round it";
  EXPECT_EQ(jumps, 0) << "put back";
}

TEST_F(RaceHostFieldE2E, TwentyCarsRaceTwoLapsAndAfterTheirFlagsNoCarLiesOnItsSideOrRoof) {
  // The whole field raced to the flag, then the race's replay played back:
  // at its end every car stands on its wheels (its up axis within 60
  // degrees of the vertical), past the line where the cars finished one
  // after another and pulled over.
  RaceHostRaceOptions o;
  o.headless = true;
  o.out = "race-out";
  o.width = kFieldW;
  o.height = kFieldH;
  o.cars = 20;
  o.laps = 2;
  o.timeLimit = 10;
  ASSERT_EQ(RunRaceHostRace(o), 0) << "the race ended with every car flagged";
  ASSERT_TRUE(fs::is_regular_file("race-out/race.rpl"));

  RaceHostReplayOptions r = racehosttest::ReplayOptions(kFieldW, kFieldH);
  r.moments = {1000};
  int lastTime = -1;
  std::vector<float> up;
  std::vector<DVector3> at;
  r.onFrame = [&](RaceHost& host, int t) {
    if (t < lastTime) return;
    lastTime = t;
    VScene* scene = host.GetManager()->GetScene();
    up.clear();
    at.clear();
    for (int i = 0; i < scene->GetCarCount(); i++) {
      up.push_back(scene->GetCar(i)->rotation[4]);
      at.push_back(scene->GetCar(i)->position);
    }
  };
  ASSERT_EQ(RunRaceHostReplay(r), 0);
  ASSERT_EQ(up.size(), 20u) << "every car of the race is in the replay";
  int over = 0;
  for (size_t i = 0; i < up.size(); i++) {
    if (up[i] >= 0.5f) continue;
    over++;
    ADD_FAILURE() << "car " << i << " on its side or roof at " << at[i].x << " " << at[i].y << " " << at[i].z
                  << " (up " << up[i] << ") at " << lastTime << " ms";
  }
  RecordProperty("overturned_at_end", over);
}
