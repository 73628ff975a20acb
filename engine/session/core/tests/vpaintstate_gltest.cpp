// Every painter of the race frame gives back the drawing state it changes:
// the scene graph's state cache reads the same before and after each
// overlay, and OpenGL agrees with it (nothing was left switched on behind
// the cache, as the best line once left depth testing on, so that near
// 3-D geometry cut through the HUD painted after it).
#include <engine/session/enginehelpers.h>
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>
#include <engine/session/vminimap.h>
#include <engine/session/vpaintstate.h>
#include <engine/track/vsplinerep.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dpipe.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/managerwindow.h"

namespace {

constexpr int kStateW = 320, kStateH = 240;

// What the cache says, field by field.
struct PipeReading {
  uint32_t enables, arrays, matrixMode, cullFace, depthFunc, alphaFunc, texEnv;
  int active;
  uint32_t units[DPipe::MAX_TEXTURE_UNITS];

  explicit PipeReading(DPipe& p)
      : enables(p.GetEnables()),
        arrays(p.GetArrays()),
        matrixMode(p.GetMatrixMode()),
        cullFace(p.GetCullFace()),
        depthFunc(p.GetDepthFunc()),
        alphaFunc(p.GetAlphaFunc()),
        texEnv(p.GetTexEnvMode()),
        active(p.GetActiveTexture()) {
    for (int i = 0; i < DPipe::MAX_TEXTURE_UNITS; i++) units[i] = p.GetTexUnit(i).state;
  }
  bool operator==(const PipeReading& o) const {
    return enables == o.enables && arrays == o.arrays && matrixMode == o.matrixMode &&
           cullFace == o.cullFace && depthFunc == o.depthFunc && alphaFunc == o.alphaFunc &&
           texEnv == o.texEnv && active == o.active && std::memcmp(units, o.units, sizeof(units)) == 0;
  }
};

class VPaintStateDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::LinkFontsAndImages();
    std::ofstream("vorta.ini") << "minimap\n{\n  enable=1\n}\n";
    ASSERT_NO_FATAL_FAILURE(
        testsupport::OpenManagerWindow("sessiontest", "Paint state GL test", kStateW, kStateH, &manager));
    ASSERT_NE(manager->GetSceneGraph(), nullptr);
    pipe = manager->GetSceneGraph()->GetPipe();
    ASSERT_NE(pipe, nullptr);
  }
  void TearDown() override { testsupport::CloseManagerWindow(&manager); }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  DPipe* pipe = nullptr;
};

// A square loop of side 100 m, 8 m wide, 40 sections.
void StateSquareRoad(VSplineRep* road) {
  for (int side = 0; side < 4; side++)
    for (int k = 0; k < 10; k++) {
      const float t = float(k) * 10;
      const float p[4][2] = {{t, 0}, {100, t}, {100 - t, 100}, {0, 100 - t}};
      VSplineLine l;
      l.left[0] = p[side][0] - 4;
      l.right[0] = p[side][0] + 4;
      l.left[2] = l.right[2] = p[side][1];
      road->AddLine(l);
    }
}

}  // namespace

TEST_F(VPaintStateDisplay, EveryOverlayGivesBackTheStateItChanges) {
  VSplineRep road;
  StateSquareRoad(&road);
  VAILines lines;
  lines.FromSpline(road);
  for (int i = 0; i < lines.GetCount(); i++) lines.GetLine(i)->velocity = 40 - float(i % 10);
  VBestLine best;
  ASSERT_TRUE(best.Build(road, lines));
  VMinimap map;
  map.SetRoad(&road);
  ASSERT_TRUE(map.Build());
  manager->GetInfoPaint()->SetText("information");
  manager->GetLoadingIndicator()->SetState(VLoadingIndicator::BUSY);

  struct Case {
    const char* what;
    std::function<void()> paint;
  };
  const Case cases[] = {
      {"best line", [&] { best.PaintStrip(0, true); }},
      {"minimap", [&] { map.Paint(); }},
      {"info", [&] { manager->GetInfoPaint()->Paint(); }},
      {"loading indicator", [&] { manager->GetLoadingIndicator()->Paint(); }},
  };
  // Two starting states: the 2-D pass's (depth test and lighting off) and
  // the world's (depth test, depth writes, lighting, face culling on).
  for (bool world : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (world ? " in the world" : " in 2-D"));
      QCanvas* cv = app->GetShell()->GetCanvas();
      cv->Select();
      cv->Set2D();
      const DGL& gl = DGL::Get();
      gl.ClearColor(0, 0, 0, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      pipe->Sync();
      for (uint32_t bit :
           {DPipe::DEPTH_TEST, DPipe::LIGHTING, DPipe::CULL_FACE, DPipe::BLEND, DPipe::DEPTH_WRITE})
        if (world)
          pipe->Enable(bit);
        else
          pipe->Disable(bit);
      ASSERT_TRUE(pipe->SyncCheck("before"));
      const PipeReading before(*pipe);
      ReportCapture rc;
      c.paint();
      const PipeReading after(*pipe);
      EXPECT_TRUE(before == after) << "the cache changed";
      // OpenGL says what the cache says.
      EXPECT_TRUE(pipe->SyncCheck(c.what)) << rc.All();
      EXPECT_EQ(pipe->IsEnabled(DPipe::DEPTH_TEST), world);
      EXPECT_EQ(gl.IsEnabled(GL_DEPTH_TEST) == GL_TRUE, world);
    }
}
