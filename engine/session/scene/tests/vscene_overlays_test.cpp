// The scene's debug overlays and mirrors without a display, through a
// recording GL table: each overlay flag alone draws its own piece inside one
// saved and restored model-view matrix, all of them in their fixed order,
// nothing with a multi-screen set-up; the mirror renders every
// update_rate-th frame (every frame for a rate of 0), never without a
// multi-screen object, looks straight back from 1 m above the car, keeps the
// fog when fx.visibility is 0, and fills grey when the mirrors go off.
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <dynel/pnewtonworld.h>
#include <engine/track/vtrack.h>
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/dframeportlist.h>
#include <marl/dglrecorder.h>
#include <platform/physics.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldfog.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include "support/scenegraph.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A multi-screen object that is neither master nor slave, or a master with
// side views.
class OverlaysMultiview : public VMultiview {
 public:
  bool IsMaster() const override { return master; }
  bool IsSlave() const override { return false; }
  bool HasClients() const override { return false; }
  void SendParticle(WorldParticleEmitter*, const DVector3*, const float*, const DVector3*, int) override {}
  int GetFlags() const override { return flags; }
  bool master = false;
  int flags = 0;
};

// A car that counts the mirror renders it took part in.
class OverlaysCar : public VSceneCar {
 public:
  void SetMirrorView(bool on) override { (on ? hidden : shown)++; }
  int hidden = 0, shown = 0;
};

class VSceneOverlays : public ::testing::Test {
 protected:
  void Make(const std::string& ini = "") {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    graph = testsupport::MakeBareGraph(64, 64);
    scene = std::make_unique<VScene>(graph.get());
  }
  void TearDown() override {
    scene.reset();
    graph.reset();
    if (manager) manager->SetMultiview(nullptr);
    manager.reset();
  }
  // A road of three cross-sections, a timeline, a trigger line and four
  // pit lines.
  void FillTrack() {
    for (int i = 0; i < 3; i++) {
      VSplineLine l;
      l.left[0] = -5;
      l.right[0] = 5;
      l.left[2] = l.right[2] = -10.0f * float(i);
      track.spline.AddLine(l);
    }
    track.spline.SetPointToPoint(true);
    track.spline.BuildTriangles();
    float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    track.timelines.emplace_back(a, b);
    track.triggerLines.emplace_back(a, b);
    scene->SetTrack(&track);
  }
  OverlaysCar* AddCar() {
    auto* car = new OverlaysCar();
    car->bodyBox.Set(DVector3(-1, 0, -2), DVector3(1, 1, 2));
    car->Place(DVector3(10, 0, 20), 0);
    scene->AddCar(car);
    return car;
  }
  // Index of the first call of fn (from `from` on) whose first arguments
  // are the given ones; -1 when none.
  static int Find(const DGLRecorder& rec, int fn, std::vector<double> args, int from = 0) {
    const auto& calls = rec.Calls();
    for (int i = from; i < int(calls.size()); i++) {
      if (calls[size_t(i)].fn != fn) continue;
      bool same = true;
      for (size_t k = 0; k < args.size(); k++)
        same = same && std::fabs(calls[size_t(i)].arg[k] - args[k]) < 1e-6;
      if (same) return i;
    }
    return -1;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  VTrack track;
  std::unique_ptr<VScene> scene;
  OverlaysMultiview multiview;
};

}  // namespace

