// Effect nodes, rain and light nodes without a display: the billboard's
// growth and corners, the flare's settings, normal checks and size, the fade
// overlay's smoothing and its blocks, the rain's boxes, presets, movement,
// speed fade and clamping, and the light's render-light conditions.
#include "support/worldfixture.h"

#include <marl/dfrustum.h>
#include <marl/dshader.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldbillboardnode.h>
#include <world/worldflarenode.h>
#include <world/worldforegroundnode.h>
#include <world/worldlightnode.h>
#include <world/worldprojectedshadownode.h>
#include <world/worldrainnode.h>
#include <world/worldscene.h>
#include <world/worldsinglepolynode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Builds on the world fixture with a capture of the reports and a fresh scene for each test. The
// capture is made before the scene and released after it, so reports from the scene's making and
// ending fall within its life. Test nodes are locals built on the scene's pointer, so they end
// with the test body, before TearDown destroys the scene.
class WorldEffectTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    reports = std::make_unique<ReportCapture>();
    scene = MakeScene();
  }
  void TearDown() override {
    scene.reset();
    reports.reset();
    WorldTest::TearDown();
  }
  // Blocks the scene collects for its camera.
  int Blocks() {
    // The count is read straight after a render because that is when blocks are collected. A
    // change to a node shows up only on the next call.
    scene->Render();
    return scene->GetRenderBlockCount();
  }
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
};

class WorldBillBoardNodeTest : public WorldEffectTest {};
class WorldFlareNodeTest : public WorldEffectTest {};
class WorldForegroundNodeTest : public WorldEffectTest {};
class WorldRainNodeTest : public WorldEffectTest {};
class WorldLightNodeTest : public WorldEffectTest {};
class WorldSinglePolyNodeTest : public WorldEffectTest {};

}  // namespace

