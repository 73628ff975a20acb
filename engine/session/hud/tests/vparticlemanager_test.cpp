// The particle manager: one system per particles.ini type, added, found and
// removed by name, and torn down with its systems.
#include <engine/session/vparticlemanager.h>

#include <cstring>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

namespace {
const char* kParticles =
    "smoke\n{\n  max_particles=10\n}\ndust\n{\n  max_particles=10\n}\nsparks\n{\n  max_particles=10\n}\n";

// SetUp fills info before each test body runs, so a manager built in the body finds its types
// there. The manager is given pointers to scene and info, and as fixture members both outlive it.
class VParticleManagerTest : public ::testing::Test {
 protected:
  WorldScene scene;
  QInfo info{""};
  void SetUp() override { info.ReadText(kParticles, std::strlen(kParticles)); }
};
}  // namespace

TEST_F(VParticleManagerTest, EveryTypeBecomesANamedSystem) {
  auto* pm = new VParticleManager(&scene, &info, "data/renderer/shaders");
  EXPECT_EQ(pm->GetCount(), 3);
  EXPECT_EQ(scene.GetRoot(), pm);  // an empty scene graph: the manager is its root
  for (const char* n : {"smoke", "dust", "sparks"}) {
    WorldParticleEmitter* s = pm->FindSystem(n);
    ASSERT_NE(s, nullptr) << n;
    EXPECT_EQ(s->GetParent(), pm);
  }
  EXPECT_EQ(pm->FindSystem("rain"), nullptr);
  delete pm;
}

TEST_F(VParticleManagerTest, AddingFindsTypesAndRefusesTakenNames) {
  VParticleManager pm(&scene, &info, "");
  // Capturing starts after the manager is built, so the reports checked below come from the
  // AddSystem calls.
  ReportCapture rc;
  WorldParticleEmitter* s = nullptr;
  EXPECT_TRUE(pm.AddSystem("smoke", "car1_smoke", &s));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pm.FindSystem("car1_smoke"), s);
  // A non-null marker that is never dereferenced: finding null afterwards proves that the refused
  // call itself cleared the output.
  WorldParticleEmitter* t = reinterpret_cast<WorldParticleEmitter*>(1);
  EXPECT_FALSE(pm.AddSystem("dust", "car1_smoke", &t));
  EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(rc.Reported("VParticleManager: Adding particle system failed"));
  EXPECT_EQ(pm.FindSystem("car1_smoke"), s);
  EXPECT_FALSE(pm.AddSystem("fire", "x", &t));
  EXPECT_TRUE(
      rc.Reported("VParticleManager: tried to add particle system with type 'fire' and name: 'x'. Not found "
                  "in particles.ini"));
  // Three systems from the types plus car1_smoke make 4; neither refused call may leave an entry
  // behind.
  EXPECT_EQ(pm.GetCount(), 4);
}

TEST_F(VParticleManagerTest, RemovingTwiceFailsTheSecondTime) {
  VParticleManager pm(&scene, &info, "");
  WorldParticleEmitter* s = pm.FindSystem("dust");
  ReportCapture rc;
  EXPECT_TRUE(pm.RemoveSystem(s));
  EXPECT_EQ(pm.FindSystem("dust"), nullptr);
  // The same pointer again, now no longer listed: the call must fail with a report.
  EXPECT_FALSE(pm.RemoveSystem(s));
  EXPECT_TRUE(rc.Reported("system not found"));
  // Smoke and sparks are still there, so RemoveAll has two systems to remove; the child check
  // shows that they leave the scene graph too, not just the count.
  pm.RemoveAll();
  EXPECT_EQ(pm.GetCount(), 0);
  EXPECT_EQ(pm.GetFirstChild(), nullptr);
}
