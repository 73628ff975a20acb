// Particle systems without a display: settings, spawning (counts, rate
// limit, reuse of the shortest-lived particle, texture aspect), stepping,
// influences, reloading, and the wind record.
#include "support/worldfixture.h"

#include <marl/dtexture.h>
#include <marl/marlrandom.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldparticleemitter.h>
#include <world/worldparticleinfluence.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

// Adds a capture of reports, a scene and at most one emitter to the world fixture. TearDown
// releases the emitter before the scene it was built on, then the test's texture, and the capture
// last.
class WorldParticleEmitterTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Spawning draws random numbers, so a fixed seed makes each test start from the same sequence.
    marlSeedRandom(1);
    reports = std::make_unique<ReportCapture>();
    scene = MakeScene();
  }
  void TearDown() override {
    emitter.reset();
    scene.reset();
    // Detach returns true when no reference is left, and only then may the texture be deleted. The
    // emitter is already gone at this point, and texture stays null in tests that do not set it.
    if (texture && texture->Detach()) delete texture;
    reports.reset();
    WorldTest::TearDown();
  }
  // An emitter "smoke" from the keys (inside its subtree).
  WorldParticleEmitter* Make(const std::string& keys) {
    // The directory lasts only until Make returns. The parsed settings are kept in info because
    // some tests hand them to Reload or AddInfluence later.
    testkit::TempDir dir(true);
    testkit::WriteFile("p.ini", "smoke\n{\n  texture=smoke.tga\n" + keys + "}\n");
    info = std::make_unique<QInfo>("p.ini");
    // A second Make in one test ends the old emitter before the new one is built, so two emitters
    // are not alive together. Pointers from an earlier call are invalid afterwards.
    emitter.reset();
    emitter =
        std::make_unique<WorldParticleEmitter>(scene.get(), info.get(), "smoke", "data/renderer/shaders");
    scene->AddNode(emitter.get());
    return emitter.get();
  }
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<WorldParticleEmitter> emitter;
  DTexture* texture = nullptr;
};

TEST_F(WorldParticleEmitterTest, PoolSizeIsLimited) {
  // The pool holds at least one particle and at most 65535, whatever the file asks for.
  struct Case {
    int max, pool;
  } cases[] = {{0, 1}, {-5, 1}, {100000, 65535}, {10, 10}};
  for (const Case& c : cases) {
    Make("  max=" + std::to_string(c.max) + "\n");
    EXPECT_EQ(emitter->GetMaxParticles(), c.pool) << c.max;
  }
  Make("");
  EXPECT_EQ(emitter->GetMaxParticles(), 10);
  EXPECT_STREQ(emitter->TypeName(), "particleSystem");
  EXPECT_TRUE(emitter->HasFlags(WorldNode::FLAG_SELF_PAINT));
  EXPECT_TRUE(emitter->HasFlags(WorldNode::FLAG_UPDATE));
  EXPECT_FLOAT_EQ(emitter->GetLife(), 5.0f);
  // With -1 spawning has no rate limit; the full pool test relies on this when it spawns four
  // times in a row.
  EXPECT_EQ(emitter->GetMaxSpawnsPerSecond(), -1);
}

TEST_F(WorldParticleEmitterTest, EmptyTextureFallsBackToStub) {
  testkit::TempDir dir(true);
  testkit::WriteFile("p.ini", "dust\n{\n  max=4\n}\n");
  QInfo i("p.ini");
  // The warning comes from the constructor, which loads the settings itself.
  WorldParticleEmitter e(scene.get(), &i, "dust", "data/renderer/shaders");
  EXPECT_TRUE(reports->Warned("WorldParticleEmitter:LoadSettings(); texture for 'dust.texture' is empty"));
}

