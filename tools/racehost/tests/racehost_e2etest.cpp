// The race host with the sample car on the sample track under the test
// run's display: the car, driven at speed and braked hard with the
// slip-length friction circle, lays skid marks that a picture of the road
// behind it shows; the engine saves them when it ends and the next start
// shows them again. Rain and a night headlight (the car's flares) are read
// back from the frame the same way. The sun is a stand-in set on the car.
#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <marl/dcamera.h>
#include <marl/dglobal.h>
#include <marl/dpipe.h>
#include <tessel/qapp.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldflarenode.h>
#include <world/worldprojectedshadownode.h>
#include <world/worldrainnode.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 160;

std::atomic<uint32_t> g_hostNow{0};
uint32_t HostNow() {
  return g_hostNow.load();
}

// The settings of the runs: the slip-length friction circle (3) without
// which wheels lay no marks, marks on and saved, the simulation on the main
// thread.
const char* kSettings =
    "physics\n{\n  async=0\n}\n"
    "graphics\n{\n  default_font=din14\n}\n"
    "dbg_car\n{\n  friction_circle_method=3\n}\n"
    "fx\n{\n  skid_mark_enable=1\n  skid_mark_save=1\n  skid_mark_buffer=400\n}\n"
    "audio\n{\n  enable=0\n}\n";

class RaceHostDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The track folder is the test's own: the marks are saved into it.
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini", kSettings);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host e2e test", kSize, kSize));
    marlGetDGlobal();
    g_hostNow = 100;
    QTimer::SetClock(HostNow);
  }
  void TearDown() override {
    QTimer::SetClock(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  static RaceHost::Options Sample() {
    RaceHost::Options o;
    o.car = "sample";
    return o;
  }
  // Frames of 20 ms of simulated time each.
  static void Run(RaceHost& host, int frames) {
    for (int i = 0; i < frames; i++) {
      g_hostNow += 20;
      host.Frame();
    }
  }
  // The view: straight down from 25 m onto the road 20 m behind the point,
  // the heading up the picture.
  static void Look(WorldScene* graph, const DVector3& at, const DVector3& heading) {
    DCamera* c = graph->GetCamera();
    c->method = DCamera::METHOD_LOOKAT;
    const DVector3 mid = at - heading * 20;
    c->position = mid + DVector3(0, 25, 0);
    c->target = mid;
    c->up = heading;
    c->offset = DVector3();
    c->fov = 60;
    c->aspect = 1;
    c->viewportWidth = c->viewportHeight = kSize;
    graph->GetPipe()->Sync();
  }
  // The scene graph drawn on a cleared back buffer and read back.
  std::vector<uint8_t> Frame(WorldScene* graph, const char* name) {
    glReadBuffer(GL_BACK);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    graph->Render();
    glFinish();
    std::vector<uint8_t> f(size_t(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, f.data());
    if (const char* dir = std::getenv("VT_EFFECTS_FRAMES")) {
      if (FILE* out = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb")) {
        std::fprintf(out, "P6 %d %d 255\n", kSize, kSize);
        for (int y = kSize - 1; y >= 0; y--)
          for (int x = 0; x < kSize; x++) std::fwrite(&f[size_t(y * kSize + x) * 4], 1, 3, out);
        std::fclose(out);
      }
    }
    return f;
  }
  // Pixels darker (or brighter with sign -1) in a than in b by more than
  // the step, summed over the channels.
  static int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int sign, int step) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      const int da = a[i] + a[i + 1] + a[i + 2], db = b[i] + b[i + 1] + b[i + 2];
      n += sign * (db - da) > step;
    }
    return n;
  }
  static int MarkPoints(const WorldSkidmarkNode* skids) {
    int n = 0;
    for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) n += skids->GetCount(s);
    return n;
  }

  testkit::TempDir dir{true};
};

WorldSkidmarkNode* Skids(VManager* m) {
  return static_cast<WorldSkidmarkNode*>(m->GetSlot(VManager::SLOT_SKIDMARKS).object);
}

}  // namespace

