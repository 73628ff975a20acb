// The engine helpers that draw or present, on a real window (the test run's
// Xvfb): the outlined text painter, read back, and the buffer swap.
#include <engine/session/enginehelpers.h>

#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qglcontext.h>
#include <tessel/qrect.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 320, H = 120;

class EngineHelpersDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("helperstest", "Engine helpers GL test", W, H));
    context = app->GetShell()->GetQXWindow()->GetGLContext();
    marlGetDGlobal();
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  void Begin() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Grab() { testkit::ReadBackBuffer(W, H, &pixels); }
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * W + x) * 4]; }
  // Columns that hold any ink, and the count of white and of grey pixels.
  void Measure(int* left, int* right, int* white, int* grey) const {
    *left = W;
    *right = -1;
    *white = *grey = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint8_t* p = At(x, y);
        if (!p[0] && !p[1] && !p[2]) continue;
        *left = std::min(*left, x);
        *right = std::max(*right, x);
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) (*white)++;
        if (p[0] == 80 && p[1] == 80 && p[2] == 80) (*grey)++;
      }
  }

  QGLContext* context = nullptr;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(EngineHelpersDisplay, PaintTextCentresOutlinesAndSqueezesToTheRectangle) {
  DTexFont font((std::string(VT_SOURCE_DIR) + "/data/fonts/din14").c_str());
  ASSERT_GT(font.GetGlyphCount(), 0);
  const char* text = "Vorta driver";
  const float tw = font.GetWidth(text);
  ASSERT_GT(tw, 20);
  font.color = QColor(10, 20, 30, 255);
  ReportCapture rc;

  // Wide enough: centred on the rectangle's middle, white over grey.
  Begin();
  vvPaintText(text, &font, QRect(0, 20, W, 80));
  Grab();
  int left, right, white, grey;
  Measure(&left, &right, &white, &grey);
  EXPECT_GT(white, 20);
  EXPECT_GT(grey, 20);
  const float mid = (left + right - 5) / 2.0f;  // the shadow reaches 5 px right
  EXPECT_NEAR(mid, W / 2.0f, 3);
  EXPECT_NEAR(right - left, tw + 6, 3);
  // The font is given back as it was.
  EXPECT_FLOAT_EQ(font.GetScaleX(), 1.0f);
  EXPECT_EQ(font.color.GetRGBA(), QColor(10, 20, 30, 255).GetRGBA());

  // Narrower than the text: squeezed into it (99 % of its width).
  const int narrow = int(tw / 2);
  Begin();
  vvPaintText(text, &font, QRect(100, 20, narrow, 80));
  Grab();
  Measure(&left, &right, &white, &grey);
  EXPECT_NEAR(right - left, narrow * 0.99f + 6, 3);
  EXPECT_GE(left, 100 - 2);
  EXPECT_FLOAT_EQ(font.GetScaleX(), 1.0f);

  // A font with codes above 255 is not painted from 8-bit text.
  font.flags |= DTexFont::FLAG_WIDE;
  vvPaintText(text, &font, QRect(0, 0, W, H));
  EXPECT_TRUE(rc.Reported("vvPaintText; unicode nyi"));
  EXPECT_FALSE(rc.Reported("OpenGL error")) << rc.All();
}

TEST_F(EngineHelpersDisplay, SwapAppBuffersPresentsTheMainWindow) {
  const uint32_t before = context->GetSwapCount();
  SwapAppBuffers();
  EXPECT_EQ(context->GetSwapCount(), before + 1);
}
