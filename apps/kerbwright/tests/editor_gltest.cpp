// The editor itself in this process on the test display, started as the
// program starts (the shipped kerbwright.ini, the sample track loaded at
// start, every dialog answered at once), its frames read back through the
// program's own screenshot:
// - start-up leaves no OpenGL error and no stand-in image;
// - the pick marker shows over the sample track's road where it marks, and
//   the key-frame mode's cube over the selected road line: the overlays are
//   painted with the scene's own depth range;
// - the sample track shows its textures lit as the scene's sun lights them,
//   and OpenGL's light 0 is that same sun;
// - "Select prop" and E centre the orbit on the chosen model;
// - another mode leaves no operation of the previous one;
// - the objects of a damaged geometry.ini that did not load are named in a
//   message.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <platform/audio.h>

#include <engine/script/vscriptmanager.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackaudio.h>
#include <kerbwright_modes/editingmodes.h>
#include <marl/dbox.h>
#include <marl/dcamera.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qcolor.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qimage.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldfog.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>
#include <world/worldsunrecord.h>

#include "editor.h"
#include "editormodecontext.h"
#include "edittrack.h"
#include "picking.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = VT_SOURCE_DIR "/data";

// Every dialog the editor opens, as asked; messages get "OK", prompts
// "Cancel", progress goes on.
struct Asked {
  int kind;
  std::string title, text;
};
std::vector<Asked> g_asked;
int AnswerAtOnce(QDialogRequest* r) {
  g_asked.push_back({r->kind, r->title, r->text});
  return r->kind == QDialogRequest::MESSAGE ? 1 : 0;
}

// A 64 x 64 white TGA (so that a lit surface shows its light alone).
std::string WhiteTga() {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = t[14] = 64;
  t[16] = 32;
  t[17] = 0x28;
  return t + std::string(64 * 64 * 4, '\xFF');
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class Editor_Display : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    dir = new testkit::TempDir(true);
    // The installation: data/ linked in, the sample track copied (the
    // editor may write into it), the program's own settings file.
    fs::create_directories("data/tracks");
    for (const auto& e : fs::directory_iterator(kData))
      if (e.path().filename() != "tracks")
        fs::create_directory_symlink(e.path(), "data" / e.path().filename());
    fs::copy(kData + "/tracks/ringwood", "data/tracks/ringwood");
    fs::copy(VT_SOURCE_DIR "/apps/kerbwright/kerbwright.ini", "kerbwright.ini");
    QDialog::SetAnswerProc(AnswerAtOnce);
    startup = new ReportCapture();
    StartEditor();
    startupReports = startup->All();
    startupErrors = startup->Count("OpenGL error") + startup->Count("stub image");
    delete startup;
    startup = nullptr;
  }
  static void TearDownTestSuite() {
    if (app) {
      app->PreventExit();
      app->Exit(0);
      delete app;
    }
    QDialog::SetAnswerProc(nullptr);
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need the test display";
    ASSERT_NE(app, nullptr);
    ASSERT_NE(editor.track, nullptr) << startupReports;
    g_asked.clear();
  }

  // One frame of the editor as its screenshot shows it.
  static std::unique_ptr<QImage> Frame() {
    const std::string file = dir->file("frame" + std::to_string(++frames) + ".tga");
    app->QueueScreenshot(app->GetShell(), file.c_str());
    PaintFrame();
    auto img = std::make_unique<QImage>(file.c_str());
    EXPECT_TRUE(img->IsRead()) << file;
    return img;
  }
  static Rgb At(const QImage& img, int x, int y) {
    QColor c;
    img.GetColorAt(x, y, &c);
    return Rgb{c.GetR(), c.GetG(), c.GetB()};
  }
  // Where a world point shows in the window (y from the top), through the
  // matrices the last frame painted with; the scene fills the window.
  static bool WindowPoint(const DVector3& p, int* x, int* y) {
    const int viewport[4] = {0, 0, app->GetShell()->GetWidth(), app->GetShell()->GetHeight()};
    DVector3 w;
    if (!ProjectPoint(p, editor.modelView, editor.projection, viewport, &w)) return false;
    *x = int(std::lround(w.x));
    *y = viewport[3] - 1 - int(std::lround(w.y));
    return w.z > 0 && w.z < 1;
  }
  // The view from eye towards target, roll 0.
  static void Look(const DVector3& eye, const DVector3& target) {
    DVector3 f = target - eye;
    f.NormalizeToUnit();
    ViewTransform& v = editor.camera->transform;
    v.pos = eye;
    v.pitch = std::asin(-f.y) * 57.29578f;
    v.heading = std::atan2(f.x, -f.z) * 57.29578f;
    v.roll = 0;
    editor.camera->fov = 50;
  }
  // The middle of road line i, on the road's surface.
  static DVector3 RoadPoint(int i) {
    const VSplineLine& l = editor.track->spline.GetLines()[i];
    DVector3 p((l.left[0] + l.right[0]) / 2, (l.left[1] + l.right[1]) / 2 + 0.5f,
               (l.left[2] + l.right[2]) / 2);
    EXPECT_TRUE(DropToSurface(editor.track->GetPickNodes(), &p));
    return p;
  }
  // How many of the points between a and b (n of them) show in the colour
  // (within 1 pixel).
  template <typename Test>
  static int Shown(const QImage& img, const DVector3& a, const DVector3& b, int n, Test colour) {
    int shown = 0;
    for (int k = 0; k < n; k++) {
      const DVector3 p = a + (b - a) * ((k + 0.5f) / float(n));
      int x, y;
      if (!WindowPoint(p, &x, &y)) continue;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; dy++)
        for (int dx = -1; dx <= 1 && !found; dx++) found = colour(At(img, x + dx, y + dy));
      shown += found;
    }
    return shown;
  }

  static testkit::TempDir* dir;
  static ReportCapture* startup;
  static std::string startupReports;
  static int startupErrors;
  static int frames;
};

