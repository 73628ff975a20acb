// The road splines and ambient sounds modes' 3-D paint on a real window
// (the test run's Xvfb), read back: the road seen from above with the free
// spline's preview, and the sources' radius rings, the current one light.
#include <kerbwright_modes/ambientsoundsmode.h>
#include <kerbwright_modes/roadsplinesmode.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <marl/dgl.h>
#include <testkit/planewindow.h>

#include <gtest/gtest.h>

namespace {

// Nothing of the program is needed to paint.
class PaintSplineHost : public SplineModeHost {
 public:
  explicit PaintSplineHost(FakeEditor& e) : ed(e) {}
  void SetSnapToVertex(bool) override {}
  void SetPickLine(const float* a, const float* b) override {
    ed.SetPick(a[0], a[1], a[2], b[0], b[1], b[2]);
  }
  int GetModifiers() override { return 0; }
  void BeginProgress(const char*, const char*) override {}
  bool Progress(int, int, const char*) override { return true; }
  void EndProgress() override {}
  bool AddMovableToTrack(QInfo&, const char*) override { return false; }
  FakeEditor& ed;
};

class SplinesAmbientDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(plane.Open(false));
    // Seen from above: world x to the right, world z up the picture.
    const float toPlane[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    DGL::Get().LoadMatrixf(toPlane);
  }
  void TearDown() override { plane.Close(); }
  bool Has(float x0, float y0, float x1, float y1, int r, int g, int b) const {
    return plane.Has(x0, y0, x1, y1, r, g, b, 6);
  }

  testkit::PlaneWindow plane;
  FakeEditor ed;
  PaintSplineHost host{ed};
};

}  // namespace

TEST_F(SplinesAmbientDisplay, AmbientModePaintsRingsWithTheCurrentOneLight) {
  AmbientSoundsMode mode(ed);
  for (float x : {-4.0f, 4.0f}) {
    VTrackAudio a("s.wav");
    a.pos[0] = x;
    a.radius = 3.0f;
    ed.track->AddTrackAudio(std::move(a));
  }
  mode.KeyPress(EditingMode::KEY_PAGE_DOWN);
  mode.KeyPress(EditingMode::KEY_PAGE_DOWN);
  ASSERT_EQ(mode.GetCurrentIndex(), 1);
  mode.Paint3D(0);
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  // Each ring passes through its centre +- 3 along x and z.
  EXPECT_TRUE(Has(-1.25f, -0.25f, -0.75f, 0.25f, 255, 0, 0));
  EXPECT_TRUE(Has(-4.25f, 2.75f, -3.75f, 3.25f, 255, 0, 0));
  EXPECT_TRUE(Has(6.75f, -0.25f, 7.25f, 0.25f, 255, 180, 180));
  EXPECT_TRUE(Has(3.75f, -3.25f, 4.25f, -2.75f, 255, 180, 180));
  EXPECT_FALSE(Has(3.75f, -3.25f, 4.25f, -2.75f, 255, 0, 0));
  // Nothing inside the rings.
  EXPECT_FALSE(Has(-4.5f, -0.5f, -3.5f, 0.5f, 255, 0, 0));
}

// Two road lines across x at z = 6 and 4 (the road runs toward -z), the
// straight preview two lines further: the start line green, the preview's
// left edge cyan and its right edge yellow, both see-through.
TEST_F(SplinesAmbientDisplay, SplinesModePaintsRoadStartLineAndPreview) {
  RoadSplinesMode mode(ed, host);
  for (float z : {6.125f, 4.125f}) {
    ed.SetPick(-2.125f, 0, z, 2.125f, 0, z);
    mode.AddCrossSection();
  }
  auto& p = mode.GetPanel();
  p.length = 4;
  p.iterations = 2;
  p.width = 4.25f;
  p.radius = 0;
  mode.BuildPreview();
  ASSERT_EQ(mode.GetPreview().GetLineCount(), 3);
  mode.Paint3D(0);
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_TRUE(Has(-1, 5.75f, 1, 6.5f, 0, 255, 0));
  // 0.99 cyan at 0.99 alpha and yellow at 0.7 over black.
  EXPECT_TRUE(Has(-2.5f, 2.5f, -1.75f, 3.5f, 0, 250, 250));
  EXPECT_TRUE(Has(1.75f, 2.5f, 2.5f, 3.5f, 178, 178, 0));

  DGL::Get().Clear(GL_COLOR_BUFFER_BIT);
  p.hidePreview = true;
  mode.Paint3D(0);
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_TRUE(Has(-1, 5.75f, 1, 6.5f, 0, 255, 0));
  EXPECT_FALSE(Has(-2.5f, 2.5f, -1.75f, 3.5f, 0, 250, 250));
  EXPECT_FALSE(Has(1.75f, 2.5f, 2.5f, 3.5f, 178, 178, 0));
}
