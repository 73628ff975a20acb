// QMultiGraph painting on a real OpenGL context (the test run provides one
// Xvfb): the line strips land where GetPlotY puts them, in the series'
// colours.
#include <tessel/qmultigraph.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <platform/window.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qglcontext.h>
#include <tessel/qrect.h>
#include <tessel/qxwindow.h>

namespace {

class QMultiGraph_Paint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY") && platform::WindowDisplayAvailable())
        << "needs a display: " << platform::WindowLastError();
  }
};

}  // namespace

TEST_F(QMultiGraph_Paint, SeriesAreDrawnAsLineStripsInTheirColours) {
  ReportCapture quiet;  // Paint traces every point
  testkit::TempDir dir;
  const std::string path = dir.file("g.txt");
  {
    QMultiGraph rec(path.c_str());
    // Series 0 (even: reddish) is flat and lies at y 0; series 1 (odd: grey)
    // climbs from 0 to the rectangle's full height over one step of 30.
    for (int j = 0; j < 4; j++) rec.Record("flat", 5.0f);
    rec.Record("climb", 0.0f);
    rec.Record("climb", 2.0f);
  }
  QMultiGraph g(path.c_str(), QMultiGraph::NO_OUTPUT);
  ASSERT_TRUE(g.Load());

  const int W = 160, H = 120;
  QXWindow win(nullptr, 0, 0, W, H);
  ASSERT_TRUE(win.Create());
  ASSERT_NE(win.GetGLContext(), nullptr);
  win.GetGLContext()->Select(&win);
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10.5f, 10.5f, 0);  // keep the lines off the window's edge
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  g.Paint(QRect(0, 0, W, 90));
  glFinish();

  std::vector<uint8_t> px(static_cast<size_t>(W) * H * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  auto At = [&](int x, int y) { return &px[(static_cast<size_t>(y) * W + x) * 4]; };

  // The flat series: along y 10 from x 10 to 100, red above green.
  const uint8_t* flat = At(10 + 60, 10);
  EXPECT_GT(flat[0], 100);
  EXPECT_GT(flat[0], flat[1] + 30);
  // The climbing series: halfway up its step, grey (R = G).
  const uint8_t* mid = At(10 + 15, 10 + 45);
  EXPECT_GT(mid[1], 40);
  EXPECT_NEAR(mid[0], mid[1], 8);
  // Nothing above the climbing series' end or right of the flat one.
  const uint8_t* empty = At(10 + 120, 10 + 60);
  EXPECT_EQ(empty[0] + empty[1] + empty[2], 0);
}
