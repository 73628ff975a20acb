// The scene paints frames of the sample track, loaded from its folder as a
// host loads it, on a real display (the test run's Xvfb, Mesa's software
// renderer) through the scene graph and its renderer: in the car, track and
// helicopter camera modes the picture's centre, read back with its depth, is
// the road's asphalt at the point the camera looks at, and the sky shows
// above the horizon.
#include "support/sampletrackworld.h"
#include "support/scenegraph.h"

#include <dynel/panalyzer.h>
#include <engine/session/dcamera_heli.h>
#include <engine/session/vbestline.h>
#include <engine/session/vliveenvmap.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenetrackcams.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrackcam.h>

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dfbocubemap.h>
#include <marl/dfps.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <marl/dtexture.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldcallbacknode.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kSceneW = 160, kSceneH = 120;

struct Rgb {
  int r, g, b;
};

bool Near(const Rgb& a, int r, int g, int b, int tolerance = 3) {
  return std::abs(a.r - r) <= tolerance && std::abs(a.g - g) <= tolerance && std::abs(a.b - b) <= tolerance;
}

class VScene_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile("vorta.ini", "helicopter\n{\n  height=1.5\n  fov=50\n}\n");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("scenetest", "Scene GL test", kSceneW, kSceneH));
    reports = std::make_unique<ReportCapture>();
    manager = std::make_unique<VManager>(0);
    graph = testsupport::MakePaintingGraph(kSceneW, kSceneH);
    world = std::make_unique<testsupport::SampleTrackWorld>(graph.get());
    scene = std::make_unique<VScene>(graph.get());
    scene->SetTrack(&world->track);
  }
  void TearDown() override {
    scene.reset();
    world.reset();
    graph.reset();
    manager.reset();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }

  static Rgb Pixel(int x, int y) {
    uint8_t px[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return Rgb{px[0], px[1], px[2]};
  }
  // The world point seen at the window's centre: the camera's eye moved
  // along its view axis by the depth read back there.
  static DVector3 CentrePoint(const DCamera& c) {
    float d = 1;
    glReadPixels(kSceneW / 2, kSceneH / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    const float n = c.zNear, f = c.zFar;
    const float ndc = 2 * d - 1;
    const float eyeZ = 2 * n * f / (f + n - ndc * (f - n));
    DVector3 dir(c.target.x - c.position.x, c.target.y - c.position.y, c.target.z - c.position.z);
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    return DVector3(c.position.x + dir.x / len * eyeZ, c.position.y + dir.y / len * eyeZ,
                    c.position.z + dir.z / len * eyeZ);
  }
  // A car standing on the road at distance d, by default where track
  // camera 0 aims.
  VSceneCar* CarOnTheRoad(float d = -1) {
    if (d < 0) d = world->NearestRoadDistance(world->track.trackCams[0]->pos2);
    float p[3] = {0, 0, 0}, heading = 0;
    EXPECT_TRUE(world->RoadPoint(d, p, &heading));
    auto* car = new VSceneCar();
    car->Place(DVector3(p[0], p[1], p[2]), heading);
    return car;
  }
  DCamera* PortCamera() const { return scene->GetFramePort()->GetDirector()->GetCurrentCamera(); }

  testkit::TempDir dir{true};
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<testsupport::SampleTrackWorld> world;
  std::unique_ptr<VScene> scene;
};

}  // namespace

