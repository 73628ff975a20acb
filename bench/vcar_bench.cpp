// The car step, the goal being 50 cars at 1 kHz on one core (at most 20 us
// per car step): 50 road cars (the default car on the sample car's Pacejka
// 89 tyre) spread along the sample track's road, driven round it at race
// speed as a race drives them: every step each car's driver steers for the
// road's centre some way ahead, holds the speed the road's bends allow
// (throttle and brakes) and shifts gear by the engine's speed. The cars
// start at that speed and are driven a second before the figures, so the
// tyres roll and no car stands. Each full step is made of SetControls, Step
// (surface queries, every part's forces and integration), the physics
// world's step and PostStep for every car. The figure is the time of one
// such round of 50 cars (the drivers' work is left out of it); items are
// car steps. BM_VCar_StepSplit gives the same rounds split per part. The
// counters of both: the cars' mean speed (m/s) and the share of wheels on
// the road over the timed rounds.
//
// The car's painted frame (BM_VCar_SceneFrame): the same 50 cars with their
// nodes in the scene graph (wheels, flares, shadows), 100 full skid-mark
// strips and rain at 1, on the display: every car's per-frame hand-over
// (VCar::Update with the wheels' models, marks and shadows) and the scene
// graph drawn once. No peer draws these; the figures are absolute: CPU time
// per frame, and the GL calls and draws of one frame as counters.
#include <dynel/pnewtonworld.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarrobot.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dcamera.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldrainnode.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>
#include "physicstrackengine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "appwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCars = 50;
// The gearbox's slot the cars start in (slot 0 is neutral, 1 reverse): the
// third gear, near the start speed's.
constexpr int kStartGear = 4;

bool KeepCleanup(void (*)()) {
  return true;
}

// The road car: the default car with the sample car's first tyre at every
// wheel.
void MakeRoadCar() {
  const std::string sample = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
  const size_t a = sample.find("wheel0\n{\n"), b = sample.find("\nwheel1\n");
  const std::string block = sample.substr(a + 9, b - (a + 9));
  std::string ini = "car\n{\n  name=Road\n  id=road_car\n  version=050b6\n}\n";
  for (int w = 0; w < 4; w++) ini += "wheel" + std::to_string(w) + "\n{\n" + block + "\n";
  fs::create_directories("data/cars/road");
  testkit::WriteFile("data/cars/road/car.ini", ini);
}

// The default car, the road car and the sample track in the working folder.
void CopyInstallation() {
  fs::create_directories("data/cars");
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
  fs::create_directories("data/tracks");
  fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
  MakeRoadCar();
}

// The sample track loaded whole into the graph; its road lines (0: none).
int LoadTrack(VTrackVRML* track, WorldScene* graph, BenchPhysicsTrackEngine* engine) {
  track->SetDir("data/tracks/ringwood");
  track->SetScene(graph);
  track->SetCanvasCheck([] { return true; });
  track->SetEngine(engine);
  return track->Load() ? track->spline.GetLineCount() : 0;
}

DVector3 RoadCentre(const VSplineLine& l) {
  return DVector3((l.left[0] + l.right[0]) * 0.5f, (l.left[1] + l.right[1]) * 0.5f,
                  (l.left[2] + l.right[2]) * 0.5f);
}

DVector3 Normalized(const DVector3& v) {
  const float n = v.Length();
  return n > 0 ? v * (1 / n) : DVector3(0, 0, 1);
}

// kCars road cars with these links, spread along the road (three road
// lines apart), each looking along it the way the lines run; false (none
// kept, the links cleared) when one does not load.
bool PlaceCars(const VCarLinks& links, const VTrackVRML& track, std::vector<std::unique_ptr<VCar>>* cars) {
  VCar::SetDefaultLinks(links);
  const VSplineLine* l = track.spline.GetLines();
  for (int i = 0; i < kCars; i++) {
    cars->push_back(std::make_unique<VCar>("road", 0));
    if (!cars->back()->Load()) {
      cars->clear();
      VCar::SetDefaultLinks(VCarLinks());
      return false;
    }
    cars->back()->Warp(VCarPlacement{RoadCentre(l[i * 3 + 1]), RoadCentre(l[i * 3])});
  }
  return true;
}

