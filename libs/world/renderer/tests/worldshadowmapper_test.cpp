// The shadow mapper without a display: profiles from the settings, the
// split layout of the atlas, the re-render schedule, and the sun cameras
// with their texel snapping.
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldshadowmapper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The mapper pointer is borrowed from the scene and never deleted here. Tests may call Load more
// than once on the same mapper.
class WorldShadowMapperTest : public worldtest::WorldTest {
 protected:
  // The base class comes first because it readies the graphics global. Reports are captured before
  // the scene is built, so warnings from its construction are recorded too.
  void SetUp() override {
    WorldTest::SetUp();
    reports = std::make_unique<ReportCapture>();
    scene = MakeScene();
    mapper = scene->GetShadowMapper();
  }
  // Undoes SetUp in reverse: the scene must be gone before the base class releases the graphics
  // global, and mapper must not be used after that.
  void TearDown() override {
    scene.reset();
    reports.reset();
    WorldTest::TearDown();
  }
  // Wraps the given lines in an "sm" section and feeds them to the mapper through a real file. The
  // closing brace follows the text directly, so profiles must be empty or end in a newline. info
  // is declared after dir and so is destroyed before the directory goes.
  void Load(const std::string& profiles, bool enable = true) {
    testkit::TempDir dir(true);
    std::string text = "sm\n{\n  enable=" + std::string(enable ? "1" : "0") + "\n" + profiles + "}\n";
    testkit::WriteFile("s.ini", text);
    QInfo info("s.ini");
    mapper->LoadSettings(&info, "sm", "data/renderer/shaders");
  }
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  WorldShadowMapper* mapper = nullptr;
};

TEST_F(WorldShadowMapperTest, ProfilesReadTheirKeys) {
  // The keys are out of order and incomplete on purpose, so defaults show beside read values.
  // profile1 has a value but no subtree, and profiles 2 and 3 ask for 5 and 0 splits.
  Load(
      "  profile0\n  {\n    splits=3\n    mapsize=512\n    splitdist1=40\n"
      "    splitrenderjump1=0\n    splitrenderoffset2=1\n    splitrenderjump0=-3\n    splitcor0=0.5\n  }\n"
      "  profile1=far\n  profile2\n  {\n    splits=5\n  }\n  profile3\n  {\n    splits=0\n  }\n");
  ASSERT_TRUE(mapper->IsEnabled());
  ASSERT_EQ(mapper->GetProfileCount(), 4);
  WorldShadowProfile* p = mapper->GetProfile(0);
  EXPECT_STREQ(p->name.cstr(), "<empty_profile>");  // a subtree has no value
  EXPECT_EQ(p->splits, 3);
  EXPECT_EQ(p->mapSize, 512);
  EXPECT_EQ(p->splitDistance[0], 0);
  EXPECT_EQ(p->splitDistance[1], 40);
  EXPECT_EQ(p->splitDistance[2], 20);
  // Jump 0 gives period 1 and so does -3; split 2 names no jump and gets 2.
  EXPECT_EQ(p->renderPeriod[0], 1);  // negative jump
  EXPECT_EQ(p->renderPeriod[1], 1);
  EXPECT_EQ(p->renderPeriod[2], 2);
  EXPECT_EQ(p->renderOffset[2], 1);
  EXPECT_FLOAT_EQ(p->splitCorrection[0], 0.5f);
  EXPECT_TRUE(p->flags & WorldShadowProfile::FLAG_STAGGERED);
  // A 2 x 2 atlas for three splits; the upper right tile stays empty.
  EXPECT_EQ(p->AtlasWidth(), 1024);
  EXPECT_EQ(p->AtlasHeight(), 1024);
  // Tiles fill row by row: split 2 is column 0 of row 1, hence (0, 512) with 512 texel tiles.
  EXPECT_EQ(p->TileX(2), 0);
  EXPECT_EQ(p->TileY(2), 512);
  // The angle that 40 m spans from 10000 m away, about 0.229 degrees; 57.29578 turns radians into
  // degrees. The distance matches the camera's target.z below.
  EXPECT_NEAR(p->splitViewAngle[1], std::atan2(40.0f, 10000.0f) * 57.29578f, 1e-5f);
  EXPECT_EQ(p->splitCamera[0].method, DCamera::METHOD_CHASE);
  EXPECT_FLOAT_EQ(p->splitCamera[0].target.z, -10000.0f);
  // A missing count, 5 and 0 all end as one split: a count too high falls back to 1 and is not
  // clamped to the highest allowed.
  EXPECT_EQ(mapper->GetProfile(1)->splits, 1);
  EXPECT_EQ(mapper->GetProfile(2)->splits, 1);
  EXPECT_EQ(mapper->GetProfile(3)->splits, 1);
  EXPECT_STREQ(mapper->GetProfile(1)->name.cstr(), "far");
  EXPECT_EQ(mapper->GetProfile(1)->AtlasWidth(), 1024);
  // Loading leaves the first profile current without a call to EnableProfile.
  EXPECT_EQ(mapper->GetCurrentProfile(), p);
  EXPECT_EQ(mapper->FindProfile("far"), 1);
  EXPECT_EQ(mapper->FindProfile("none"), -1);
}