TEST_F(WorldBillBoardNodeTest, GrowsWithDistanceWithinOneToFive) {
  // The expected values fit distance x fov / 500, held within 1 to 5: 30 x 50 / 500 = 3 and 20 x
  // 100 / 500 = 4, while 5 x 50 gives 0.5 and is raised to 1, and 100 x 50 gives 10 and is cut to
  // 5.
  struct Case {
    float distance, fov, growth;
  } cases[] = {{10, 50, 1}, {5, 50, 1}, {30, 50, 3}, {100, 50, 5}, {20, 100, 4}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(WorldBillBoardNode::Growth(c.distance, c.fov), c.growth);
  WorldBillBoardNode b(scene.get(), "carNameBB");
  EXPECT_STREQ(b.GetShader()->GetName(), "billboard");
  b.SetSize(2, 1);
  b.SetPosition(DVector3(0, 0, -30));
  DVector3 c[4];
  const DVector3 right(1, 0, 0), up(0, 1, 0), eye(0, 0, 0);
  // Without GROW the size counts as half extents around the position, so 2 by 1 spans x from -2 to
  // 2 and y from -1 to 1. Corner 0 is the lower left and corner 2 the one diagonally opposite.
  b.Corners(right, up, eye, 50, c);
  EXPECT_EQ(c[0], DVector3(-2, -1, -30));
  EXPECT_EQ(c[2], DVector3(2, 1, -30));
  // At distance 30 and fov 50 the growth is 3, so this flag alone changes the corners from the
  // call above.
  b.SetOwnFlags(WorldBillBoardNode::GROW);
  EXPECT_TRUE(b.IsScaling());
  b.Corners(right, up, eye, 50, c);
  // A = 3: size x 3, centre raised by (3 x 1 - 1) x 0.25.
  EXPECT_FLOAT_EQ(c[0].x, -6);
  EXPECT_FLOAT_EQ(c[0].y, 0.5f - 3);
  EXPECT_FLOAT_EQ(c[2].y, 0.5f + 3);
}

TEST_F(WorldBillBoardNodeTest, BlockOnlyWhileEnabled) {
  WorldBillBoardNode b(scene.get(), "bb");
  scene->AddNode(&b);
  EXPECT_EQ(Blocks(), 1);
  // The node stays in the scene; being disabled is enough to keep its block out of the next
  // render.
  b.Disable();
  EXPECT_EQ(Blocks(), 0);
}

TEST_F(WorldFlareNodeTest, SettingsFromTheSubtree) {
  testkit::TempDir dir(true);
  testkit::WriteFile("car.ini",
                     "flare0\n{\n pos=1 2\n normal=0 0 -2\n color=1 0.5 0\n size_factor=2\n hor_scale=3\n"
                     " intensity=0.5\n z_offset=-1 -2\n}\n");
  QInfo info("car.ini");
  WorldFlareNode f(scene.get(), "flare", &info, "flare0");
  // The file gives only two numbers for the position, so z stays at 0.
  EXPECT_EQ(f.GetPosition(), DVector3(1, 2, 0));
  // The normal is brought to unit length: (0, 0, -2) becomes (0, 0, -1).
  EXPECT_EQ(f.GetNormal(), DVector3(0, 0, -1));
  // The colour ends up as the emission of the shader's first layer; index 1 is green.
  EXPECT_FLOAT_EQ(f.GetShader()->layer[0].emission[1], 0.5f);
  EXPECT_FLOAT_EQ(f.GetSizeFactor(), 2);
  EXPECT_FLOAT_EQ(f.GetHorizontalScale(), 3);
  EXPECT_FLOAT_EQ(f.GetIntensity(), 0.5f);
  EXPECT_FLOAT_EQ(f.GetOffset()[0], -1);
  EXPECT_FLOAT_EQ(f.GetOffset()[1], -2);
  EXPECT_STREQ(f.GetShader()->GetName(), "WorldFlarePoly");
  // The file has no subtree of this name, so the node falls back on its defaults.
  WorldFlareNode d(scene.get(), "plain", &info, "none");
  EXPECT_EQ(d.GetNormal(), DVector3(0, 0, 1));
  EXPECT_FLOAT_EQ(d.GetIntensity(), 1);
}

TEST_F(WorldFlareNodeTest, NormalsThatCannotOrientTheQuadBecomeForward) {
  WorldFlareNode f(scene.get(), "flare", nullptr, nullptr);
  // A normal along the vertical is refused in both directions. The second case has length 5 but is
  // reported as (0,1,0), so the check works on the unit vector. A zero vector or one with a NaN
  // cannot be brought to unit length and gets its own warning.
  struct Case {
    DVector3 n;
    const char* warning;
  } cases[] = {
      {DVector3(0, 1, 0), "can't use 'up' (0,1,0); using 0,0,1"},
      {DVector3(0, 5, 0), "can't use 'up' (0,1,0); using 0,0,1"},
      {DVector3(0, -1, 0), "can't use 'down' (0,-1,0); using 0,0,1"},
      {DVector3(0, 0, 0), "has no direction; using 0,0,1"},
      {DVector3(NAN, 0, 1), "has no direction; using 0,0,1"},
  };
  for (const Case& c : cases) {
    reports->Clear();
    // A valid normal goes in first, so the forward result of the previous case cannot make this
    // one pass.
    f.SetNormal(DVector3(1, 0, 0));
    f.SetNormal(c.n);
    EXPECT_EQ(f.GetNormal(), DVector3(0, 0, 1));
    EXPECT_NE(reports->All().find(c.warning), std::string::npos) << reports->All();
  }
  reports->Clear();
  // A normal that only leans upwards is accepted without a report. Its length is the root of 0.5,
  // so both parts become about 0.707 in size and z keeps its sign.
  f.SetNormal(DVector3(0, 0.5f, -0.5f));
  EXPECT_NEAR(f.GetNormal().z, -std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(reports->All(), "");
}

TEST_F(WorldFlareNodeTest, SizeFollowsFacingAndDistance) {
  WorldFlareNode f(scene.get(), "flare", nullptr, nullptr);
  EXPECT_FLOAT_EQ(f.SizeFor(0, 20), 0);      // edge-on
  EXPECT_FLOAT_EQ(f.SizeFor(-1, 20), 0);     // facing away
  EXPECT_FLOAT_EQ(f.SizeFor(1, 20), 1);      // s = 2: half height 1
  EXPECT_FLOAT_EQ(f.SizeFor(1, 1), 0.375f);  // s limited to 0.75
  EXPECT_FLOAT_EQ(f.SizeFor(1, 500), 2.5f);  // s limited to 5
  // The facing value works as a fifth power: at 0.5 the half height of 1 shrinks to 0.03125, so a
  // flare dwindles quickly as it turns away.
  EXPECT_FLOAT_EQ(f.SizeFor(0.5f, 20), std::pow(0.5f, 5.0f));
}

TEST_F(WorldForegroundNodeTest, FadesInFromTheTargetWithBlocksFromFivePercent) {
  WorldForegroundNode fgr(scene.get(), "fgr");
  scene->AddNode(&fgr);
  EXPECT_STREQ(fgr.GetShader()->GetName(), "fgr");
  // This sets only the target. The value itself still starts at 0 and has to be stepped up, so
  // there is no block yet.
  fgr.SetFull();
  EXPECT_EQ(Blocks(), 0);
  int steps = 0;
  while (fgr.GetValue() < WorldForegroundNode::VISIBLE) {
    EXPECT_EQ(Blocks(), 0);
    // Each step of 1 ms closes 0.2% of the gap that is left to the target. After 25 steps the
    // value is about 0.049 and after 26 about 0.051, which is the first to reach VISIBLE.
    scene->Update(0.001f);
    steps++;
  }
  // 1 - 0.998^n >= 0.05: n = 26.
  EXPECT_EQ(steps, 26);
  EXPECT_EQ(Blocks(), 1);
  EXPECT_FLOAT_EQ(fgr.GetAlpha(), 0);  // transparent up to 0.5
  // After 3026 steps in all, the gap is about 0.002, which puts the alpha near 0.995.
  for (int i = 0; i < 3000; i++) scene->Update(0.001f);
  EXPECT_GT(fgr.GetAlpha(), 0.99f);
  fgr.Update(0.000001f);  // too short a step changes nothing
  // SetValue takes effect at once, without the smoothing, so the next render already has no block.
  fgr.SetValue(0);
  EXPECT_EQ(Blocks(), 0);
  fgr.SetValue(1);
  // The scale multiplies the finished alpha: a value of 1 gives alpha 1, halved to 0.5.
  fgr.SetAlphaScale(0.5f);
  EXPECT_FLOAT_EQ(fgr.GetAlpha(), 0.5f);
  // Above 0.5 the alpha rises twice as fast as the value: (0.75 - 0.5) x 2 = 0.5.
  fgr.SetValue(0.75f);
  fgr.SetAlphaScale(1);
  EXPECT_FLOAT_EQ(fgr.GetAlpha(), 0.5f);
}

TEST_F(WorldSinglePolyNodeTest, KeepsItsCornersAndAlpha) {
  WorldSinglePolyNode p(scene.get(), "simpleShadow");
  // Four corners of x, y, z one after another, so index 6 is the x of the third corner.
  const float c[12] = {1, 0, 1, -1, 0, 1, -1, 0, -1, 1, 0, -1};
  p.SetCorners(c);
  EXPECT_EQ(p.GetCorners()[6], -1);
  EXPECT_FLOAT_EQ(p.GetAlpha(), 0.7f);
  EXPECT_STREQ(p.GetShader()->GetName(), "WorldSinglePoly");
  WorldProjectedShadowNode s(scene.get(), "prjShadow");
  EXPECT_STREQ(s.GetShader()->GetName(), "prjShadow");
  EXPECT_STREQ(s.TypeName(), "worldProjectedShadow");
  scene->AddNode(&p);
  scene->AddNode(&s);
  EXPECT_EQ(Blocks(), 2);
}

TEST_F(WorldRainNodeTest, BoxesAndLastWeightByIntensity) {
  // Intensity x 20 gives the boxes, rounded up and held at 20, and the last box carries the
  // fraction as its weight: 0.525 x 20 = 10.5 makes 11 boxes with the last at 0.5. A tiny
  // remainder is dropped, so 0.0004 (0.008 of a box) gives none while 0.001 (0.02 of a box) gives
  // one.
  struct Case {
    float intensity;
    int boxes;
    float weight;
  } cases[] = {{0, 0, 1},  {0.5f, 10, 1}, {0.525f, 11, 0.5f}, {0.55f, 11, 1},
               {1, 20, 1}, {1.7f, 20, 1}, {0.0004f, 0, 1},    {0.001f, 1, 0.02f}};
  for (const Case& c : cases) {
    // No valid weight is negative, so this start value shows up if the call leaves the weight
    // unset. It has to be written even when there are no boxes.
    float w = -1;
    EXPECT_EQ(WorldRainNode::BoxesFor(c.intensity, &w), c.boxes) << c.intensity;
    EXPECT_NEAR(w, c.weight, 1e-4) << c.intensity;
  }
}

TEST_F(WorldRainNodeTest, SpeedFadeFromASixthOfAUnitPerPaint) {
  EXPECT_FLOAT_EQ(WorldRainNode::SpeedFade(0), 1);
  EXPECT_FLOAT_EQ(WorldRainNode::SpeedFade(1.0f / 6), 1);
  // From 1/6 on, the fade falls by 1.5 per unit: (0.25 - 1/6) x 1.5 = 0.125. At 0.5 it has come
  // down to 0.5 and stays there for higher speeds.
  EXPECT_FLOAT_EQ(WorldRainNode::SpeedFade(0.25f), 1 - 0.125f);
  EXPECT_FLOAT_EQ(WorldRainNode::SpeedFade(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(WorldRainNode::SpeedFade(50), 0.5f);
}

TEST_F(WorldRainNodeTest, PresetsAndClampedIntensity) {
  WorldRainNode rain(scene.get(), "rain");
  EXPECT_EQ(rain.GetMethod(), WorldRainNode::METHOD_BOXES);
  EXPECT_FLOAT_EQ(rain.GetVelocity().y, 8.5f);
  // A preset replaces the alpha, velocity, size and streak together, so switching between snow and
  // rain leaves nothing of the other behind.
  rain.SetSnow(0.3f);
  EXPECT_EQ(rain.GetPrecipitation(), WorldRainNode::SNOW);
  EXPECT_FLOAT_EQ(rain.GetAlpha(), 0.2f);
  EXPECT_FLOAT_EQ(rain.GetVelocity().y, 1.2f);
  EXPECT_FLOAT_EQ(rain.GetSize(), 0.05f);
  EXPECT_FLOAT_EQ(rain.GetStreak(), 0.07f);
  // Intensity is held within 0 to 1: 3 becomes 1 here, and -1 becomes 0 further down.
  rain.SetRain(3);
  EXPECT_EQ(rain.GetPrecipitation(), WorldRainNode::RAIN);
  EXPECT_FLOAT_EQ(rain.GetIntensity(), 1);
  EXPECT_FLOAT_EQ(rain.GetAlpha(), 0.1f);
  EXPECT_FLOAT_EQ(rain.GetVelocity().y, 6.5f);
  EXPECT_FLOAT_EQ(rain.GetSize(), 0.01f);
  EXPECT_FLOAT_EQ(rain.GetStreak(), 0.25f);
  rain.SetRain(-1);
  EXPECT_FLOAT_EQ(rain.GetIntensity(), 0);
  scene->AddNode(&rain);
  EXPECT_EQ(Blocks(), 0);  // intensity 0: no block
  rain.SetRain(0.1f);
  EXPECT_EQ(Blocks(), 1);
}

TEST_F(WorldRainNodeTest, UpdateMovesTheBoxesInUseAndWraps) {
  WorldRainNode rain(scene.get(), "rain");
  rain.SetRain(0.1f);  // two boxes move
  // The boxes are placed by hand because a new node scatters them at random. The last member, 2,
  // is the box's own speed factor, and x = 19.9 lies so close to the wrap at 20 that a sideways
  // drift would show.
  for (int i = 0; i < 3; i++) rain.SetBox(i, WorldRainNode::Box{19.9f, 1, 0.5f, 2});
  rain.Update(0.1f);
  // y: 1 + 0.1 x 6.5 x 2 = 2.3; x and z keep (velocity 0).
  for (int i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(rain.GetBox(i).y, 2.3f);
    EXPECT_FLOAT_EQ(rain.GetBox(i).x, 19.9f);
  }
  EXPECT_FLOAT_EQ(rain.GetBox(2).y, 1);  // not in use
  // Twenty more steps of 1.3 bring y to 2.3 + 26 = 28.3, which wraps to 8.3.
  for (int i = 0; i < 20; i++) rain.Update(0.1f);
  EXPECT_GE(rain.GetBox(0).y, 0);
  EXPECT_LT(rain.GetBox(0).y, 20);
  EXPECT_NEAR(rain.GetBox(0).y, std::fmod(2.3f + 20 * 1.3f, 20.0f), 1e-4);
}

TEST_F(WorldRainNodeTest, ParticleCountIsClampedAndBuffersNeedAContext) {
  testkit::TempDir dir(true);
  testkit::WriteFile("r.ini", "renderer\n{\n rain\n {\n  particles_per_box=20000\n }\n}\n");
  QInfo info("r.ini");
  WorldRainNode rain(scene.get(), "rain");
  // The count is clamped while loading, before the buffers are tried, so both warnings come from
  // this one call.
  rain.LoadSettings(&info, "renderer.rain", "data/renderer/shaders");
  EXPECT_EQ(rain.GetParticlesPerBox(), 10900);
  EXPECT_NE(
      reports->All().find("WorldRainNode: renderer.rain.particles_per_box is 20000, max is 10900; clamping"),
      std::string::npos);
  // The buffer warning names why.
  EXPECT_NE(reports->All().find("can't generate VBO vertex buffer (no OpenGL context)"), std::string::npos)
      << reports->All();
  // The clamped count remains readable although no buffer could be made.
  EXPECT_FALSE(rain.HasParticles());
  // Every box has a random start inside the 20 unit cell and a speed factor within a quarter of 1,
  // so the boxes do not fall in step.
  for (int i = 0; i < 20; i++) {
    const WorldRainNode::Box b = rain.GetBox(i);
    EXPECT_GE(b.x, 0);
    EXPECT_LT(b.x, 20);
    EXPECT_GE(b.speed, 0.75f);
    EXPECT_LT(b.speed, 1.25f);
  }
}

TEST_F(WorldRainNodeTest, SixthTextureIsRefused) {
  WorldRainNode rain(scene.get(), "rain");
  // A null texture takes up a slot too. The node has five, so the sixth call changes nothing but
  // the reports.
  for (int i = 0; i < 6; i++) rain.AddTexture(nullptr);
  EXPECT_EQ(rain.GetTextureCount(), 5);
  EXPECT_NE(reports->All().find("WorldRainNode:AddTexture(); out of textures"), std::string::npos);
}

TEST_F(WorldLightNodeTest, RegistersARenderLightOnlyWhenItCanLight) {
  WorldLightNode light(scene.get(), "carPrjLight", "data/renderer/shaders");
  EXPECT_STREQ(light.GetShader()->GetName(), "lightPrj");
  EXPECT_FLOAT_EQ(light.fov, 20);
  EXPECT_FLOAT_EQ(light.aspect, 5);
  EXPECT_FLOAT_EQ(light.farDistance, 1000);
  scene->AddNode(&light);
  WorldRendererBase* r = scene->GetRenderer();
  // Projected lights are switched on in the renderer so that the missing texture is what keeps the
  // light out.
  r->EnableFlags(WorldRendererBase::FLAG_PROJECTED_LIGHTS);
  Blocks();
  EXPECT_EQ(scene->GetRenderLightCount(), 0);  // no texture
  EXPECT_EQ(light.Paint(nullptr), 0);
}

TEST_F(WorldLightNodeTest, CullingVolumeIsTheLitOneInFrontOfTheProjector) {
  WorldLightNode light(scene.get(), "carPrjLight", "data/renderer/shaders");
  light.aspect = 1;
  light.farDistance = 100;
  // ClassifyBox gives a negative number for a box wholly outside. An untouched light matrix looks
  // along -z from the origin, so this box is lit and the one at positive z is behind the
  // projector.
  const DBox ahead(DVector3(-1, -1, -6), DVector3(1, 1, -5));
  const DBox behind(DVector3(-1, -1, 5), DVector3(1, 1, 6));
  const DBox aside(DVector3(20, -1, -6), DVector3(22, 1, -5));
  // The fields above are plain data. The frustum follows a change to them or to the light matrix
  // only once this is called.
  light.UpdateFrustum();
  EXPECT_GE(light.GetFrustum()->ClassifyBox(ahead), 0);
  EXPECT_LT(light.GetFrustum()->ClassifyBox(behind), 0);
  EXPECT_LT(light.GetFrustum()->ClassifyBox(aside), 0);
  // Turned round (looking along +z) and moved to x = 21.
  light.lightMatrix.SetRotationY(3.14159265f);
  light.lightMatrix.Translate(21, 0, 0);
  light.UpdateFrustum();
  // With the projector at x = 21 looking along +z, both earlier boxes at negative z are now behind
  // it.
  EXPECT_LT(light.GetFrustum()->ClassifyBox(ahead), 0);
  EXPECT_LT(light.GetFrustum()->ClassifyBox(aside), 0);
  EXPECT_GE(light.GetFrustum()->ClassifyBox(DBox(DVector3(20, -1, 5), DVector3(22, 1, 6))), 0);
  // The texture's mapping: the centre of the lit volume falls on the
  // picture's centre.
  DVector3 p;
  // The point lies on the projector's axis, 10 units in front of it, so both projected coordinates
  // come out as 0.
  light.WorldToLight().TransformProjected(DVector3(21, 0, 10), &p);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
}