testkit::TempDir* Editor_Display::dir = nullptr;
ReportCapture* Editor_Display::startup = nullptr;
std::string Editor_Display::startupReports;
int Editor_Display::startupErrors = 0;
int Editor_Display::frames = 0;

bool White(const Rgb& c) {
  return c.r > 220 && c.g > 220 && c.b > 220;
}
bool Yellow(const Rgb& c) {
  return c.r > 220 && c.g > 220 && c.b < 150;
}

}  // namespace

TEST_F(Editor_Display, StartsOnTheSampleTrackWithoutAnOpenGLErrorOrAStandInImage) {
  EXPECT_EQ(startupErrors, 0) << startupReports;
  EXPECT_EQ(editor.track->GetNodeCount(), 4);
  EXPECT_TRUE(editor.paintEnabled);
}

// The editor's frame plays the track's ambient sounds and places the 3-D
// listener at the view: flying within a source's radius starts it.
TEST_F(Editor_Display, TheFrameUpdatesTheAmbientSoundsAndTheListener) {
  ASSERT_FALSE(editor.track->audioSources.empty());
  const VTrackAudio& crowd = editor.track->audioSources[0];
  const DVector3 source(crowd.pos[0], crowd.pos[1], crowd.pos[2]);
  Look(source + DVector3(0, 8, crowd.radius * 0.5f), source);
  idleFunc();
  VScene* scene = editor.manager->GetScene();
  ASSERT_NE(scene, nullptr);
  if (!editor.manager->GetAudio()) GTEST_SKIP() << "the editor runs without audio here";
  EXPECT_TRUE(crowd.flags & VTrackAudio::PLAYING) << "within its radius";
  const VScene::Listener& l = scene->GetListener();
  EXPECT_TRUE(l.placed);
  EXPECT_LT(l.position.DistanceTo(editor.camera->transform.pos), 0.01f);
  EXPECT_FLOAT_EQ(l.doppler, 1);
  EXPECT_FLOAT_EQ(l.distanceFactor, 1);
  // The listener's settings reach the sound system.
  float doppler = -1, distance = -1, rolloff = -1;
  ASSERT_TRUE(platform::AudioGetListenerFactors(&doppler, &distance, &rolloff));
  EXPECT_FLOAT_EQ(doppler, 1);
  EXPECT_NEAR(distance, 1, 1e-4f);
  EXPECT_FLOAT_EQ(rolloff, l.rolloff);
}

