// The scene on a real display (the test run's Xvfb): a small scene of a
// model, a disabled model, a culled model and a callback node goes through
// the application's window: the frame port's camera, the collection, a
// renderer that draws the blocks' geometry, the read-back of the pixels and
// the frame's end with its buffer swap.
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>
#include <world/worldcallbacknode.h>
#include <world/worlddrawrecord.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kSceneSize = 128;

// Draws every block's triangles in the block's colour (red) below its model
// matrix; nodes that draw themselves paint.
class GLBlockRenderer : public WorldRendererBase {
 public:
  static WorldRendererBase* Make() { return new GLBlockRenderer(); }
  void RenderAll() override {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    WorldScene* s = GetScene();
    for (int i = 0; i < s->GetRenderBlockCount(); i++) {
      const WorldRenderBlock& b = s->GetRenderBlocks()[i];
      if (b.node->HasFlags(WorldNode::FLAG_SELF_PAINT)) {
        b.node->Paint(this);
        continue;
      }
      if (!b.draw || !b.draw->vertex) continue;
      if (b.model) {
        glPushMatrix();
        glMultMatrixf(b.model->m);
      }
      glColor3f(1, 0, 0);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, b.draw->vertex);
      if (b.draw->index) {
        glDrawElements(b.draw->mode, b.draw->indices, GL_UNSIGNED_SHORT, b.draw->index);
      } else {
        glDrawArrays(b.draw->mode, 0, b.draw->vertices);
      }
      glDisableClientState(GL_VERTEX_ARRAY);
      if (b.model) glPopMatrix();
      drawn++;
    }
  }
  int drawn = 0;
};

// A green square to the left of the view centre, 5 m ahead.
void PaintSquare(intptr_t user) {
  (*reinterpret_cast<int*>(user))++;
  glColor3f(0, 1, 0);
  glBegin(GL_QUADS);
  glVertex3f(-3, -0.5f, -5);
  glVertex3f(-2, -0.5f, -5);
  glVertex3f(-2, 0.5f, -5);
  glVertex3f(-3, 0.5f, -5);
  glEnd();
}

class WorldScene_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("worldtest", "World GL test", kSceneSize, kSceneSize));
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  static void Pixel(int x, int y, uint8_t out[4]) {
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  std::unique_ptr<ReportCapture> reports;
};

}  // namespace

TEST_F(WorldScene_Display, ASmallSceneRendersThroughTheWindowAndEndsItsFrame) {
  QGLContext* gl = app->GetShell()->GetQXWindow()->GetGLContext();
  ASSERT_NE(gl, nullptr);
  gl->Select();
  auto scene = std::make_unique<WorldScene>(GLBlockRenderer::Make);
  ASSERT_EQ(scene->GetWindow(), app->GetShell());
  EXPECT_EQ(scene->GetCamera()->viewportWidth, kSceneSize);
  auto* renderer = static_cast<GLBlockRenderer*>(scene->GetRenderer());
  renderer->DisableFlags(WorldRendererBase::FLAG_VBO);

  // A unit cube 5 m ahead, one to the right that is disabled, one behind
  // the camera, and the callback's green square to the left.
  WorldTransformationNode ahead(scene.get(), "ahead"), right(scene.get(), "right"),
      behind(scene.get(), "behind");
  ahead.SetTranslation(DVector3(0, 0, -5));
  right.SetTranslation(DVector3(2.5f, 0, -5));
  behind.SetTranslation(DVector3(0, 0, 5));
  WorldGeodeNode cube(scene.get(), "cube"), hidden(scene.get(), "hidden"), back(scene.get(), "back");
  for (WorldGeodeNode* g : {&cube, &hidden, &back}) g->Load("no-such-model.dof", nullptr, true);
  int painted = 0;
  WorldCallbackNode square(scene.get(), "square", PaintSquare, reinterpret_cast<intptr_t>(&painted));
  for (WorldTransformationNode* t : {&ahead, &right, &behind}) scene->AddNode(t);
  scene->AddNode(&cube, &ahead);
  scene->AddNode(&hidden, &right);
  scene->AddNode(&back, &behind);
  scene->AddNode(&square);
  hidden.Disable();

  DCameraManager* cm = scene->GetCameraManager();
  DDirector* director = cm->CreateDirector();
  DRail* rail = cm->CreateRail();
  DCamera cam;
  cam.method = DCamera::METHOD_LOOKAT;
  cam.target.Set(0, 0, -1);
  cam.fov = 60;
  rail->AddCamera(&cam);
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
  cm->GetFramePorts()->Add(QRect(0, 0, kSceneSize, kSceneSize))->SetDirector(director);

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_TRUE(scene->UpdateCameraManager());
  scene->RenderCameraManager();
  glFinish();
  EXPECT_EQ(renderer->drawn, 1) << "only the cube ahead is drawn";
  EXPECT_EQ(painted, 1);
  EXPECT_FLOAT_EQ(cam.aspect, 1.0f);

  uint8_t px[4];
  Pixel(kSceneSize / 2, kSceneSize / 2, px);  // the cube
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  Pixel(9, kSceneSize / 2, px);  // the square: x = -2.5 at 5 m, 60 degrees
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  Pixel(kSceneSize - 10, kSceneSize / 2, px);  // where the disabled cube would be
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  Pixel(2, 2, px);  // background
  EXPECT_EQ(px[0] + px[1] + px[2], 0);

  // The stub models were reported, and nothing else went wrong.
  EXPECT_EQ(reports->Count("WorldGeodeNode:Load(no-such-model.dof) can't import DOF"), 3);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();

  uint32_t swaps = gl->GetSwapCount();
  scene->EndFrame();
  EXPECT_EQ(gl->GetSwapCount(), swaps + 1);
  EXPECT_EQ(ahead.previousLocal, ahead.local) << "the post-frame pass ran";

  delete director;
  delete rail;
}