TEST_F(RaceHostDisplay, HardBrakingLeavesMarksThatComeBackAfterARestart) {
  DVector3 stop, heading;
  std::vector<uint8_t> before, marked;
  {
    ReportCapture quiet;
    RaceHost host(Sample());
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VCar* car = host.GetVehicle(0);
    ASSERT_NE(car, nullptr);
    WorldScene* graph = host.GetManager()->GetSceneGraph();
    WorldSkidmarkNode* skids = Skids(host.GetManager());
    ASSERT_NE(skids, nullptr);
    host.Start();
    Run(host, 25);  // settle on the grid
    const float* m = car->GetBody()->GetRotationMatrix().m;
    heading = DVector3(m[2], 0, m[8]);
    EXPECT_EQ(MarkPoints(skids), 0) << "standing cars lay no marks";
    // At 25 m/s down the straight, brakes full on: the wheels lock.
    car->SetVelocity(heading * 25);
    VCarControls brake;
    brake.brakes() = 1;
    car->SetControls(brake);
    Run(host, 200);
    EXPECT_LT(car->GetSpeed(), 15.0f);
    EXPECT_GT(MarkPoints(skids), 20) << "locked wheels lay their strips";
    stop = car->position;
    // The picture behind the car, with the marks and without.
    Look(graph, stop, heading);
    car->Hide();  // the road, not the car, is looked at
    marked = Frame(graph, "marks");
    skids->Disable();
    before = Frame(graph, "marks_off");
    skids->Enable();
    EXPECT_GT(Changed(marked, before, 1, 30), 50) << "the marks darken the road behind the car";
  }
  ASSERT_TRUE(fs::exists("data/tracks/ringwood/skids.bin")) << "saved when the engine ended";
  {
    // Restarted: the marks come back from the track folder.
    ReportCapture quiet;
    RaceHost host(Sample());
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    WorldScene* graph = host.GetManager()->GetSceneGraph();
    WorldSkidmarkNode* skids = Skids(host.GetManager());
    EXPECT_GT(MarkPoints(skids), 20);
    host.GetVehicle(0)->Hide();
    Look(graph, stop, heading);
    const std::vector<uint8_t> again = Frame(graph, "marks_restart");
    skids->Disable();
    const std::vector<uint8_t> off = Frame(graph, "marks_restart_off");
    EXPECT_GT(Changed(again, off, 1, 30), 50) << "the marks show again after the restart";
  }
}

TEST_F(RaceHostDisplay, RainAndANightHeadlightShowInTheFrame) {
  // The sample car with two headlights.
  fs::remove("data/cars");
  fs::create_directories("data/cars");
  fs::copy(fs::path(VT_SOURCE_DIR) / "data/cars", "data/cars", fs::copy_options::recursive);
  std::string ini = testkit::ReadFile("data/cars/sample/car.ini");
  ini +=
      "flares\n{\n  flare0\n  {\n    position=0.6 0.6 2.2\n    normal=0 0 1\n    size_factor=4\n  }\n"
      "  flare1\n  {\n    position=-0.6 0.6 2.2\n    normal=0 0 1\n    size_factor=4\n  }\n}\n";
  testkit::WriteFile("data/cars/sample/car.ini", ini);
  ReportCapture quiet;
  RaceHost host(Sample());
  ASSERT_TRUE(host.IsOk()) << quiet.All();
  VCar* car = host.GetVehicle(0);
  WorldScene* graph = host.GetManager()->GetSceneGraph();
  host.Start();
  Run(host, 10);
  const float* m = car->GetBody()->GetRotationMatrix().m;
  const DVector3 heading(m[2], 0, m[8]);
  // Looking at the car's front from ahead.
  DCamera* c = graph->GetCamera();
  c->method = DCamera::METHOD_LOOKAT;
  c->position = car->position + heading * 8 + DVector3(0, 1.5f, 0);
  c->target = car->position;
  c->up = DVector3(0, 1, 0);
  c->offset = DVector3();
  c->fov = 60;
  c->aspect = 1;
  c->viewportWidth = c->viewportHeight = kSize;
  graph->GetPipe()->Sync();

  // Day: lights off. Night (the stand-in sun below the horizon): on.
  car->SetSun(DVector3(0.3f, 0.8f, 0), false);
  Run(host, 2);
  ASSERT_EQ(car->GetFlareCount(), 2);
  EXPECT_FALSE(car->GetFlareNode(0)->IsEnabled());
  const std::vector<uint8_t> day = Frame(graph, "day");
  car->SetSun(DVector3(0.3f, -0.5f, 0), true);
  Run(host, 2);
  EXPECT_TRUE(car->GetLights());
  EXPECT_TRUE(car->GetFlareNode(0)->IsEnabled());
  const std::vector<uint8_t> night = Frame(graph, "night_headlights");
  EXPECT_GT(Changed(night, day, -1, 60), 10) << "the headlights glow";
  EXPECT_EQ(car->GetProjectedShadow()->alpha, 0) << "no sun, no shadow";

  // Rain: streaks over the same view.
  auto* rain = static_cast<WorldRainNode*>(host.GetManager()->GetSlot(VManager::SLOT_RAIN).object);
  ASSERT_NE(rain, nullptr);
  car->SetLights(false);
  Run(host, 2);
  const std::vector<uint8_t> dry = Frame(graph, "dry");
  rain->SetRain(1);
  car->SetWeather(1, 12);
  Run(host, 5);
  const std::vector<uint8_t> wet = Frame(graph, "rain");
  EXPECT_GT(Changed(wet, dry, -1, 30) + Changed(wet, dry, 1, 30), 50) << "rain streaks over the view";
}
