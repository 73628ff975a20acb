// The sample track on a real display (the test run's Xvfb): its models find
// their shaders in the track's shader file, each with the track's two GPU
// programs and its own 64 x 64 texture, so the track is drawn textured.
#include <engine/track/vtrackvrml.h>

#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class VTrackVRML_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("tracktest", "Track GL test", 64, 64));
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
};

}  // namespace

TEST_F(VTrackVRML_Display, TheSampleTrackIsDressedByItsShaderFile) {
  auto scene = std::make_unique<WorldScene>();
  ReportCapture rc;
  {
    VTrackVRML t;
    t.SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
    t.SetScene(scene.get());
    ASSERT_TRUE(t.Load());  // the application's context is the canvas
    ASSERT_EQ(t.GetNodeCount(), 4);
    for (int i = 0; i < t.GetNodeCount(); i++) {
      const VTrackNode* n = t.GetNode(i);
      SCOPED_TRACE(n->name.cstr());
      ASSERT_NE(n->geode, nullptr);
      DShader* s = n->geode->GetMaterial(0)->shader;
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(s->GetName()),
                std::string("skin0/") + VT_SOURCE_DIR + "/data/tracks/ringwood/" + n->name.cstr());
      EXPECT_NE(s->vertexShader, 0);
      EXPECT_NE(s->fragmentShader, 0);
      ASSERT_NE(s->layer[0].texture, nullptr);
      EXPECT_EQ(s->layer[0].texture->GetWidth(), 64);
      EXPECT_EQ(s->layer[0].texture->GetHeight(), 64);
    }
  }
  EXPECT_TRUE(rc.Errors().empty()) << rc.All();
  EXPECT_EQ(rc.Count("No texture"), 0) << rc.All();
  scene.reset();
}
