// A car's exhaust: its two particle systems, the backfire type's fallback,
// the emit-and-rest rhythm at 1 ms and 16 ms updates, and where the flames
// start.
#include <engine/session/vcarexhaust.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vscenecar.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

namespace {
const char* kExhaustParticles =
    "backfire\n{\n  max_particles=100\n}\nflames\n{\n  max_particles=100\n}\n"
    "smoke_exhaust\n{\n  max_particles=100\n}\n";

class VCarExhaustTest : public ::testing::Test {
 protected:
  WorldScene scene;
  QInfo info{""};
  VParticleManager* pm = nullptr;
  VSceneCar car;
  void SetUp() override {
    info.ReadText(kExhaustParticles, std::strlen(kExhaustParticles));
    pm = new VParticleManager(&scene, &info, "");
    car.folderName = "gt";
  }
  void TearDown() override { delete pm; }
  // Milliseconds of emission over `seconds` at one update per `step` ms.
  int EmittingMs(VCarExhaust& e, int seconds, int step) {
    int emitting = 0;
    for (int t = 0; t < seconds * 1000; t += step)
      if (e.Update(t)) emitting += step;
    return emitting;
  }
};
}  // namespace

TEST_F(VCarExhaustTest, MakesItsSystemsAndFallsBackToBackfire) {
  {
    VCarExhaust e(1, DVector3(0, 0, -2), DVector3(0, 0, -1), "flames", &car, pm);
    ASSERT_NE(e.GetBackfire(), nullptr);
    EXPECT_EQ(pm->FindSystem("gt_backfiresystem for exhaust1: 'flames'"), e.GetBackfire());
    EXPECT_EQ(pm->FindSystem("gtsmoke_exhaust nr: 1"), e.GetSmoke());
  }
  EXPECT_EQ(pm->GetCount(), 3);  // both removed again
  ReportCapture rc;
  VCarExhaust e(0, DVector3(0, 0, -2), DVector3(0, 0, -1), "napalm", &car, pm);
  ASSERT_NE(e.GetBackfire(), nullptr);
  EXPECT_EQ(pm->FindSystem("gt_backfiresystem for exhaust0: 'backfire'"), e.GetBackfire());
}

// Cars of one folder in a session: the second car's systems carry its scene
// index, so both cars get flames and smoke.
TEST_F(VCarExhaustTest, TwoCarsOfOneFolderEachGetTheirSystems) {
  VSceneCar second;
  second.folderName = "gt";
  second.sceneIndex = 1;
  VCarExhaust a(0, DVector3(0, 0, -2), DVector3(0, 0, -1), "flames", &car, pm);
  VCarExhaust b(0, DVector3(0, 0, -2), DVector3(0, 0, -1), "flames", &second, pm);
  ASSERT_NE(a.GetBackfire(), nullptr);
  ASSERT_NE(b.GetBackfire(), nullptr);
  EXPECT_NE(a.GetBackfire(), b.GetBackfire());
  EXPECT_EQ(pm->FindSystem("gt_1_backfiresystem for exhaust0: 'flames'"), b.GetBackfire());
  EXPECT_EQ(pm->FindSystem("gt_1smoke_exhaust nr: 0"), b.GetSmoke());
}

TEST_F(VCarExhaustTest, EmitsAboutATenthOfEverySecond) {
  for (int step : {1, 16}) {
    SCOPED_TRACE(step);
    VCarExhaust e(0, DVector3(0, 0, 0), DVector3(0, 0, -1), "backfire", &car, pm);
    e.SetTiming(100, 900);
    const int ms = EmittingMs(e, 10, step);
    EXPECT_GT(ms, 10 * 80);
    EXPECT_LT(ms, 10 * 130);
  }
}

TEST_F(VCarExhaustTest, FlamesStartAtTheOutletAlongItsDirection) {
  car.Place(DVector3(10, 1, 5), float(M_PI / 2));  // facing +x
  VCarExhaust e(0, DVector3(0.5f, 0.2f, -2), DVector3(0, 0, -1), "backfire", &car, pm);
  const DVector3 p = e.WorldPosition();
  EXPECT_NEAR(p.x, 10 - 2, 1e-4f);
  EXPECT_NEAR(p.y, 1.2f, 1e-4f);
  EXPECT_NEAR(p.z, 5 - 0.5f, 1e-4f);
  e.GetBackfire()->SetStartVelocity(DVector3(0, 3, 4));
  ASSERT_TRUE(e.Update(0));
  const DVector3 v = e.GetBackfire()->GetStartVelocity();
  EXPECT_NEAR(v.x, -5, 1e-4f);  // out of the back of the car, same speed
  EXPECT_NEAR(v.y, 0, 1e-4f);
  EXPECT_NEAR(v.z, 0, 1e-4f);
  EXPECT_GT(e.GetBackfire()->GetLiveCount(), 0);
}
