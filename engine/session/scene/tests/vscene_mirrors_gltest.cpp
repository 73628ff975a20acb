// The rear-view mirror on a real display (the test run's Xvfb) over the
// sample track: rendered through the scene graph into the mirror texture
// (the copy path), it holds the road behind the car; the simple mirror shows
// it framed in black at the top of the window; switched off it turns grey.
#include "support/sampletrackworld.h"

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcameramanager.h>
#include <marl/dfbotexture.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMirrorW = 160, kMirrorH = 120;
const std::string kMirrorRenderer = std::string(VT_SOURCE_DIR) + "/data/renderer";

class MirrorsMultiview : public VMultiview {
 public:
  bool IsMaster() const override { return master; }
  int GetFlags() const override { return flags; }
  bool master = false;
  int flags = 0;
  bool IsSlave() const override { return false; }
  bool HasClients() const override { return false; }
  void SendParticle(WorldParticleEmitter*, const DVector3*, const float*, const DVector3*, int) override {}
};

class VSceneMirrors_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile("vorta.ini", "resolution\n{\n  width=160\n  height=120\n}\n");
    SetScreenScaleWindow(kMirrorW, kMirrorH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("mirrortest", "Mirror GL test", kMirrorW, kMirrorH));
    reports = std::make_unique<ReportCapture>();
    manager = std::make_unique<VManager>(0);
    manager->SetMultiview(&multiview);
    manager->SetFlag(VManager::TEXTURE_MIRRORS | VManager::SIMPLE_MIRRORS, true);
    graph = std::make_unique<WorldScene>(WorldRenderer::Make);
    auto* r = static_cast<WorldRenderer*>(graph->GetRenderer());
    r->SetShaderFolder((kMirrorRenderer + "/shaders").c_str());
    r->SetFullscreenShaderPath((kMirrorRenderer + "/fullscreen_shaders_hdr").c_str());
    testkit::WriteFile("r.ini", "renderer\n{\n}\n");
    QInfo settings("r.ini");
    graph->LoadSettings(&settings, "renderer");
    graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, kMirrorW, kMirrorH));
    world = std::make_unique<testsupport::SampleTrackWorld>(graph.get());
    scene = std::make_unique<VScene>(graph.get());
    scene->SetTrack(&world->track);
  }
  void TearDown() override {
    scene.reset();
    world.reset();
    graph.reset();
    manager->SetMultiview(nullptr);
    manager.reset();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    ResetScreenScale();
  }
  // A car on the road where track camera 0 aims, facing along it.
  void CarOnTheRoad() {
    const float d = world->NearestRoadDistance(world->track.trackCams[0]->pos2);
    float p[3] = {0, 0, 0}, heading = 0;
    ASSERT_TRUE(world->RoadPoint(d, p, &heading));
    auto* car = new VSceneCar();
    car->Place(DVector3(p[0], p[1], p[2]), heading);
    ASSERT_TRUE(scene->AddCar(car));
  }
  // The mirror texture's pixels (the frame buffer's colour texture when
  // there is one), rows bottom first.
  std::vector<uint8_t> TextureRgba(int* w, int* h) {
    auto* tex = static_cast<DTexture*>(manager->GetSlot(VManager::SLOT_MIRROR_TEXTURE).object);
    auto* fbo = static_cast<DFBOTexture*>(manager->GetSlot(VManager::SLOT_MIRROR_FBO).object);
    std::vector<uint8_t> out;
    if (!tex && !fbo) return out;
    *w = fbo ? fbo->GetWidth() : tex->GetWidth();
    *h = fbo ? fbo->GetHeight() : tex->GetHeight();
    out.resize(size_t(*w) * size_t(*h) * 4);
    glBindTexture(GL_TEXTURE_2D, fbo ? fbo->GetColorTexture(0) : tex->GetTextureID());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static void Pixel(int x, int y, int rgb[3]) {
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    for (int i = 0; i < 3; i++) rgb[i] = p[i];
  }

  testkit::TempDir dir{true};
  MirrorsMultiview multiview;
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<testsupport::SampleTrackWorld> world;
  std::unique_ptr<VScene> scene;
};

}  // namespace

