// The car's pictures on a real window (the test run's Xvfb): the driver's
// name painted off-screen and read back as white text with its cover as
// alpha, the texture made of it, and the body's debug box read back (faint
// faces, half-green edges, green corners).
#include <engine/session/enginehelpers.h>
#include <engine/vehicle/vcar.h>
#include <marl/dbitmaptexture.h>
#include <marl/dbox.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNameW = 800, kNameH = 600;

class VCarNameDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenScaleWindow(kNameW, kNameH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("carnametest", "Car name GL test", kNameW, kNameH));
    marlGetDGlobal();
    font = std::make_unique<DTexFont>((std::string(VT_SOURCE_DIR) + "/data/fonts/din14").c_str());
    ASSERT_GT(font->GetGlyphCount(), 0) << "the installation's font (texfonts target)";
  }
  void TearDown() override {
    font.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    ResetScreenScale();
  }
  std::unique_ptr<DTexFont> font;
};

TEST_F(VCarNameDisplay, NameIsWhiteTextWithItsCoverAsAlpha) {
  std::unique_ptr<QBitMap> bm(VCar::PaintNameBitmap(font.get(), "Kim Lind"));
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->GetWidth(), int(std::ceil(font->GetWidth("Kim Lind"))));
  EXPECT_EQ(bm->GetHeight(), int(std::ceil(font->GetHeight())));
  const uint8_t* p = bm->GetBuffer();
  int ink = 0, clear = 0, whiteRgb = 0;
  const int n = bm->GetWidth() * bm->GetHeight();
  for (int i = 0; i < n; i++) {
    if (p[4 * i] == 255 && p[4 * i + 1] == 255 && p[4 * i + 2] == 255) whiteRgb++;
    if (p[4 * i + 3] > 200) ink++;
    if (p[4 * i + 3] == 0) clear++;
  }
  EXPECT_EQ(whiteRgb, n) << "every pixel white; only alpha carries the text";
  EXPECT_GT(ink, n / 20) << "the letters are opaque";
  EXPECT_GT(clear, n / 4) << "between them it is transparent";
  // The left column of 'K' is ink, the gap after "Kim" is clear.
  bool leftInk = false;
  for (int y = 0; y < bm->GetHeight(); y++)
    for (int x = 0; x < 4 && x < bm->GetWidth(); x++) leftInk |= p[4 * (y * bm->GetWidth() + x) + 3] > 200;
  EXPECT_TRUE(leftInk);

  DBitMapTexture tex(bm.get());
  EXPECT_EQ(tex.GetBitMapWidth(), bm->GetWidth());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_EQ(VCar::PaintNameBitmap(font.get(), ""), nullptr);
  EXPECT_EQ(VCar::PaintNameBitmap(nullptr, "Kim"), nullptr);
}

TEST_F(VCarNameDisplay, DebugBoxShowsFacesEdgesAndCorners) {
  QCanvas* cv = app->GetShell()->GetCanvas();
  cv->Select();
  glViewport(0, 0, kNameW, kNameH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VCar::PaintDebugBox(DBox(DVector3(-0.5f, -0.5f, -0.5f), DVector3(0.5f, 0.5f, 0.5f)));
  std::vector<uint8_t> px;
  testkit::ReadBackBuffer(kNameW, kNameH, &px);
  auto at = [&](int x, int y) { return &px[(size_t(y) * kNameW + size_t(x)) * 4]; };
  // A corner (x -0.5, y -0.5: pixel 200, 150): full green.
  const uint8_t* c = at(200, 150);
  EXPECT_EQ(c[0], 0);
  EXPECT_GT(c[1], 240);
  // An edge's middle (about pixel 400, 150): half-green lines (two edges lie
  // on each other there) over the faint faces.
  int edge = 0;
  for (int y = 147; y <= 152; y++) edge = std::max(edge, int(at(400, y)[1]));
  EXPECT_GT(edge, 100);
  EXPECT_EQ(at(400, 150)[0], 0);
  // Inside: two faint faces over each other, darker than any edge.
  const uint8_t* f = at(400, 300);
  EXPECT_GT(f[1], 0);
  EXPECT_LT(f[1], 20);
  EXPECT_EQ(f[0], 0);
  // Outside the box: nothing.
  const uint8_t* o = at(50, 50);
  EXPECT_EQ(o[1], 0);
}

}  // namespace