TEST_F(VScene_Display, PaintsRoadAndSkyWhereEachCameraModeLooks) {
  ASSERT_TRUE(world->loaded);
  ASSERT_EQ(world->track.trackCams.size(), 4u);
  VSceneCar* car = CarOnTheRoad();
  ASSERT_TRUE(scene->AddCar(car));
  const Rgb sky{102, 153, 230};  // the track's sky colour 0.4 0.6 0.9

  struct Case {
    int mode;
    bool skyAbove;  // the view reaches above the horizon
  } cases[] = {
      {VScene::CAM_MODE_CAR, true},
      {VScene::CAM_MODE_TRACK, false},  // 6 m up, 20 degrees of view
      {VScene::CAM_MODE_HELI, true},
  };
  for (const Case& k : cases) {
    scene->SetCamMode(k.mode);
    scene->Paint();
    glFinish();
    DCamera* c = PortCamera();
    ASSERT_NE(c, nullptr);
    // The camera looks at the car on the road; in mode 1 it is the track's
    // own camera 0, following the car.
    EXPECT_EQ(c->target, car->position) << "mode " << k.mode;
    if (k.mode == VScene::CAM_MODE_TRACK) {
      EXPECT_EQ(c, world->track.GetTrackCam(0)->GetAdapter());
      EXPECT_EQ(world->track.GetTrackCam(0)->GetCar(), car);
    }
    const Rgb centre = Pixel(kSceneW / 2, kSceneH / 2);
    EXPECT_TRUE(testsupport::SampleTrackWorld::IsRoadColour(centre.r, centre.g, centre.b))
        << "mode " << k.mode << ": centre " << centre.r << " " << centre.g << " " << centre.b;
    const DVector3 hit = CentrePoint(*c);
    EXPECT_LT(hit.DistanceTo(car->position), 0.5f)
        << "mode " << k.mode << ": the road surface at " << hit.x << " " << hit.y << " " << hit.z;
    const Rgb top = Pixel(kSceneW / 2, kSceneH - 2);
    EXPECT_EQ(Near(top, sky.r, sky.g, sky.b), k.skyAbove)
        << "mode " << k.mode << ": top " << top.r << " " << top.g << " " << top.b;
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
  EXPECT_EQ(scene->GetPaintCount(), 3);
}

TEST_F(VScene_Display, TheHelicopterFollowsItsRailAcrossFrames) {
  VSceneCar* car = CarOnTheRoad();
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  // The car drives 2 m along the road between frames; the helicopter
  // camera on the first frame port keeps 5 m behind it.
  const float start = world->NearestRoadDistance(world->track.trackCams[0]->pos2);
  for (int frame = 0; frame < 4; frame++) {
    float p[3] = {0, 0, 0}, heading = 0;
    ASSERT_TRUE(world->RoadPoint(start + 2.0f * float(frame + 1), p, &heading));
    car->Place(DVector3(p[0], p[1], p[2]), heading);
    scene->Paint();
    glFinish();
    DCamera* c = PortCamera();
    ASSERT_EQ(c, scene->GetHelicopterCamera());
    ASSERT_EQ(scene->GetFramePort()->GetDirector()->GetCurrentRail(), scene->GetHelicopterRail());
    EXPECT_NEAR(c->position.DistanceTo(car->position), std::sqrt(25.0f + 1.5f * 1.5f), 1e-3f);
    const DVector3 hit = CentrePoint(*c);
    EXPECT_LT(hit.DistanceTo(car->position), 0.5f) << "frame " << frame;
  }
}

TEST_F(VScene_Display, NoCameraPaintsABlackFrame) {
  scene->Paint();
  glFinish();
  const Rgb px = Pixel(kSceneW / 2, kSceneH / 2);
  EXPECT_EQ(px.r + px.g + px.b, 0);
  EXPECT_EQ(scene->GetCamMode(), VScene::CAM_MODE_NONE);
}

TEST_F(VScene_Display, TheGrassBesideTheRoadShowsItsTextureLitByTheSun) {
  // The models carry no vertex colours: the track's programs light the
  // layer's colours by the sun, so the grass beside the road is green, not
  // grey or black, seen from straight above on either side.
  const float d = world->NearestRoadDistance(world->track.trackCams[0]->pos2);
  float p[3], q[3], heading = 0;
  ASSERT_TRUE(world->RoadPoint(d, p, &heading));
  ASSERT_TRUE(world->RoadPoint(d + 1, q, &heading));
  DVector3 side(q[2] - p[2], 0, p[0] - q[0]);
  side *= 1.0f / std::sqrt(side.x * side.x + side.z * side.z);
  testsupport::EditorView editor(20);
  const DCamera& view = editor.camera;
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->GetFramePort()->SetDirector(&editor.director);
  int green = 0;
  for (float s : {-25.0f, 25.0f}) {
    const DVector3 ground(p[0] + side.x * s, p[1], p[2] + side.z * s);
    editor.LookDownAt(ground);
    scene->PlaceHelicopter(view.position);
    scene->Paint();
    glFinish();
    const Rgb c = Pixel(kSceneW / 2, kSceneH / 2);
    // Straight below the eye (the grass lies lower than the road's edge).
    const DVector3 hit = CentrePoint(view);
    EXPECT_LT(std::hypot(hit.x - ground.x, hit.z - ground.z), 0.5f) << "side " << s;
    EXPECT_LT(hit.y, ground.y) << "side " << s;
    if (c.g > c.r + 15 && c.g > c.b + 15) green++;
  }
  EXPECT_GE(green, 1);
  scene->GetFramePort()->SetDirector(nullptr);
}

TEST_F(VScene_Display, TheEditorsDirectorPaintsThroughTheScene) {
  // The editor: mode 2 with no car, the helicopter point on its view, and
  // its own director on the first frame port.
  testsupport::EditorView editor(50);
  const DCamera& view = editor.camera;
  VSceneCar* probe = CarOnTheRoad();  // only for a road point
  const DVector3 roadPoint = probe->position;
  delete probe;
  editor.LookDownAt(roadPoint);

  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->PlaceHelicopter(view.position);
  scene->GetFramePort()->SetDirector(&editor.director);
  scene->Paint();
  glFinish();
  DVector3 origin;
  scene->GetCameraOrigin(origin);
  EXPECT_EQ(origin, view.position);
  const Rgb centre = Pixel(kSceneW / 2, kSceneH / 2);
  EXPECT_TRUE(testsupport::SampleTrackWorld::IsRoadColour(centre.r, centre.g, centre.b))
      << centre.r << " " << centre.g << " " << centre.b;
  EXPECT_LT(CentrePoint(view).DistanceTo(roadPoint), 0.5f);
  scene->GetFramePort()->SetDirector(nullptr);
}

TEST_F(VScene_Display, FrameBufferMotionBlurFollowsTheFrameRate) {
  testkit::WriteFile("blur.ini",
                     "renderer\n{\n  motion_blur\n  {\n    method=4\n    blur_alpha=0.6\n    fbo_width=160\n"
                     "    fbo_height=120\n  }\n}\n");
  QInfo settings("blur.ini");
  graph->LoadSettings(&settings, "renderer");
  WorldMotionBlur* blur = static_cast<WorldRenderer*>(graph->GetRenderer())->GetMotionBlur();
  ASSERT_EQ(blur->GetMethod(), WorldMotionBlur::METHOD_FBO) << reports->All();
  ASSERT_NE(blur->GetRenderTarget(), nullptr);
  EXPECT_FLOAT_EQ(blur->GetConfiguredBlurAlpha(), 0.6f);
  scene->AddCar(CarOnTheRoad());
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  // Before any frame was counted there is no rate: nothing of the old
  // frame stays.
  scene->Paint();
  EXPECT_FLOAT_EQ(blur->GetBlurAlpha(), 0.0f);
  // Frames at least 50 ms apart: at most 20 a second, so the amount is
  // 0.6 x the rate x 0.01.
  for (int frame = 0; frame < 6; frame++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scene->Paint();
    graph->GetFPS()->Frame();
  }
  const float fps = graph->GetFPS()->GetFPS();
  ASSERT_GT(fps, 0.0f);
  ASSERT_LE(fps, 21.0f);
  scene->Paint();
  EXPECT_FLOAT_EQ(blur->GetBlurAlpha(), 0.6f * fps * 0.01f);
  // Fast frames: the configured amount, never more.
  for (int frame = 0; frame < DFPS::AVERAGE_FRAMES + 2; frame++) graph->GetFPS()->Frame();
  if (graph->GetFPS()->GetFPS() >= 100.0f) {
    scene->Paint();
    EXPECT_FLOAT_EQ(blur->GetBlurAlpha(), 0.6f);
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VScene_Display, AnOpenRunAnalyserLiesOverTheFinishedFrame) {
  scene->AddCar(CarOnTheRoad());
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  // Window pixels, top-down: inside the analyser's run list below its
  // lines, and outside the analyser.
  const int insideX = 100, insideY = 100, outsideX = 4, outsideY = 4;
  auto At = [](int x, int y) { return Pixel(x, kSceneH - 1 - y); };
  scene->Paint();
  glFinish();
  const Rgb before = At(insideX, insideY);
  ASSERT_FALSE(Near(before, 255, 255, 255)) << "the scene itself is white there";

  auto* analyser = new PAnalyzer();
  analyser->SetRect(10, 10, 600, 100);
  VManagerSlot& slot = manager->GetSlot(VManager::SLOT_RUN_ANALYSER);
  slot.object = analyser;
  slot.destroy = [](void* o) { delete static_cast<PAnalyzer*>(o); };
  scene->Paint();
  glFinish();
  const Rgb inside = At(insideX, insideY), outside = At(outsideX, outsideY);
  EXPECT_TRUE(Near(inside, 255, 255, 255)) << inside.r << " " << inside.g << " " << inside.b;
  EXPECT_FALSE(Near(outside, 255, 255, 255)) << outside.r << " " << outside.g << " " << outside.b;
  // The title bar of its run list.
  const Rgb title = At(200, 11);
  EXPECT_TRUE(Near(title, 0, 0, 0)) << title.r << " " << title.g << " " << title.b;

  // Emptied again, the frame is the scene's alone.
  slot.Clear();
  scene->Paint();
  glFinish();
  const Rgb after = At(insideX, insideY);
  EXPECT_FALSE(Near(after, 255, 255, 255)) << after.r << " " << after.g << " " << after.b;
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

namespace {

// The scene with the installation's images (the best line's texture) in the
// working folder before anything loads them.
class VScene_BestLineDisplay : public VScene_Display {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
    VScene_Display::SetUp();
  }
};

}  // namespace

TEST_F(VScene_BestLineDisplay, TheBestLineLiesOnTheRoadPaintedByTheWorldCallbackNode) {
  ASSERT_TRUE(world->loaded);
  std::unique_ptr<WorldCallbackNode> dials(VScene::CreateWorldCallbackNode(graph.get(), scene.get()));
  ASSERT_NE(dials, nullptr);
  EXPECT_STREQ(dials->GetName(), "dials3D");
  const float d = world->NearestRoadDistance(world->track.trackCams[0]->pos2);
  VSceneCar* car = CarOnTheRoad(d);
  car->trackDistance = d;
  ASSERT_TRUE(scene->AddCar(car));
  scene->SetFocusCar(car);
  VTrackOverlays* overlays = manager->GetTrackOverlays();
  ASSERT_NE(overlays, nullptr);
  VBestLine& best = overlays->GetBestLine();

  testsupport::EditorView editor(50);
  editor.LookDownAt(car->position);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->PlaceHelicopter(editor.camera.position);
  scene->GetFramePort()->SetDirector(&editor.director);
  scene->Paint();
  // Built at its first paint, from the track's own lines (the car has no
  // driver), and drawn through its own programs.
  ASSERT_TRUE(best.IsBuilt());
  EXPECT_TRUE(best.HasPrograms());
  // Look down at the line's middle at the car's cross-section.
  const VSplineLine* lines = world->track.spline.GetLines();
  int s = 0;
  while (s + 1 < best.GetLineCount() && lines[s + 1].distance <= d) s++;
  const float* p = best.GetPositions() + size_t(s) * 6;
  const DVector3 middle((p[0] + p[3]) / 2, (p[1] + p[4]) / 2, (p[2] + p[5]) / 2);
  editor.LookDownAt(middle);
  scene->PlaceHelicopter(editor.camera.position);

  best.SetFlags(VBestLine::BLEND);  // hidden, kept
  scene->Paint();
  glFinish();
  const Rgb bare = Pixel(kSceneW / 2, kSceneH / 2), cornerBare = Pixel(2, 2);
  best.SetFlags(VBestLine::PAINT | VBestLine::BLEND);
  scene->Paint();
  glFinish();
  const Rgb lined = Pixel(kSceneW / 2, kSceneH / 2);
  // A quarter of the line's colour over the asphalt: its green (keeping
  // speed) or red (braking) rises against the blue.
  const float* c = best.GetColours() + size_t(s) * 8;
  const bool green = c[1] >= c[0];
  EXPECT_GT(green ? lined.g - bare.g : lined.r - bare.r, 8)
      << bare.r << " " << bare.g << " " << bare.b << " -> " << lined.r << " " << lined.g << " " << lined.b;
  EXPECT_LE(lined.b, bare.b);
  // Two metres wide: the corner of the view, 10 m off the line, stays.
  const Rgb cornerLined = Pixel(2, 2);
  EXPECT_TRUE(Near(cornerLined, cornerBare.r, cornerBare.g, cornerBare.b, 1));
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
  scene->GetFramePort()->SetDirector(nullptr);
  scene->RemoveCar(car);
}

TEST_F(VScene_Display, ALitObjectShowsTheSunsColoursOrTheDefaultLight) {
  ASSERT_TRUE(world->loaded);
  ASSERT_NE(world->track.sun, nullptr);
  VSun& sun = *world->track.sun;
  const float toSun[3] = {0, 0.6f, 0.8f}, diffuse[3] = {0.5f, 0.25f, 0}, ambient[3] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; i++) {
    sun.direction[i] = toSun[i];
    sun.diffuse[i] = diffuse[i];
    sun.ambient[i] = ambient[i];
    sun.specular[i] = 0;
  }
  // Two quads of a white material, the left facing n1, the right n2.
  auto paint = [](const float n1[3], const float n2[3]) {
    glViewport(0, 0, kSceneW, kSceneH);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glBegin(GL_QUADS);
    glNormal3fv(n1);
    glVertex2f(-1, -1);
    glVertex2f(0, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, 1);
    glNormal3fv(n2);
    glVertex2f(0, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();
    glDisable(GL_LIGHTING);
    glFinish();
  };
  // The sun: facing it, its ambient plus diffuse colour; facing away, its
  // ambient alone (no global ambient light).
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  scene->SetupLights();
  const float away[3] = {0, -0.6f, -0.8f};
  paint(toSun, away);
  const Rgb lit = Pixel(kSceneW / 4, kSceneH / 2), shade = Pixel(3 * kSceneW / 4, kSceneH / 2);
  EXPECT_TRUE(Near(lit, 153, 115, 77)) << lit.r << " " << lit.g << " " << lit.b;
  EXPECT_TRUE(Near(shade, 26, 51, 77)) << shade.r << " " << shade.g << " " << shade.b;
  // No sun: the light comes from (-3, 1, -2), in light 0's own colours
  // (OpenGL's: white diffuse, no ambient).
  const float glWhite[4] = {1, 1, 1, 1}, glBlack[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, glWhite);
  glLightfv(GL_LIGHT0, GL_AMBIENT, glBlack);
  std::unique_ptr<VSun> keep = std::move(world->track.sun);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  scene->SetupLights();
  const float k = 1 / std::sqrt(14.0f);
  const float towards[3] = {-3 * k, 1 * k, -2 * k};
  // (1, 3, 0) is at right angles to (-3, 1, -2).
  const float perpendicular[3] = {1 / std::sqrt(10.0f), 3 / std::sqrt(10.0f), 0};
  paint(towards, perpendicular);
  const Rgb full = Pixel(kSceneW / 4, kSceneH / 2), edge = Pixel(3 * kSceneW / 4, kSceneH / 2);
  EXPECT_TRUE(Near(full, 255, 255, 255)) << full.r << " " << full.g << " " << full.b;
  EXPECT_TRUE(Near(edge, 0, 0, 0)) << edge.r << " " << edge.g << " " << edge.b;
  world->track.sun = std::move(keep);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VScene_Display, TheAxesAndTheCarPointsLieAtTheirProjectedPixels) {
  ASSERT_TRUE(world->loaded);
  testsupport::EditorView editor(50);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->GetFramePort()->SetDirector(&editor.director);
  // Around a pixel: the count of samples of a colour within radius r, not
  // nearer than r0.
  auto count = [](int cx, int cy, int r0, int r, bool (*is)(const Rgb&)) {
    int n = 0;
    for (int y = cy - r; y <= cy + r; y++)
      for (int x = cx - r; x <= cx + r; x++) {
        if (std::abs(x - cx) < r0 && std::abs(y - cy) < r0) continue;
        if (is(Pixel(x, y))) n++;
      }
    return n;
  };
  auto red = [](const Rgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
  auto blue = [](const Rgb& p) { return p.b > 200 && p.r < 60 && p.g < 60; };
  auto white = [](const Rgb& p) { return p.r > 240 && p.g > 240 && p.b > 240; };
  // The world axes start at the origin: seen from 30 m above it, the x
  // (red) and z (blue) axes leave the picture's centre, about 5 pixels long.
  editor.LookDownAt(DVector3(0, 0, 0));
  scene->PlaceHelicopter(editor.camera.position);
  for (bool on : {false, true}) {
    manager->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, on);
    scene->Paint();
    glFinish();
    EXPECT_EQ(count(kSceneW / 2, kSceneH / 2, 2, 7, red) > 0, on);
    EXPECT_EQ(count(kSceneW / 2, kSceneH / 2, 2, 7, blue) > 0, on);
    EXPECT_EQ(count(kSceneW / 2, kSceneH / 2, 9, 20, red), 0) << "one metre long";
  }
  // A car's origin: a white point of 15 pixels at its projected place.
  VSceneCar* car = CarOnTheRoad();
  ASSERT_TRUE(scene->AddCar(car));
  editor.LookDownAt(car->position);
  scene->PlaceHelicopter(editor.camera.position);
  scene->Paint();
  glFinish();
  // Over it the body box's centre, a blue point of 8 pixels.
  const Rgb centre = Pixel(kSceneW / 2, kSceneH / 2);
  EXPECT_TRUE(blue(centre)) << centre.r << " " << centre.g << " " << centre.b;
  EXPECT_TRUE(white(Pixel(kSceneW / 2, kSceneH / 2 + 6))) << "15 pixels wide";
  EXPECT_TRUE(white(Pixel(kSceneW / 2 - 6, kSceneH / 2)));
  EXPECT_FALSE(white(Pixel(kSceneW / 2, kSceneH / 2 + 11)));
  EXPECT_FALSE(white(Pixel(kSceneW / 2 - 11, kSceneH / 2)));
  manager->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, false);
  scene->Paint();
  glFinish();
  EXPECT_FALSE(white(Pixel(kSceneW / 2, kSceneH / 2 + 6)));
  EXPECT_FALSE(blue(Pixel(kSceneW / 2, kSceneH / 2)));
  scene->GetFramePort()->SetDirector(nullptr);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VScene_Display, TheLiveEnvironmentMapRendersTheSceneIntoItsCubeAndSavesIt) {
  ASSERT_TRUE(world->loaded);
  VSceneCar* car = CarOnTheRoad();
  ASSERT_TRUE(scene->AddCar(car));
  // The manager's scene and its live cube, as the manager's start-up makes
  // them.
  VManagerSlot& sceneSlot = manager->GetSlot(VManager::SLOT_SCENE);
  sceneSlot.object = scene.get();
  auto* cube = new DFBOCubeMap(32, 32);
  ASSERT_TRUE(cube->Create());
  VManagerSlot& cubeSlot = manager->GetSlot(VManager::SLOT_LIVE_ENVMAP);
  cubeSlot.object = cube;
  cubeSlot.destroy = [](void* o) { delete static_cast<DFBOCubeMap*>(o); };
  // A world callback node in the manager's slot that counts its paints:
  // the cube's faces leave it out.
  static int envmapDialsPaints;
  envmapDialsPaints = 0;
  WorldCallbackNode dials(
      graph.get(), "dials3D", [](intptr_t) { envmapDialsPaints++; }, 0);
  graph->AddNode(&dials);
  VManagerSlot& dialsSlot = manager->GetSlot(VManager::SLOT_DIALS_NODE);
  dialsSlot.object = &dials;
  VLiveEnvmap::Target& target = *VLiveEnvmap::GetSceneTarget();
  ASSERT_TRUE(target.HasCar());
  ASSERT_EQ(target.GetFaceSize(), 32);

  VLiveEnvmap map;
  VLiveEnvmap::Settings s;
  s.renderOnce = true;
  s.sidesPerFrame = VLiveEnvmap::FACES;
  map.SetSettings(s);
  map.SetDumpFolder("dump");
  map.RequestSave();
  glViewport(0, 0, kSceneW, kSceneH);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(map.Render(target), VLiveEnvmap::FACES);
  EXPECT_TRUE(map.IsOnceDone());
  EXPECT_EQ(map.Render(target), 0) << "rendered once";
  EXPECT_EQ(envmapDialsPaints, 0) << "no cockpit or best line in the surroundings";
  EXPECT_TRUE(dials.IsEnabled()) << "enabled again afterwards";
  // The window's picture is untouched: the faces went into the cube.
  const Rgb corner = Pixel(2, 2);
  EXPECT_TRUE(Near(corner, 255, 0, 255, 0)) << corner.r << " " << corner.g << " " << corner.b;
  // Each saved face equals the cube's face.
  for (int f = 0; f < VLiveEnvmap::FACES; f++) {
    const std::string bytes = testkit::ReadFile(map.GetFacePath(f));
    ASSERT_EQ(bytes.size(), 18u + 32u * 32u * 4u) << map.GetFacePath(f);
    std::vector<uint8_t> face(32 * 32 * 4);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->GetTexture()->GetTextureID());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, GL_BGRA, GL_UNSIGNED_BYTE, face.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(std::memcmp(face.data(), bytes.data() + 18, face.size()), 0) << "face " << f;
    int red = 0;
    for (size_t i = 0; i < face.size(); i += 4)
      if (face[i] == 0 && face[i + 1] == 0 && face[i + 2] == 255) red++;
    // The renderer paints no sky: looking up keeps the clear colour, the
    // faces along the ground hold the world below the horizon.
    if (f == 3) {
      EXPECT_EQ(red, 0) << "looking down: the ground everywhere";
    } else if (f != 2) {
      EXPECT_LE(red, 32 * 32 / 2) << "face " << f << ": the world below the horizon";
    }
  }
  cubeSlot.Clear();
  sceneSlot.object = nullptr;
  dialsSlot.object = nullptr;
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

// A frame no one sees: the cameras follow the car and the paint is
// counted as for a shown frame, but only the sky's clear reaches the
// window; the next shown frame paints the road again. With a motion blur
// that reads the frames back every frame is rasterised.
TEST_F(VScene_Display, AFrameNoOneSeesStepsButLeavesOnlyTheSky) {
  VSceneCar* car = CarOnTheRoad();
  ASSERT_TRUE(scene->AddCar(car));
  scene->SetCamMode(VScene::CAM_MODE_TRACK);
  ASSERT_TRUE(scene->CanPaintUnseen());
  const Rgb sky{102, 153, 230};
  for (const bool unseen : {true, false, true}) {
    scene->SetFrameUnseen(unseen);
    scene->Paint();
    scene->SetFrameUnseen(false);
    glFinish();
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(PortCamera()->target, car->position) << "unseen " << unseen;
    const Rgb centre = Pixel(kSceneW / 2, kSceneH / 2);
    EXPECT_EQ(Near(centre, sky.r, sky.g, sky.b), unseen)
        << "unseen " << unseen << ": centre " << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_EQ(testsupport::SampleTrackWorld::IsRoadColour(centre.r, centre.g, centre.b), !unseen);
  }
  EXPECT_EQ(scene->GetPaintCount(), 3);

  testkit::WriteFile("blur.ini", "renderer\n{\n  motion_blur\n  {\n    method=4\n  }\n}\n");
  QInfo settings("blur.ini");
  graph->LoadSettings(&settings, "renderer");
  EXPECT_FALSE(scene->CanPaintUnseen());
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}