// The speed a driver holds at each road line: what the bend there allows at
// kGrip across (from the road's heading change over a few lines), at most
// kTop, and lower before a bend as braking at kBrake asks.
std::vector<float> SpeedProfile(const VSplineRep& spline) {
  constexpr float kTop = 38, kGrip = 6, kBrake = 5;  // m/s, m/s2, m/s2
  constexpr int kSpan = 3;                           // lines on either side
  const VSplineLine* l = spline.GetLines();
  const int n = spline.GetLineCount();
  auto heading = [&](int i) {
    const DVector3 d = RoadCentre(l[(i + 1) % n]) - RoadCentre(l[i % n]);
    return std::atan2(d.x, d.z);
  };
  std::vector<float> speed(n);
  for (int i = 0; i < n; i++) {
    float turn = heading(i + kSpan) - heading(i + n - kSpan);
    turn = std::fabs(std::remainder(turn, 6.2831853f));
    float along = 0;
    for (int k = -kSpan; k < kSpan; k++) along += l[(i + n + k) % n].length;
    const float curvature = along > 0 ? turn / along : 0;
    speed[i] = curvature > kGrip / (kTop * kTop) ? std::sqrt(kGrip / curvature) : kTop;
  }
  // Braking into the bends (twice round: the road's end joins its start).
  for (int pass = 0; pass < 2; pass++)
    for (int i = n - 1; i >= 0; i--)
      speed[i] =
          std::min(speed[i], std::sqrt(speed[(i + 1) % n] * speed[(i + 1) % n] + 2 * kBrake * l[i].length));
  return speed;
}

// A car's driver as a race has one: the controls of every step from where
// the car is. It steers for the road's centre as far ahead as the car goes
// in kAim (the arc from the car's way of moving to that point, as the
// computer driver steers), holds the road's speed (SpeedProfile) with
// throttle and brakes and shifts up above kUp and down below kDown (rpm; in
// a race the gearbox shifts by itself once a painted frame, which this
// benchmark does not run).
class RoadDriver {
 public:
  static constexpr float kAim = 0.7f;  // s
  static constexpr float kUp = 6000, kDown = 3000;

  RoadDriver(VCar* car_, const VSplineRep& spline_, const std::vector<float>& speed_, int line_)
      : car(car_), robot(car_), spline(spline_), speed(speed_), line(line_) {}

  float WantedSpeed() const { return speed[line]; }

  void Drive(VCarControls* c) {
    const VSplineLine* l = spline.GetLines();
    const int n = spline.GetLineCount();
    const DVector3 p = car->position;
    auto away = [&](int i) { return (RoadCentre(l[i % n]) - p).SquaredLength(); };
    // The nearest line as the car moves on (the road's end joins its start).
    for (int k = 0; k < n && away(line + 1) < away(line); k++) line = (line + 1) % n;
    const float v = car->velocity.Length();
    int aim = line;
    for (float ahead = 0; ahead < v * kAim || ahead < 5;) {
      ahead += l[aim].length > 0.1f ? l[aim].length : 0.1f;
      aim = (aim + 1) % n;
    }
    const DVector3 to = RoadCentre(l[aim]) - p;
    const float* r = car->rotation;
    const float fx = r[2], fz = r[8];
    const float angle = std::atan2(fz * to.x - fx * to.z, fx * to.x + fz * to.z);
    const DVector3& w = car->velocity;
    const float vx = w.x * r[0] + w.y * r[3] + w.z * r[6], vz = w.x * r[2] + w.y * r[5] + w.z * r[8];
    const float slip = vz > 3 ? std::atan2(vx, vz) : 0;
    const float reach = std::sqrt(to.x * to.x + to.z * to.z);
    const float bend = std::atan(2 * robot.GetWheelBase() * std::sin(angle - slip) / (reach > 1 ? reach : 1));
    const float half = 0.5f * robot.GetMaxSteerAngle();
    const float out = std::clamp(half > 1e-6f ? (slip + bend) / half : 0.0f, -1.0f, 1.0f);
    c->Clear();
    c->steer() = robot.GetSteeringLock() * 57.29578f * 0.5f * out;
    const float gap = speed[aim] - v;
    c->throttle() = std::clamp(gap * 0.5f, 0.0f, 1.0f);
    c->brakes() = std::clamp(-gap * 0.3f, 0.0f, 1.0f);
    // Gearbox slots: 0 neutral, 1 reverse, 2 first gear ...
    VGearBox* g = car->GetGearBox();
    const float rpm = car->GetEngine()->GetRPM();
    if (rpm > kUp && g->GetGear() < g->GetGearCount())
      g->SetGear(g->GetGear() + 1);
    else if (rpm < kDown && g->GetGear() > 2)
      g->SetGear(g->GetGear() - 1);
  }