// Count times particles-per-spawn particles, no more.
TEST_F(WorldParticleEmitterTest, SpawnMakesTheParticlesAskedFor) {
  // A negative count still spawns once, while 0 spawns nothing. The last case asks for 2 x 100 =
  // 200 particles and ends with the 50 that the pool holds.
  struct Case {
    int perSpawn, count, made;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {1, -3, 1}, {3, 2, 6}, {2, 100, 50}};
  for (const Case& c : cases) {
    Make("  max=50\n  particles_per_spawn=" + std::to_string(c.perSpawn) + "\n");
    emitter->Spawn(DVector3(1, 2, 3), nullptr, nullptr, c.count);
    EXPECT_EQ(emitter->GetLiveCount(), c.made) << c.perSpawn << " x " << c.count;
  }
  // The emitter of the last case is still in use. Its settings give no colour, life or floor, so
  // these are the defaults; the floor lies so low that it ends no particle in practice.
  const WorldParticle* p = emitter->GetLiveParticle(0);
  EXPECT_EQ(p->position, DVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(p->color[0], 1.0f);
  EXPECT_FLOAT_EQ(p->lifeLeft, 5.0f);
  EXPECT_FLOAT_EQ(p->floor, -9999.0f);
}

TEST_F(WorldParticleEmitterTest, SpawnRateLimitRunsOnAnimatedTime) {
  // Ten spawns per second means 0.1 s between them, so the second of the two calls below is
  // dropped.
  Make("  max=50\n  max_spawns_per_second=10\n");
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  EXPECT_EQ(emitter->GetLiveCount(), 1);
  for (int i = 0; i < 50; i++) scene->Update(0.001f);  // 50 ms of steps
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  EXPECT_EQ(emitter->GetLiveCount(), 1);
  // That makes 110 ms since the accepted spawn but only 60 ms since the refused one, so a refused
  // call does not restart the wait.
  for (int i = 0; i < 60; i++) scene->Update(0.001f);
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  EXPECT_EQ(emitter->GetLiveCount(), 2);
}

TEST_F(WorldParticleEmitterTest, FullPoolReusesTheShortestLife) {
  Make("  max=3\n");
  const float lives[3] = {1.0f, 0.2f, 0.5f};
  for (float l : lives) {
    emitter->Spawn(DVector3(), nullptr, nullptr, 1);
    // A new particle goes to the end of the live ones, so the last index is the one just spawned.
    emitter->GetLiveParticle(emitter->GetLiveCount() - 1)->lifeLeft = l;
  }
  // With no slot free, the particle with 0.2 s left is overwritten in place. It keeps index 1, the
  // live count stays at 3 and the life starts again at the default.
  emitter->Spawn(DVector3(7, 7, 7), nullptr, nullptr, 1);
  ASSERT_EQ(emitter->GetLiveCount(), 3);
  EXPECT_EQ(emitter->GetLiveParticle(1)->position, DVector3(7, 7, 7));
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(1)->lifeLeft, 5.0f);
}

TEST_F(WorldParticleEmitterTest, StepMovesGrowsAndEnds) {
  // Everything not set below is zero, so the results come from this one step: velocity y is 2 x
  // 0.5 = 1, then position y is 1 x 0.5, and size is 0.5 x 0.5 = 0.25. A true result means that
  // the particle has ended.
  WorldParticle p{};
  p.velocity.Set(1, 0, 0);
  p.acceleration.Set(0, 2, 0);
  p.growth = 0.5f;
  p.lifeLeft = 1.0f;
  p.floor = -100;
  EXPECT_FALSE(WorldParticleEmitter::StepParticle(&p, 0.5f));
  EXPECT_FLOAT_EQ(p.velocity.y, 1.0f);
  EXPECT_FLOAT_EQ(p.position.x, 0.5f);
  EXPECT_FLOAT_EQ(p.position.y, 0.5f);  // with the new velocity
  EXPECT_FLOAT_EQ(p.size.x, 0.25f);
  EXPECT_TRUE(WorldParticleEmitter::StepParticle(&p, 0.5f));  // life used up
  WorldParticle q{};
  q.lifeLeft = 10;
  // Position and size are zero, so the particle's bottom is at y = 0, below the floor. It ends
  // with nearly all its life left.
  q.floor = 0.1f;  // above the particle's bottom
  EXPECT_TRUE(WorldParticleEmitter::StepParticle(&q, 0.01f));
}

TEST_F(WorldParticleEmitterTest, SimulationStepsMoveParticlesAndRemoveTheDead) {
  Make("  max=20\n  life=0.008\n  startvelocity=0,1,0\n");
  emitter->Spawn(DVector3(), nullptr, nullptr, 5);
  ASSERT_EQ(emitter->GetLiveCount(), 5);
  // The scene's step drives the emitter. After 5 ms each particle has 3 ms left and has moved 1 x
  // 0.005; the next step uses up the rest and removes all five.
  scene->Update(0.005f);
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(0)->position.y, 0.005f);
  scene->Update(0.005f);
  EXPECT_EQ(emitter->GetLiveCount(), 0);
}