TEST_F(VSceneMirrors_Display, MirrorHoldsTheRoadBehindAndTheSimpleMirrorShowsIt) {
  ASSERT_TRUE(world->loaded);
  // The mirror looks back down the road.
  ASSERT_NO_FATAL_FAILURE(CarOnTheRoad());
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene->RenderMirror(false);
  ASSERT_EQ(scene->GetMirrorRenders(), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> tex = TextureRgba(&w, &h);
  ASSERT_FALSE(tex.empty());
  // Low in the middle of the mirror: the road just behind the car.
  const uint8_t* road = &tex[(size_t(h / 8) * size_t(w) + size_t(w / 2)) * 4];
  EXPECT_TRUE(testsupport::SampleTrackWorld::IsRoadColour(road[0], road[1], road[2]))
      << int(road[0]) << " " << int(road[1]) << " " << int(road[2]);

  // The simple mirror: 100 x 50 virtual units at (350, 20) from the top,
  // a fifth of that in pixels, framed in black.
  scene->Setup2D();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene->PaintSimpleMirror();
  const int x0 = int(ScaleToScreenX(350)), w0 = int(ScaleToScreenWidth(100)), h0 = int(ScaleToScreenY(50));
  const int top = kMirrorH - int(ScaleToScreenY(20));
  int frame[3], inside[3];
  Pixel(x0 - 1, top - h0 / 2, frame);
  Pixel(x0 + w0 / 2, top - h0 + 1, inside);
  EXPECT_EQ(frame[0] + frame[1] + frame[2], 0) << "mirror at x " << x0 << " top " << top << " res "
                                               << manager->GetResWidth() << "x" << manager->GetResHeight();
  EXPECT_TRUE(testsupport::SampleTrackWorld::IsRoadColour(inside[0], inside[1], inside[2]))
      << inside[0] << " " << inside[1] << " " << inside[2];

  // Switched off: grey.
  scene->RenderMirror(true);
  tex = TextureRgba(&w, &h);
  const uint8_t* grey = &tex[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
  EXPECT_NEAR(grey[0], 128, 2);
  EXPECT_NEAR(grey[1], 128, 2);
  EXPECT_NEAR(grey[2], 128, 2);
}

// The frame-buffer path: the mirror renders into its own target and the
// window's picture is left alone.
TEST_F(VSceneMirrors_Display, FrameBufferMirrorRendersOffScreen) {
  ASSERT_TRUE(world->loaded);
  auto* fbo = new DFBOTexture(128, 64);
  ASSERT_TRUE(fbo->Create());
  VManagerSlot& slot = manager->GetSlot(VManager::SLOT_MIRROR_FBO);
  slot.object = fbo;
  slot.destroy = [](void* o) { delete static_cast<DFBOTexture*>(o); };
  ASSERT_NO_FATAL_FAILURE(CarOnTheRoad());
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene->RenderMirror(false);
  ASSERT_EQ(scene->GetMirrorRenders(), 1);
  int corner[3];
  Pixel(2, 2, corner);
  EXPECT_TRUE(corner[0] == 255 && corner[1] == 0 && corner[2] == 255) << "the window keeps its picture";
  int w = 0, h = 0;
  std::vector<uint8_t> tex = TextureRgba(&w, &h);
  ASSERT_EQ(w, 128);
  const uint8_t* road = &tex[(size_t(h / 8) * size_t(w) + size_t(w / 2)) * 4];
  EXPECT_TRUE(testsupport::SampleTrackWorld::IsRoadColour(road[0], road[1], road[2]))
      << int(road[0]) << " " << int(road[1]) << " " << int(road[2]);
  scene->RenderMirror(true);
  tex = TextureRgba(&w, &h);
  EXPECT_NEAR(tex[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4], 128, 2);

  // The simple mirror shows the frame buffer's picture through the
  // exposure program: grey 0.5 at the default exposure 2 (times factor 1)
  // becomes 1 - exp(-1), about 161 of 255.
  scene->Setup2D();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene->PaintSimpleMirror();
  EXPECT_GT(scene->GetMirrorProgram(), 0);
  EXPECT_FLOAT_EQ(scene->GetMirrorExposure(), 2.0f);
  const int x0 = int(ScaleToScreenX(350)), w0 = int(ScaleToScreenWidth(100)), h0 = int(ScaleToScreenY(50));
  const int top = kMirrorH - int(ScaleToScreenY(20));
  int inside[3];
  Pixel(x0 + w0 / 2, top - h0 / 2, inside);
  const int exposed = int(255 * (1 - std::exp(-2.0 * 128 / 255)) + 0.5);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(inside[c], exposed, 3) << c;
  // A changed exposure reaches the program at the next paint.
  graph->GetShaderParams()->word[WorldShaderParams::EXPOSURE_FACTOR] = 0.5f;
  scene->PaintSimpleMirror();
  EXPECT_FLOAT_EQ(scene->GetMirrorExposure(), 1.0f);
  Pixel(x0 + w0 / 2, top - h0 / 2, inside);
  EXPECT_NEAR(inside[0], int(255 * (1 - std::exp(-1.0 * 128 / 255)) + 0.5), 3);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
  slot.Clear();
}

TEST_F(VSceneMirrors_Display, SideViewsFillTheirHalvesOfTheWindow) {
  ASSERT_TRUE(world->loaded);
  ASSERT_NO_FATAL_FAILURE(CarOnTheRoad());
  ASSERT_NE(scene->GetFocusCar(), nullptr);
  // The car's origin a metre above the road, as a car's body stands.
  scene->GetFocusCar()->position.y += 1;
  auto halves = [&](int* changedLeft, int* changedRight) {
    *changedLeft = *changedRight = 0;
    for (int y = 4; y < kMirrorH; y += 8)
      for (int x = 4; x < kMirrorW; x += 8) {
        int p[3];
        Pixel(x, y, p);
        const bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
        if (!magenta) (x < kMirrorW / 2 ? *changedLeft : *changedRight) += 1;
      }
  };
  const int perHalf = (kMirrorW / 2 / 8) * (kMirrorH / 8);
  struct Case {
    bool master;
    int flags;
    bool left, right;  // the halves painted
  } cases[] = {
      {false, VMultiview::SIDE_VIEW_1 | VMultiview::SIDE_VIEW_2, false, false},  // not active
      {true, 0, false, false},                                                   // no side views
      {true, VMultiview::SIDE_VIEW_1, false, true},                              // the first: right half
      {true, VMultiview::SIDE_VIEW_1 | VMultiview::SIDE_VIEW_2, true, true},
  };
  for (const Case& c : cases) {
    multiview.master = c.master;
    multiview.flags = c.flags;
    glViewport(0, 0, kMirrorW, kMirrorH);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->RenderSideViews();
    glFinish();
    int left = 0, right = 0;
    halves(&left, &right);
    // A painted half is the world seen from beside the car (the road and
    // the grass fill its lower part; no sky is drawn); the other keeps the
    // clear.
    if (c.left)
      EXPECT_GT(left, perHalf / 4) << c.master << " " << c.flags;
    else
      EXPECT_EQ(left, 0) << c.master << " " << c.flags;
    if (c.right)
      EXPECT_GT(right, perHalf / 4) << c.master << " " << c.flags;
    else
      EXPECT_EQ(right, 0) << c.master << " " << c.flags;
  }
  // The two views look back from either side of the car: they differ.
  multiview.flags = VMultiview::SIDE_VIEW_1 | VMultiview::SIDE_VIEW_2;
  scene->RenderSideViews();
  glFinish();
  int differ = 0;
  for (int y = 4; y < kMirrorH; y += 8)
    for (int x = 4; x < kMirrorW / 2; x += 8) {
      int a[3], b[3];
      Pixel(x, y, a);
      Pixel(x + kMirrorW / 2, y, b);
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12) differ++;
    }
  EXPECT_GT(differ, perHalf / 10);
  multiview.master = false;
  multiview.flags = 0;
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}