TEST_F(Editor_Display, ThePickMarkerShowsOverTheRoadWhereItMarks) {
  // The shipped settings put the far plane at gfx.visibility: the scene
  // paints with it, and the overlays with the scene's own matrices.
  SetMode(4);  // nothing else paints in 3-D
  // About 100 m away, where a depth range other than the scene's would
  // hide the whole metre of the marker behind the road.
  const DVector3 p = RoadPoint(20);
  Look(p + DVector3(0, 45, 90), p);
  const DVector3 up(0, 1, 0), aside(-2.5f, 0, 0);
  editor.pickStart = p;
  editor.pickEnd = p + aside;
  const std::unique_ptr<QImage> marked = Frame();
  EXPECT_FLOAT_EQ(editor.manager->GetScene()->GetGraph()->GetCamera()->zFar, 2000.0f);
  // The same view without the marker (it lies far below the ground).
  editor.pickStart = editor.pickEnd = p - DVector3(0, 500, 0);
  const std::unique_ptr<QImage> plain = Frame();
  const int n = 6;
  // White from the first pick point up, yellow from the second, light
  // yellow between the two upper ends.
  EXPECT_GE(Shown(*marked, p, p + up, n, White), n - 1);
  EXPECT_GE(Shown(*marked, p + aside, p + aside + up, n, Yellow), n - 1);
  EXPECT_GE(Shown(*marked, p + up, p + aside + up, n, Yellow), n - 1);
  EXPECT_EQ(Shown(*plain, p, p + up, n, White), 0);
  EXPECT_EQ(Shown(*plain, p + aside, p + aside + up, n, Yellow), 0);
}

TEST_F(Editor_Display, TheKeyframeCubeShowsOverTheSelectedRoadLine) {
  SetMode(2);
  editor.selectedSplineLine = 30;
  const VSplineLine& l = editor.track->spline.GetLines()[30];
  const DVector3 mid((l.left[0] + l.right[0]) / 2, (l.left[1] + l.right[1]) / 2,
                     (l.left[2] + l.right[2]) / 2);
  Look(mid + DVector3(0, 45, 90), mid);
  editor.pickStart = editor.pickEnd = mid - DVector3(0, 500, 0);
  const std::unique_ptr<QImage> cube = Frame();
  editor.selectedSplineLine = -1;
  const std::unique_ptr<QImage> plain = Frame();
  int x, y, changed = 0;
  ASSERT_TRUE(WindowPoint(mid, &x, &y));
  for (int dy = -4; dy <= 4; dy++)
    for (int dx = -4; dx <= 4; dx++) {
      const Rgb a = At(*cube, x + dx, y + dy), b = At(*plain, x + dx, y + dy);
      changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
    }
  // Most of the 9 x 9 pixels around the line's middle show the cube.
  EXPECT_GE(changed, 60);
  SetMode(4);
}