TEST_F(WorldParticleEmitterTest, InfluencesActInOrder) {
  // The influences keep the order of the file. The start speed of 0.0005 is less than the 0.001
  // that friction takes away in a 1 ms step, so the particle has to stop at zero and not turn
  // back.
  Make("  max=5\n  startvelocity=0,0,0.0005\n  influences\n  {\n    airfriction=1\n    gravity=1\n  }\n");
  ASSERT_EQ(emitter->GetInfluenceCount(), 2);
  EXPECT_STREQ(emitter->GetInfluence(0)->KindName(), "airfriction");
  EXPECT_STREQ(emitter->GetInfluence(1)->KindName(), "gravity");
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  WorldParticle* p = emitter->GetLiveParticle(0);
  // Gravity replaces only the y part: 3 becomes -9.81 while x keeps its 3.
  p->acceleration.Set(3, 3, 0);
  emitter->Animate(0.001f);
  // Gravity set the acceleration; air friction stopped the slow particle
  // before gravity's acceleration moved it.
  EXPECT_FLOAT_EQ(p->acceleration.y, -9.81f);
  EXPECT_FLOAT_EQ(p->acceleration.x, 3.0f);
  EXPECT_FLOAT_EQ(p->velocity.z, 0.0f);
  // A fast particle is only slowed.
  p->velocity.Set(10, 0, 0);
  p->acceleration.SetToZero();
  // Applied alone, without a step of the particle, friction takes 1 x 0.5 from the speed of 10.
  emitter->GetInfluence(0)->Apply(emitter.get(), 0.5f);
  EXPECT_FLOAT_EQ(p->velocity.x, 9.5f);
}

TEST_F(WorldParticleEmitterTest, ZeroAndUnknownInfluencesAreRefused) {
  // An influence with factor 0 is refused, and so is a name that is not a known kind, even with a
  // usable factor.
  Make("  influences\n  {\n    gravity=0\n    turbulence=2\n  }\n");
  EXPECT_EQ(emitter->GetInfluenceCount(), 0);
  EXPECT_FALSE(emitter->AddInfluence(info.get(), "smoke", "gravity"));
  EXPECT_FALSE(emitter->AddInfluence(info.get(), "smoke", "missing"));
}

TEST_F(WorldParticleEmitterTest, ReloadDoesNotPileUpInfluences) {
  Make("  influences\n  {\n    wind=2\n    gravity=1\n  }\n");
  ASSERT_EQ(emitter->GetInfluenceCount(), 2);
  // Reload has to drop the old influences before it reads them again; otherwise each round would
  // add two more.
  for (int i = 0; i < 8; i++) emitter->Reload(info.get(), "data/renderer/shaders");
  EXPECT_EQ(emitter->GetInfluenceCount(), 2);
  EXPECT_FLOAT_EQ(emitter->GetInfluence(0)->GetFactor(), 2.0f);
  EXPECT_EQ(emitter->GetTimeSinceSpawn(), 0.0f);
}

TEST_F(WorldParticleEmitterTest, WindCarriesParticles) {
  Make("  influences\n  {\n    wind=2\n  }\n");
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  emitter->Animate(0.5f);  // no wind yet: nothing happens
  EXPECT_EQ(emitter->GetLiveParticle(0)->position, DVector3());
  // The wind blows along x with power 3 and no swing, so the distance moved can be worked out
  // exactly.
  scene->GetShaderParams()->SetWind(new WorldWind(DVector3(1, 0, 0), 0, 0, 3, 0, 0));
  emitter->Animate(0.5f);
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(0)->position.x, 3.0f);  // 2 x 0.5 x 3
  // Wind shifts the position directly and leaves the velocity at zero, so its push does not build
  // up from step to step.
  EXPECT_EQ(emitter->GetLiveParticle(0)->velocity, DVector3());
}

TEST_F(WorldParticleEmitterTest, SizeFollowsTheTextureAspect) {
  Make("  size=2\n");
  texture = new DTexture();
  texture->Attach();  // the test's reference, given back in TearDown
  // The picture is twice as wide as it is high, so the size of 2 becomes the width and the height
  // is halved to 1. The texture is set before the spawn, which gives the particle its size.
  texture->SetSize(128, 64);
  emitter->SetTexture(texture);
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(0)->size.x, 2.0f);
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(0)->size.y, 1.0f);
}

TEST_F(WorldParticleEmitterTest, VariationIsSeeded) {
  Make("  max=4\n  size_var=1\n  life_var=2\n  startvelocity_var=1,1,1\n");
  // Seeding again after Make leaves out any random numbers drawn while the emitter was built.
  marlSeedRandom(42);
  emitter->Spawn(DVector3(), nullptr, nullptr, 2);
  // Taken by value, because the slot is removed and filled again below. Comparing the second
  // particle also shows that the first used up the same number of draws both times.
  const WorldParticle a = *emitter->GetLiveParticle(1);
  // Removed from the back, so that each index is still live when it is used.
  emitter->RemoveParticle(1);
  emitter->RemoveParticle(0);
  marlSeedRandom(42);
  emitter->Spawn(DVector3(), nullptr, nullptr, 2);
  const WorldParticle b = *emitter->GetLiveParticle(1);
  EXPECT_EQ(a.velocity, b.velocity);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.lifeLeft, b.lifeLeft);
  // The variation is only added on top of the configured life, so a span is not shorter than the
  // default 5.
  EXPECT_GE(a.lifeSpan, 5.0f);  // at least the configured life
}