 private:
  VCar* car;
  VCarRobot robot;
  const VSplineRep& spline;
  const std::vector<float>& speed;
  int line;
};

// The track's engine of the car step: a physics world and, when asked, a
// clock on the wheels' surface queries (the track's profile sections).
class CarStepTrackEngine : public BenchPhysicsTrackEngine {
 public:
  void ProfilePush(int section) override {
    if (timing && section == PROFILE_SURFACE_QUERY) start = std::chrono::steady_clock::now();
    open = section;
  }
  void ProfilePop() override {
    if (timing && open == PROFILE_SURFACE_QUERY)
      surfaceNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    open = 0;
  }
  bool timing = false;
  double surfaceNs = 0;

 private:
  std::chrono::steady_clock::time_point start;
  int open = 0;
};

// The sample track with its physics world and kCars road cars on its road,
// each with its driver, moving at race speed.
struct CarStepRig {
  // False (and the state skipped with the reason) when something did not load.
  bool Set(benchmark::State& state) {
    CopyInstallation();
    marlSetCleanupRegistrar(KeepCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    graph = std::make_unique<WorldScene>();
    track = std::make_unique<VTrackVRML>();
    const int lines = LoadTrack(track.get(), graph.get(), &engine);
    if (lines < kCars * 3 + 1) {
      state.SkipWithError("the sample track did not load with enough road lines");
      return false;
    }
    VCarLinks links;
    links.world = world.get();
    links.track = track.get();
    if (!PlaceCars(links, *track, &cars)) {
      state.SkipWithError("the road car did not load");
      return false;
    }
    const VSplineLine* l = track->spline.GetLines();
    speeds = SpeedProfile(track->spline);
    for (int i = 0; i < kCars; i++) {
      drivers.emplace_back(cars[i].get(), track->spline, speeds, i * 3 + 1);
      const DVector3 along = Normalized(RoadCentre(l[i * 3 + 1]) - RoadCentre(l[i * 3]));
      cars[i]->SetVelocity(along * drivers[i].WantedSpeed());
      cars[i]->GetGearBox()->SetGear(kStartGear);
    }
    // The wheels spin up and the gearboxes find their gears.
    for (int i = 0; i < 1000; i++) {
      Drive();
      Round();
    }
    return true;
  }
  ~CarStepRig() {
    cars.clear();
    VCar::SetDefaultLinks(VCarLinks());
  }
  // The cars' mean speed (m/s) and the share of their wheels on the road
  // as counters (summed by Tally over the timed rounds).
  void Tally() {
    for (auto& c : cars) {
      speedSum += c->velocity.Length();
      for (int w = 0; w < 4; w++)
        onRoad += (c->GetWheelPart(w)->surface.flags & VSurfaceInfo::ON_SPLINE) != 0;
    }
    tallies++;
  }
  void Count(benchmark::State& state) const {
    if (tallies == 0) return;
    state.counters["speed"] = speedSum / (tallies * kCars);
    state.counters["on_road"] = onRoad / (tallies * kCars * 4.0);
  }
  // Every driver's controls for the next round (outside the clock: the
  // drivers stand for the program's controllers and computer drivers).
  void Drive() {
    for (int i = 0; i < kCars; i++) drivers[i].Drive(&controls[i]);
  }
  // One full step of every car.
  void Round() {
    for (int i = 0; i < kCars; i++) {
      cars[i]->SetControls(controls[i]);
      cars[i]->Step();
    }
    world->Update(0.001f);
    for (auto& c : cars) c->PostStep();
  }

  testkit::TempDir dir{true};
  std::unique_ptr<PNewtonWorld> world;
  CarStepTrackEngine engine;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VTrackVRML> track;
  std::vector<std::unique_ptr<VCar>> cars;
  std::vector<float> speeds;
  std::vector<RoadDriver> drivers;
  VCarControls controls[kCars];
  double speedSum = 0, onRoad = 0;
  int tallies = 0;
};

void BM_VCar_Step(benchmark::State& state) {
  CarStepRig rig;
  if (!rig.Set(state)) return;
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.Drive();
    // A sample of the rounds for the counters.
    if ((n++ & 63) == 0) rig.Tally();
    state.ResumeTiming();
    rig.Round();
  }
  rig.Count(state);
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_VCar_Step)->Unit(benchmark::kMicrosecond);