TEST_F(Editor_Display, TheSampleTrackShowsItsTexturesLitByTheScenesSun) {
  // The sample track with white textures, so that a surface shows exactly
  // its light: the track's programs light the layer's colours by the sun
  // (ambient + diffuse x cos), fog darkens by the distance, and the result
  // goes back to the display's sRGB curve.
  fs::copy("data/tracks/ringwood", "data/tracks/ringwhite", fs::copy_options::recursive);
  for (const char* t : {"terrain", "road", "kerbs", "buildings"})
    testkit::WriteFile(std::string("data/tracks/ringwhite/") + t + ".tga", WhiteTga());
  ASSERT_TRUE(OpenTrack("ringwhite"));
  SetMode(4);
  editor.pickStart = editor.pickEnd = DVector3(0, -500, 0);
  // The buildings' model: each box's faces point along the axes.
  const VTrackNode* buildings = editor.track->GetNode(3);
  ASSERT_NE(buildings, nullptr);
  ASSERT_STREQ(buildings->name.cstr(), "buildings");
  WorldScene* graph = editor.manager->GetScene()->GetGraph();
  // A point on the terrain beside road line 20, seen from above at an
  // angle, and the face of a building that looks along +z.
  const DVector3 road = RoadPoint(20);
  struct Case {
    const char* what;
    DVector3 point, normal, eye;
  };
  DVector3 ground = road + DVector3(0, 0, 0);
  // Step off the road until the surface below is the terrain (y -2.1).
  for (float s = 12; s < 60; s += 4) {
    DVector3 q(road.x + s, road.y + 5, road.z);
    if (DropToSurface(editor.track->GetPickNodes(), &q) && std::fabs(q.y + 2.1f) < 0.01f) {
      ground = q;
      break;
    }
  }
  ASSERT_NEAR(ground.y, -2.1f, 0.01f);
  std::vector<Case> cases = {{"terrain", ground, DVector3(0, 1, 0), ground + DVector3(3, 9, 4)}};
  // A building face that looks along +z (half lit) and one along -x (in
  // the shade: ambient alone), each seen straight on from 12 m where no
  // other box stands in between.
  const DGeob* g = buildings->geode->GetGeob(0);
  ASSERT_NE(g, nullptr);
  for (const DVector3 normal : {DVector3(0, 0, 1), DVector3(-1, 0, 0)}) {
    for (int t = 0; t + 2 < g->indices; t += 3) {
      const float* n = g->normal + 3 * g->index[t];
      if (DVector3(n[0], n[1], n[2]).DistanceTo(normal) > 1e-3f) continue;
      DVector3 centre;
      for (int k = 0; k < 3; k++) {
        const float* v = g->vertex + 3 * g->index[t + k];
        centre += DVector3(v[0], v[1], v[2]) * (1.0f / 3);
      }
      const DVector3 eye = centre + normal * 12 + DVector3(0, 0.5f, 0);
      DVector3 dir = centre - eye, hit;
      dir.NormalizeToUnit();
      if (PickNodes(editor.track->GetPickNodes(), eye, dir, &hit) == 3 && hit.DistanceTo(centre) < 0.01f) {
        cases.push_back(
            {normal.z > 0 ? "building face along +z" : "building face along -x", centre, normal, eye});
        break;
      }
    }
  }
  ASSERT_EQ(cases.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Look(c.eye, c.point);
    const std::unique_ptr<QImage> img = Frame();
    const WorldSunRecord* sun = graph->GetSun();
    DVector3 l = sun->direction;
    l.NormalizeToUnit();
    const float cosine = std::max(0.0f, c.normal.Dot(l));
    const float fog = std::exp(-graph->GetFog().density * c.eye.DistanceTo(c.point));
    int x, y;
    ASSERT_TRUE(WindowPoint(c.point, &x, &y));
    const Rgb seen = At(*img, x, y);
    const float channel[3] = {float(seen.r), float(seen.g), float(seen.b)};
    const float ambient[3] = {sun->ambient.x, sun->ambient.y, sun->ambient.z};
    const float diffuse[3] = {sun->diffuse.x, sun->diffuse.y, sun->diffuse.z};
    for (int k = 0; k < 3; k++) {
      const float lit = std::min(1.0f, (ambient[k] + diffuse[k] * cosine) * fog);
      EXPECT_NEAR(channel[k], 255 * std::pow(lit, 1 / 2.2f), 3) << "channel " << k;
    }
  }
  // OpenGL's light 0 is the same sun, towards it, in eye space.
  float position[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  DVector3 l = graph->GetSun()->direction;
  const float* m = graph->GetCamera()->modelView.m;
  const DVector3 eye(m[0] * l.x + m[4] * l.y + m[8] * l.z, m[1] * l.x + m[5] * l.y + m[9] * l.z,
                     m[2] * l.x + m[6] * l.y + m[10] * l.z);
  EXPECT_NEAR(position[0], eye.x, 1e-4);
  EXPECT_NEAR(position[1], eye.y, 1e-4);
  EXPECT_NEAR(position[2], eye.z, 1e-4);
  EXPECT_EQ(position[3], 0.0f);
  ASSERT_TRUE(OpenTrack("ringwood"));
}

TEST_F(Editor_Display, SelectPropThenECentresTheOrbitOnTheModel) {
  SetMode(3);
  EditingModes* modes = GetEditingModes();
  ASSERT_NE(modes, nullptr);
  editor.orbitCheck->SetState(1);
  editor.orbit.centre = editor.camera->transform.pos;
  editor.orbit.baseDistance = 20;
  // What the "Select prop" dialog does on "Ok": the model becomes the
  // selection and an E key press is queued for the shell window.
  modes->models.SelectModelByIndex(3);
  EditorModeContext context;
  context.QueueKey('E');
  for (int i = 0; i < 20 && QEventPending(); i++) app->Step();
  const DBox& box = editor.track->GetNode(3)->geodeNode->GetBoundingBox();
  const DVector3 centre = (box.min + box.max) * 0.5f;
  EXPECT_LT(editor.orbit.centre.DistanceTo(centre), 1e-3f);
  EXPECT_FLOAT_EQ(editor.orbit.baseDistance, 2 * box.GetRadius());
  EXPECT_FLOAT_EQ(editor.orbit.zoom, 2);
  // The view sits on the orbit, zoom x base distance from the centre.
  EXPECT_NEAR(editor.camera->transform.pos.DistanceTo(centre), 4 * box.GetRadius(), 1e-2f);
  editor.orbitCheck->SetState(0);
  // Without a selection E leaves the orbit where it is.
  modes->models.ResetSelection();
  const DVector3 before = editor.orbit.centre;
  context.QueueKey('E');
  for (int i = 0; i < 20 && QEventPending(); i++) app->Step();
  EXPECT_EQ(editor.orbit.centre, before);
  SetMode(4);
}

TEST_F(Editor_Display, AnotherModeLeavesNoOperationOfThePreviousOne) {
  SetMode(3);
  EXPECT_TRUE(editor.operationButtons[9]->IsVisible());
  EXPECT_STREQ(editor.operationButtons[9]->GetText(), "3D/material information");
  for (int mode : {4, 5, 6}) {
    SetMode(3);
    SetMode(mode);
    for (int i = 0; i < EditorState::OPERATIONS; i++) {
      if (!editor.operationButtons[i]->IsVisible()) continue;
      EXPECT_STRNE(editor.operationButtons[i]->GetText(), "3D/material information")
          << "mode " << mode << ", button " << i;
    }
  }
}

TEST_F(Editor_Display, ObjectsOfADamagedGeometryFileThatDidNotLoadAreNamedInAMessage) {
  fs::copy("data/tracks/ringwood", "data/tracks/damaged", fs::copy_options::recursive);
  fs::remove("data/tracks/damaged/kerbs.dof");
  testkit::WriteFile("data/tracks/damaged/buildings.dof", "no model");
  ASSERT_TRUE(OpenTrack("damaged"));
  EXPECT_EQ(editor.track->GetNodeCount(), 2);
  std::vector<Asked> messages;
  for (const Asked& a : g_asked)
    if (a.kind == QDialogRequest::MESSAGE) messages.push_back(a);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Warning");
  EXPECT_EQ(messages[0].text,
            "2 objects of geometry.ini did not load; the track is shown without them:\n"
            "objects.kerbs (kerbs.dof): model missing or unreadable\n"
            "objects.buildings (buildings.dof): model missing or unreadable");
  // The whole sample loads without a word.
  g_asked.clear();
  ASSERT_TRUE(OpenTrack("ringwood"));
  for (const Asked& a : g_asked) EXPECT_NE(a.kind, int(QDialogRequest::MESSAGE)) << a.text;
}

// The track's load loads the scripts it brings along (the sample track has a
// paint and a physics script); they are kept, not run, while it is edited.
TEST_F(Editor_Display, TheTracksScriptsLoadWithTheTrack) {
  fs::copy(kData + "/tracks/ringwood/scripts", "data/tracks/ringwood/scripts",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  ASSERT_TRUE(OpenTrack("ringwood"));
  auto* scripts = static_cast<VScriptManager*>(editor.manager->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object);
  ASSERT_NE(scripts, nullptr);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PAINT), 1);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PHYSICS), 1);
}
