// The wheel on the sample track (a copy of data/tracks/ringwood): its
// surface query finds the road model with its surface type, a quarter car
// settles on it at its static load, and a wheel rolling along the road
// keeps its contact over the track's own triangles and spline.
#include <engine/track/vsplinerep.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vwheel.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include "support/wheelrig.h"
#include "tyresets.h"

namespace fs = std::filesystem;

namespace {

class VWheel_SampleTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", folder);
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    scene = std::make_unique<WorldScene>();
    track = std::make_unique<VTrackVRML>();
    track->SetDir(folder.c_str());
    track->SetScene(scene.get());
    track->SetCanvasCheck([] { return true; });
    track->SetEngine(&engine);
    ReportCapture quiet;
    loaded = track->Load();
  }
  void TearDown() override {
    track.reset();
    scene.reset();
    world.reset();
  }
  // The road point of spline line i at a fraction across the road.
  DVector3 RoadPoint(int i, float across) const {
    const VSplineLine& a = track->spline.GetLines()[i % track->spline.GetLineCount()];
    float p[3];
    for (int c = 0; c < 3; c++) p[c] = a.left[c] + (a.right[c] - a.left[c]) * across;
    return DVector3(p[0], p[1], p[2]);
  }
  // Puts the quarter car's contact point `gap` above the point.
  static void PlaceOver(standin::QuarterCar& q, const DVector3& p, float gap) {
    const DVector3 contact(q.wheel.centre.x, q.wheel.centre.y - q.wheel.radius, q.wheel.centre.z);
    q.ground.bodyPosition = DVector3(p.x - contact.x, p.y + gap - contact.y, p.z - contact.z);
  }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  const std::string folder = dir.file("ringwood");
  std::unique_ptr<PNewtonWorld> world;
  tracktest::Engine engine;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<VTrackVRML> track;
  bool loaded = false;
};

TEST_F(VWheel_SampleTrack, SettlesOnTheRoadAtItsStaticLoad) {
  ASSERT_TRUE(loaded);
  const struct {
    int line;
    float across;
  } places[] = {{0, 0.5f}, {57, 0.3f}, {140, 0.7f}};
  for (const auto& at : places) {
    standin::QuarterCar q;
    q.ground.track = track.get();
    q.bodyFree = true;
    q.Load(standin::QuarterCar::DefaultIni(), false);
    ClearClassicShifts(q.wheel.tire);
    const DVector3 p = RoadPoint(at.line, at.across);
    PlaceOver(q, p, 0.03f);
    q.Steps(5000);
    ASSERT_NE(q.wheel.surface.surface, nullptr);
    EXPECT_EQ(q.wheel.surface.surface->type, VSurfaceType::ROAD) << at.line;
    EXPECT_TRUE(q.wheel.contact);
    const float want = (q.cornerMass + q.wheel.mass) * 9.80665f;
    // The road is not level: the load along the body's up axis carries the
    // corner within a few percent.
    EXPECT_NEAR(q.wheel.load, want, want * 0.05f) << at.line;
    EXPECT_NEAR(q.wheel.verticalVelocity, 0, 1e-2f);
  }
}

TEST_F(VWheel_SampleTrack, RollsAlongTheRoadKeepingContact) {
  ASSERT_TRUE(loaded);
  standin::QuarterCar q;
  q.ground.track = track.get();
  q.bodyFree = true;
  q.Load(standin::QuarterCar::DefaultIni(), false);
  const int lines = track->spline.GetLineCount();
  PlaceOver(q, RoadPoint(0, 0.5f), 0.0f);
  q.Steps(1000);
  int inContact = 0, steps = 0;
  // Along the road's middle line by line at about 15 m/s.
  for (int i = 0; i < lines / 4; i++) {
    const DVector3 a = RoadPoint(i, 0.5f), b = RoadPoint(i + 1, 0.5f);
    const DVector3 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const int n = int(len / 0.015f) + 1;
    q.ground.bodyVelocity.x = d.x / len * 15;
    q.ground.bodyVelocity.z = d.z / len * 15;
    q.wheel.spinVelocity = 15 / 0.3f;
    for (int k = 0; k < n; k++) {
      q.ground.bodyPosition.x += d.x / float(n);
      q.ground.bodyPosition.z += d.z / float(n);
      q.Step();
      steps++;
      inContact += q.wheel.contact;
      ASSERT_TRUE(std::isfinite(q.wheel.load) && std::isfinite(q.wheel.Fx) && std::isfinite(q.wheel.Fy));
    }
  }
  EXPECT_GT(steps, 1000);
  EXPECT_GT(inContact, steps * 95 / 100);
}

}  // namespace