// The same rounds split per part: every car's step goes through a stage
// table that times each call of a part. The clock reads (two per call, about
// 35 calls per car step) cost about as much as the parts themselves, so the
// split's sum lies well above BM_VCar_Step's figure: read it as shares.
// Counters: microseconds per car step for each stage that ran, for the
// physics world's step (shared by the cars, divided among them), the
// post-step, and what the car step does besides its parts ("step_other":
// controls, steering, timers, lines, and part of the clock reads); and the
// wheels' surface queries ("surface_query", within the wheels' pre-step).
class TimedStages : public VCarStepStages {
 public:
  void Run(VCar& car, Stage stage, int index) override {
    const auto t0 = std::chrono::steady_clock::now();
    VCarStepStages::Run(car, stage, index);
    ns[stage] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  double ns[STAGE_COUNT] = {};
};

void BM_VCar_StepSplit(benchmark::State& state) {
  CarStepRig rig;
  if (!rig.Set(state)) return;
  TimedStages timed;
  for (auto& c : rig.cars) c->SetStepStages(&timed);
  rig.engine.timing = true;
  using Clock = std::chrono::steady_clock;
  double stepNs = 0, worldNs = 0, postNs = 0;
  for (auto _ : state) {
    rig.Drive();
    const auto t0 = Clock::now();
    for (int i = 0; i < kCars; i++) {
      rig.cars[i]->SetControls(rig.controls[i]);
      rig.cars[i]->Step();
    }
    const auto t1 = Clock::now();
    rig.world->Update(0.001f);
    const auto t2 = Clock::now();
    for (auto& c : rig.cars) c->PostStep();
    const auto t3 = Clock::now();
    stepNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    worldNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    postNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    rig.Tally();
  }
  rig.Count(state);
  for (auto& c : rig.cars) c->SetStepStages(nullptr);
  const double perCarStep = 1000.0 * double(state.iterations()) * kCars;  // ns -> us per car step
  if (perCarStep <= 0) return;
  double parts = 0;
  for (int s = 0; s < VCarStepStages::STAGE_COUNT; s++) {
    parts += timed.ns[s];
    if (timed.ns[s] <= 0) continue;
    std::string name = VCarStepStages::GetName(s);
    for (char& ch : name)
      if (ch == ' ' || ch == '-') ch = '_';
    state.counters[name] = timed.ns[s] / perCarStep;
  }
  state.counters["step_other"] = (stepNs - parts) / perCarStep;
  state.counters["surface_query"] = rig.engine.surfaceNs / perCarStep;
  state.counters["world"] = worldNs / perCarStep;
  state.counters["post_step"] = postNs / perCarStep;
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_VCar_StepSplit)->Unit(benchmark::kMicrosecond);

void BM_VCar_SceneFrame(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("carbench", "Car scene benchmark", 256, 256, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  testkit::TempDir dir(true);
  CopyInstallation();
  {
    // Two headlights per car.
    std::string ini = testkit::ReadFile("data/cars/road/car.ini");
    ini +=
        "flares\n{\n  flare0\n  {\n    position=0.6 0.6 2\n    normal=0 0 1\n  }\n"
        "  flare1\n  {\n    position=-0.6 0.6 2\n    normal=0 0 1\n  }\n}\n";
    testkit::WriteFile("data/cars/road/car.ini", ini);
  }
  const std::string shaders = VT_SOURCE_DIR "/data/renderer/shaders";
  PNewtonWorld world;
  BenchPhysicsTrackEngine engine;
  engine.world = &world;
  WorldScene graph(WorldRenderer::Make);
  static_cast<WorldRenderer*>(graph.GetRenderer())->SetShaderFolder(shaders.c_str());
  VTrackVRML track;
  const int lines = LoadTrack(&track, &graph, &engine);
  if (lines < kCars * 3 + 1) {
    state.SkipWithError("the sample track did not load with enough road lines");
    return;
  }
  testkit::WriteFile("fx.ini", "fx\n{\n  skid_mark_enable=1\n  skid_mark_buffer=500\n}\n");
  QInfo fx("fx.ini");
  WorldSkidmarkNode skids(&graph, "skidmark");
  skids.Create(&fx, "fx", shaders.c_str());
  graph.AddNode(&skids);
  const VSplineLine* l = track.spline.GetLines();
  for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) {
    int used = skids.TakeStrip(s);
    const DVector3 a = RoadCentre(l[s % lines]);
    for (int k = 0; k < skids.GetPointsPerStrip(); k++)
      used = skids.AddPoint(used, a + DVector3(float(s % 4) * 0.4f, 0.01f, float(k) * 0.3f), 1, 0.3f);
  }
  WorldRainNode rain(&graph, "rain");
  rain.LoadSettings(nullptr, "renderer.rain", shaders.c_str());
  rain.SetRain(1);
  graph.AddNode(&rain);
  VCarLinks links;
  links.world = &world;
  links.track = &track;
  links.graph = &graph;
  links.skidMarks = &skids;
  std::vector<std::unique_ptr<VCar>> cars;
  if (!PlaceCars(links, track, &cars)) {
    state.SkipWithError("the road car did not load");
    return;
  }
  for (auto& c : cars) c->SetLights(true);
  for (int i = 0; i < 20; i++) {
    for (auto& c : cars) c->Step();
    world.Update(0.001f);
    for (auto& c : cars) c->PostStep();
  }
  DCamera* cam = graph.GetCamera();
  cam->method = DCamera::METHOD_LOOKAT;
  cam->position = cars[0]->position + DVector3(0, 30, -40);
  cam->target = cars[0]->position;
  cam->up = DVector3(0, 1, 0);
  cam->fov = 60;
  cam->aspect = 1;
  cam->viewportWidth = cam->viewportHeight = 256;
  graph.GetPipe()->Sync();
  auto frame = [&]() {
    for (auto& c : cars) c->Update();
    graph.Render();
  };
  frame();
  for (auto _ : state) frame();
  {
    DGLRecorder rec;
    frame();
    state.counters["glcalls"] = double(rec.Total());
    state.counters["draws"] =
        double(rec.Count("glDrawElements") + rec.Count("glDrawArrays") + rec.Count("glEnd"));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  cars.clear();
  VCar::SetDefaultLinks(VCarLinks());
}
BENCHMARK(BM_VCar_SceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