TEST_F(VSceneOverlays, EachDebugFlagAloneDrawsItsPieceInTheWorldsView) {
  Make();
  FillTrack();
  AddCar();
  platform::PhysShape* box = platform::PhysShapeBox(1, 1, 1, nullptr);
  platform::PhysBody* body = platform::PhysBodyCreate(manager->GetPhysicsWorld()->GetKitWorld(), box);
  struct Case {
    const char* what;
    uint32_t debug, third;
    int fn;
    std::vector<double> args;  // a call only this overlay makes
  };
  const Case cases[] = {
      {"spline triangles", VManager::DBG_SHOW_SPLINE_TRIS, 0, DGL::FN_PolygonOffset, {10, 10}},
      {"timelines", VManager::DBG_SHOW_TIMELINES, 0, DGL::FN_Color4f, {1, 1, 0, 1}},
      {"track lines", 0, VManager::X_SHOW_TRACK_LINES, DGL::FN_LineWidth, {5}},
      {"trigger lines", VManager::DBG_SHOW_TRIGGERLINES, 0, DGL::FN_Color4f, {1, 0, 0, 1}},
      {"car box", VManager::DBG_SHOW_CAR_BBOX, 0, DGL::FN_Vertex3f, {11, 1, 22}},
      {"physics wireframe", VManager::DBG_WIRE_PHYSICS, 0, DGL::FN_Begin, {GL_LINE_LOOP}},
      {"aero", 0, VManager::X_SHOW_AERO, DGL::FN_Disable, {GL_DEPTH_TEST}},
      {"car points", VManager::DBG_SHOW_CAR_POINTS, 0, DGL::FN_Vertex3f, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    manager->SetDebugFlag(c.debug, true);
    manager->SetFlag3(c.third, true);
    DGLRecorder rec(&DGL::Stubs());
    scene->PaintDebugOverlays();
    EXPECT_NE(Find(rec, c.fn, c.args), -1) << c.what << "\n" << rec.Dump();
    EXPECT_EQ(rec.Count("glPushMatrix"), 1) << c.what;
    EXPECT_EQ(rec.Count("glLoadMatrixf"), 1) << c.what;
    EXPECT_EQ(rec.Count("glPopMatrix"), 1) << c.what;
    // The trigger lines are not the movables' flag any more.
    if (c.debug == VManager::DBG_SHOW_TRIGGERLINES) {
      EXPECT_EQ(Find(rec, DGL::FN_LineWidth, {5}), -1);
    }
    manager->SetDebugFlag(c.debug, false);
    manager->SetFlag3(c.third, false);
  }
  // The car box: its twelve edges in world coordinates (the car stands at
  // (10, 0, 20) facing +z).
  manager->SetDebugFlag(VManager::DBG_SHOW_CAR_BBOX, true);
  {
    DGLRecorder rec(&DGL::Stubs());
    scene->PaintDebugOverlays();
    EXPECT_EQ(rec.Count("glVertex3f"), 24);
    EXPECT_NE(Find(rec, DGL::FN_Vertex3f, {9, 0, 18}), -1);
  }
  manager->SetDebugFlag(VManager::DBG_SHOW_CAR_BBOX, false);
  // Nothing on (movables without movable objects included): not a call.
  manager->SetDebugFlag(VManager::DBG_SHOW_MOVABLES_BBOX, true);
  DGLRecorder rec(&DGL::Stubs());
  scene->PaintDebugOverlays();
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
  platform::PhysBodyDestroy(body);
  platform::PhysShapeRelease(box);
}

TEST_F(VSceneOverlays, AllDebugOverlaysInTheirOrderAndNoneWithMultiScreen) {
  Make();
  FillTrack();
  AddCar();
  for (uint32_t f : {VManager::DBG_SHOW_SPLINE_TRIS, VManager::DBG_SHOW_TIMELINES,
                     VManager::DBG_SHOW_CAR_BBOX, VManager::DBG_SHOW_CAR_POINTS})
    manager->SetDebugFlag(f, true);
  manager->SetFlag3(VManager::X_SHOW_TRACK_LINES, true);
  {
    DGLRecorder rec(&DGL::Stubs());
    scene->PaintDebugOverlays();
    const int spline = Find(rec, DGL::FN_PolygonOffset, {10, 10});
    const int timeline = Find(rec, DGL::FN_Color4f, {1, 1, 0, 1}, spline);
    const int lines = Find(rec, DGL::FN_LineWidth, {5}, timeline);
    const int carBox = Find(rec, DGL::FN_Vertex3f, {11, 1, 22}, lines);
    const int axes = Find(rec, DGL::FN_Vertex3f, {0, 0, 1}, carBox);
    EXPECT_TRUE(spline >= 0 && timeline > spline && lines > timeline && carBox > lines && axes > carBox)
        << spline << " " << timeline << " " << lines << " " << carBox << " " << axes;
    EXPECT_EQ(rec.Count("glPushMatrix"), 1);
    EXPECT_EQ(rec.Count("glPopMatrix"), 1);
  }
  // A multi-screen set-up paints none of them.
  multiview.master = true;
  manager->SetMultiview(&multiview);
  DGLRecorder rec(&DGL::Stubs());
  scene->PaintDebugOverlays();
  EXPECT_EQ(rec.Total(), 0);
}

TEST_F(VSceneOverlays, MirrorRendersEveryUpdateRateFrames) {
  struct Case {
    const char* rate;
    int renders;  // of 9 frames
  };
  for (const Case& c : {Case{"3", 3}, Case{"1", 9}, Case{"0", 9}, Case{"-2", 9}}) {
    TearDown();
    Make(std::string("mirrors\n{\n  texture\n  {\n    enable=1\n    update_rate=") + c.rate + "\n  }\n}\n");
    OverlaysCar* car = AddCar();
    DGLRecorder rec(&DGL::Stubs());
    // Without a multi-screen object the mirror is never rendered.
    for (int i = 0; i < 9; i++) scene->RenderMirror(false);
    EXPECT_EQ(scene->GetMirrorRenders(), 0) << c.rate;
    manager->SetMultiview(&multiview);
    for (int i = 0; i < 9; i++) scene->RenderMirror(false);
    EXPECT_EQ(scene->GetMirrorRenders(), c.renders) << "update_rate " << c.rate;
    EXPECT_EQ(car->hidden, c.renders);
    EXPECT_EQ(car->shown, c.renders);
  }
}

TEST_F(VSceneOverlays, MirrorLooksStraightBackAndKeepsTheFog) {
  // Linear fog and no fx.visibility: the fog must stay as it is (no division
  // by the visibility of 0).
  Make("mirrors\n{\n  texture\n  {\n    enable=1\n    fov=40\n    visibility=150\n  }\n}\n");
  manager->SetMultiview(&multiview);
  OverlaysCar* car = AddCar();
  WorldFog& fog = graph->GetFog();
  fog.mode = GL_LINEAR;
  fog.start = 10;
  fog.end = 100;
  DGLRecorder rec(&DGL::Stubs());
  scene->RenderMirror(false);
  ASSERT_EQ(scene->GetMirrorRenders(), 1);
  EXPECT_EQ(fog.start, 10);
  EXPECT_EQ(fog.end, 100);
  // Angle 0, offset 0: from 1 m above the car's origin, 5 m back along its
  // forward axis (+z).
  const DCamera* cam = scene->GetMirrorCamera();
  EXPECT_EQ(cam->position, DVector3(10, 1, 20));
  EXPECT_NEAR(cam->target.x, 10, 1e-5);
  EXPECT_NEAR(cam->target.y, 1, 1e-5);
  EXPECT_NEAR(cam->target.z, 15, 1e-5);
  EXPECT_EQ(cam->zFar, 150);
  EXPECT_EQ(cam->fov, 40);
  EXPECT_EQ(cam->aspect, 3);
  EXPECT_EQ(cam->viewportWidth, manager->GetMirrorTextureWidth());
  // The picture is copied into the whole mirror texture.
  const double w = manager->GetMirrorTextureWidth(), h = manager->GetMirrorTextureHeight();
  EXPECT_NE(Find(rec, DGL::FN_CopyTexSubImage2D, {GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h}), -1) << rec.Dump();
  EXPECT_EQ(car->hidden, 1);
  // The mirrors go off: grey, without rendering the world.
  rec.Clear();
  scene->RenderMirror(true);
  EXPECT_NE(Find(rec, DGL::FN_ClearColor, {0.5, 0.5, 0.5, 1}), -1);
  EXPECT_EQ(rec.Count("glCopyTexSubImage2D"), 1);
  EXPECT_EQ(car->hidden, 1);
}
