// The time-of-day editor painted on a real window (the test run's Xvfb):
// the opaque panel, the see-through one while a point is dragged, and the
// points' squares in their colours.
#include <engine/track/pcurved.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcurve.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int kCurvedGlW = 640, kCurvedGlH = 480;  // graph 560 x 400 at (40, 40)

class PCurvedDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        testkit::OpenTestApp("curvedtest", "Curve editor GL test", kCurvedGlW, kCurvedGlH));
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // The pixel at window (x, y), y down.
  static void Pixel(int x, int y, uint8_t* rgb) {
    uint8_t px[4];
    glReadPixels(x, kCurvedGlH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    rgb[0] = px[0];
    rgb[1] = px[1];
    rgb[2] = px[2];
  }
};

}  // namespace

TEST_F(PCurvedDisplay, PanelAndPoints) {
  QCurve c;
  c.SetRange(0, 0, 24, 2);
  c.AddPoint(0, 0.5f);
  c.AddPoint(12, 1);  // the square at (320, 240)
  PCurved ed(kCurvedGlW, kCurvedGlH);
  ed.AddGhostCurve(&c);
  ed.SelectCurve(&c);
  auto paint = [&] {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ed.Paint();
    glFinish();
  };
  paint();
  uint8_t rgb[3];
  // The opaque panel (white at alpha 240 over black), away from texts,
  // grid lines and the curve.
  Pixel(500, 350, rgb);
  EXPECT_GT(rgb[0], 200);
  EXPECT_GT(rgb[2], 200);
  // Outside the graph nothing.
  Pixel(10, 470, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  // The point's square: red.
  Pixel(320, 240, rgb);
  EXPECT_GT(rgb[0], 150);
  EXPECT_LT(rgb[1], 60);
  // Dragged: white square, see-through panel.
  ed.dragged = 1;
  paint();
  Pixel(320, 240, rgb);
  EXPECT_GT(rgb[1], 200);
  Pixel(500, 350, rgb);
  EXPECT_LT(rgb[0], 60);
  // Highlighted: black square on the opaque panel.
  ed.dragged = -1;
  ed.highlighted = 1;
  paint();
  Pixel(320, 240, rgb);
  EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 90);
}