TEST_F(WorldShadowMapperTest, NoProfilesDisablesShadows) {
  Load("");
  EXPECT_FALSE(mapper->IsEnabled());
  EXPECT_TRUE(reports->Warned("WorldShadowMapper::LoadProfiles: No CSM profiles defined. Disabling CSM."));
  // A second load with enable=0 reads no profiles even though one is listed.
  Load("  profile0=a\n", false);
  EXPECT_EQ(mapper->GetProfileCount(), 0);
}

TEST_F(WorldShadowMapperTest, AtMostTwentyProfiles) {
  std::string text;
  // Names profile0 to profile21, two more than the limit, so the loop has to stop with entries
  // left over.
  for (int i = 0; i < 22; i++) text += "  profile" + std::to_string(i) + "=p" + std::to_string(i) + "\n";
  Load(text);
  EXPECT_EQ(mapper->GetProfileCount(), 20);
  EXPECT_TRUE(reports->Warned(
      "WorldShadowMapper::LoadProfiles() Maximum number of profiles reached (20), skipping profiles."));
}

TEST_F(WorldShadowMapperTest, EnableProfileRestartsItsFrames) {
  Load("  profile0=a\n  profile1=b\n");
  // Set by hand to a value other than 0, so that the reset can be told from a counter that never
  // moved.
  mapper->GetProfile(1)->frameCounter = 7;
  mapper->EnableProfile(1);
  EXPECT_EQ(mapper->GetCurrentProfile(), mapper->GetProfile(1));
  EXPECT_EQ(mapper->GetProfile(1)->frameCounter, 0u);
  // An index past the end only warns; the profile chosen before stays current.
  mapper->EnableProfile(5);
  EXPECT_TRUE(reports->Warned("WorldShadowMapper::EnableProfile: Profile 5 does not exist."));
  EXPECT_EQ(mapper->GetCurrentProfile(), mapper->GetProfile(1));
}

// The schedule: the first frame renders every split; afterwards a split
// renders when (offset + frame) is a multiple of its period.
TEST(WorldShadowProfile, SplitsRenderOnTheirPeriod) {
  // Offsets 0 and 1 are not set, so the expected string relies on their default of 0.
  WorldShadowProfile p;
  p.splits = 3;
  p.renderPeriod[0] = 1;
  p.renderPeriod[1] = 2;
  p.renderPeriod[2] = 2;
  p.renderOffset[2] = 1;
  std::string due;
  for (uint32_t f = 0; f < 5; f++) {
    p.frameCounter = f;
    for (int i = 0; i < 3; i++) due += p.IsSplitDue(i) ? '1' : '0';
    due += ' ';
  }
  // In frame 0 split 2 gives (1 + 0) % 2 = 1 and renders only by the first-frame rule. In frame 1
  // split 1 gives 1 and waits while split 2 gives 2 % 2 = 0 and renders, hence "101". From then on
  // the two take turns, so a frame renders two maps instead of three.
  EXPECT_EQ(due, "111 101 110 101 110 ");
}