TEST_F(WorldParticleEmitterTest, RemovingPastTheLiveCountWarns) {
  Make("");
  // Nothing has been spawned, so even index 0 is past the live count.
  emitter->RemoveParticle(0);
  EXPECT_TRUE(
      reports->Warned("Particle warning: tried removing dead particle with an index that was too big."));
}

TEST_F(WorldParticleEmitterTest, FadeFollowsLifeLeft) {
  Make("  max=2\n  max_alpha=0.8\n  life=2\n");
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  emitter->GetLiveParticle(0)->lifeLeft = 0.5f;
  float last[3];
  EXPECT_EQ(emitter->FillArrays(last), 1);
  // No step has run since, so the particle still counts as live; filling skips it because nothing
  // of it would be visible.
  emitter->GetLiveParticle(0)->lifeLeft = 0;
  EXPECT_EQ(emitter->FillArrays(last), 0);  // faded out: not drawn
}

TEST_F(WorldParticleEmitterTest, SetSizeStartsNewParticlesAtThatSize) {
  Make("  max=4\n  size=2\n");
  // This replaces the size from the settings for later spawns, in all three directions.
  emitter->SetSize(0.4f);
  emitter->Spawn(DVector3(), nullptr, nullptr, 1);
  EXPECT_FLOAT_EQ(emitter->GetSize(), 0.4f);
  EXPECT_FLOAT_EQ(emitter->GetLiveParticle(0)->size.z, 0.4f);
}

// The simulation step spawns and moves particles on its own thread while
// painting fills the drawing arrays: every filled particle is one whole
// particle (spawned with x = y = z, moved along (1, 1, 1)) and the counts
// stay within the pool.
TEST_F(WorldParticleEmitterTest, StepThreadSpawnsWhilePaintingFills) {
  // Each step spawns 7, 14 or 21 particles that live for about 50 steps. That asks for some 700 at
  // once, far more than the 300 in the pool, so slots are also reused while the other thread reads
  // them.
  Make("  max=300\n  life=0.05\n  startvelocity=1,1,1\n  particles_per_spawn=7\n");
  std::atomic<bool> done{false};
  std::thread physics([this, &done] {
    for (int step = 0; step < 20000; step++) {
      const float k = float(step % 100);
      // The size changes on every step as well, so painting also runs against a changing setting.
      emitter->SetSize(0.1f + 0.001f * k);
      emitter->Spawn(DVector3(k, k, k), nullptr, nullptr, 1 + step % 3);
      emitter->Update(0.001f);
    }
    done = true;
  });
  int frames = 0, filledAny = 0;
  float last[3];
  while (!done) {
    const int n = emitter->FillArrays(last);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, emitter->GetMaxParticles());
    const float* pos = emitter->GetPositionArray();
    for (int i = 0; i < n; i++) {
      // Each particle takes 12 floats in the array, the first three being an x, y and z. A
      // particle caught halfway through a spawn or a move would have unequal values here.
      ASSERT_FLOAT_EQ(pos[12 * i], pos[12 * i + 1]) << i;
      ASSERT_FLOAT_EQ(pos[12 * i], pos[12 * i + 2]) << i;
    }
    // The other thread may be spawning right now, so the count is read through the locked getter.
    const int live = emitter->GetLiveCountLocked();
    ASSERT_LE(live, emitter->GetMaxParticles());
    if (n > 0) filledAny++;
    frames++;
  }
  physics.join();
  EXPECT_GT(frames, 0);
  // If painting found no particle in any frame, the live count still makes this hold: the last
  // spawn has been stepped by only 1 ms of its 50 ms life.
  EXPECT_GT(filledAny + emitter->GetLiveCountLocked(), 0);
}

TEST(WorldWind, PowerSwingsAsATriangle) {
  // The power swings 2 to either side of 10. Four seconds of 1 ms steps are enough to come within
  // 0.01 of both ends, 8 and 12.
  WorldWind w(DVector3(0, 0, 1), 0, 0, 10, 2, 1);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 4000; i++) {
    w.Update(0.001f);
    lo = std::min(lo, w.GetPower());
    hi = std::max(hi, w.GetPower());
  }
  EXPECT_NEAR(lo, 8.0f, 0.01f);
  EXPECT_NEAR(hi, 12.0f, 0.01f);
  EXPECT_EQ(w.GetDirection(), DVector3(0, 0, 1));
  // With 0 as the last argument the power stays at 5, although a swing of 2 is given.
  WorldWind still(DVector3(1, 0, 0), 0, 0, 5, 2, 0);
  still.Update(0.3f);
  EXPECT_FLOAT_EQ(still.GetPower(), 5.0f);
}

}  // namespace