TEST_F(WorldShadowMapperTest, SunOverheadLooksStraightDown) {
  Load("  profile0\n  {\n    splits=2\n    splitdist0=64\n    splitdist1=128\n    mapsize=64\n  }\n");
  // The sun direction is written straight into the scene's shader parameters, and must be there
  // before UpdateSplitCameras runs.
  float* w = scene->GetShaderParams()->word;
  w[WorldShaderParams::SUN_DIRECTION] = 0;
  w[WorldShaderParams::SUN_DIRECTION + 1] = -1;
  w[WorldShaderParams::SUN_DIRECTION + 2] = 0;
  DCamera cam;
  cam.method = DCamera::METHOD_FREE;
  cam.position.Set(10.3f, 2.7f, -5.2f);
  cam.focus = 1;
  mapper->SetCamera(&cam);
  mapper->UpdateSplitCameras();
  const WorldShadowProfile* p = mapper->GetCurrentProfile();
  for (int i = 0; i < 2; i++) {
    // A texel is the split distance over the map size: 64 / 64 = 1 m for split 0 and 128 / 64 = 2
    // m for split 1, so the farther split may drift twice as far from the focus.
    const DCamera& s = p->splitCamera[i];
    EXPECT_NEAR(s.pitch, -90.0f, 1e-3f);
    EXPECT_NEAR(s.aspect, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s.roll, 90.0f);
    // Snapped to whole texels of the split: within one texel of the focus.
    const float t = p->splitDistance[i] / p->mapSize;
    EXPECT_LE(std::fabs(s.position.x - 10.3f), t + 1e-4f);
    EXPECT_LE(std::fabs(s.position.z + 5.2f), t + 1e-4f);
  }
}

TEST_F(WorldShadowMapperTest, SnappingHoldsStillForSmallMoves) {
  Load("  profile0\n  {\n    splits=1\n    splitdist0=1024\n    mapsize=64\n  }\n");
  float* w = scene->GetShaderParams()->word;
  // A slanted sun, so that snapping involves more than one world axis. The vector's length is
  // about 0.99, not exactly 1.
  w[WorldShaderParams::SUN_DIRECTION] = 0.3f;
  w[WorldShaderParams::SUN_DIRECTION + 1] = -0.8f;
  w[WorldShaderParams::SUN_DIRECTION + 2] = 0.5f;
  DCamera cam;
  cam.method = DCamera::METHOD_FREE;
  cam.focus = 1;
  // SetCamera is not called again after the moves below, so they count only as long as the mapper
  // reads cam through this pointer.
  mapper->SetCamera(&cam);
  cam.position.Set(100.01f, 0, 0);
  mapper->UpdateSplitCameras();
  // Kept by value, because the next update writes the same splitCamera entry again.
  const DVector3 a = mapper->GetCurrentProfile()->splitCamera[0].position;
  cam.position.Set(100.02f, 0, 0);  // far less than a texel (16 m)
  mapper->UpdateSplitCameras();
  const DVector3 b = mapper->GetCurrentProfile()->splitCamera[0].position;
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST_F(WorldShadowMapperTest, FocusZeroLooksAQuarterAheadAtCameraHeight) {
  // The large map makes a texel 400 / 65535, about 0.006 m, so snapping stays well inside the 0.05
  // tolerance of the checks.
  Load("  profile0\n  {\n    splits=1\n    splitdist0=400\n    mapsize=65535\n  }\n");
  float* w = scene->GetShaderParams()->word;
  w[WorldShaderParams::SUN_DIRECTION] = 0;
  w[WorldShaderParams::SUN_DIRECTION + 1] = -1;
  w[WorldShaderParams::SUN_DIRECTION + 2] = 0;
  DCamera cam;
  cam.method = DCamera::METHOD_LOOKAT;
  cam.position.Set(0, 5, 0);
  cam.target.Set(0, 5, -1);
  cam.up.Set(0, 1, 0);
  cam.focus = 0;  // eye position, and the split's centre ahead of it
  mapper->SetCamera(&cam);
  mapper->UpdateSplitCameras();
  const DVector3 p = mapper->GetCurrentProfile()->splitCamera[0].position;
  // The camera looks down -z: a quarter of 400 m ahead.
  EXPECT_NEAR(p.z, -100.0f, 0.05f);
  EXPECT_NEAR(p.x, 0.0f, 0.05f);
  EXPECT_NEAR(p.y, 5.0f, 0.05f);
}

}  // namespace
