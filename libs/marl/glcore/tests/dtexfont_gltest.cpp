// Texture fonts on a real window: text drawn with a font made from a system
// font has its ink inside the box its width and height measure and none
// outside, in the colour asked for; the canvas draws with a QFont of height
// 0 through the texture font; the glyphs rasterised on the CPU are exactly
// what the canvas draws with the system font; the installation's fonts
// (made by the build) load and draw; the one pass that draws text leaves
// every pixel (colour and alpha) as a colour pass and an alpha pass would;
// and lines painted in one page leave the pixels and, once it closes, the
// state of lines painted one by one.
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qxwindow.h>
#include <testkit/tempdir.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class DTexFontGL : public ::testing::Test {
 protected:
  static constexpr int W = 200, H = 100;

  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) return;
    window = new QXWindow(nullptr, 0, 0, W, H);
    window->Create();
    QFont::SetWindow(window);
  }
  static void TearDownTestSuite() {
    QFont::SetWindow(nullptr);
    delete window;
    window = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display";
    ASSERT_TRUE(window && window->IsCreated()) << "no OS window: " << platform::WindowLastError();
    cv = new QCanvas(window);
    cv->SetGLContext(window->GetGLContext());
    cv->Set2D();
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_2D);
    Clear();
  }
  void TearDown() override {
    delete cv;
    DGlobalCleanup();
  }

  void Clear() {
    cv->Select();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The whole window, rows bottom first (OpenGL's y).
  void Grab() {
    pixels.assign(size_t(W) * H * 4, 0);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  const uint8_t* At(int x, int glY) const { return &pixels[(size_t(glY) * W + x) * 4]; }
  bool Lit(int x, int glY) const {
    const uint8_t* p = At(x, glY);
    return p[0] || p[1] || p[2];
  }
  // Lit pixels inside and outside the box [x0, x1) x [y0, y1) (OpenGL y).
  void Count(int x0, int y0, int x1, int y1, int* inside, int* outside) const {
    *inside = *outside = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (Lit(x, y)) (x >= x0 && x < x1 && y >= y0 && y < y1 ? *inside : *outside) += 1;
  }

  // A font of the printable ASCII codes made from DejaVu Sans, 16 pixels
  // high, drawn at four times that size.
  std::string MakeFont() {
    const std::string name = dir.file("sans16");
    QFont sys("DejaVu Sans", 64);
    DTexFont maker;
    EXPECT_TRUE(maker.Create(&sys, 256, 128, 32, 126, name.c_str(), 4));
    return name;
  }

  inline static QXWindow* window = nullptr;
  QCanvas* cv = nullptr;
  std::vector<uint8_t> pixels;
  testkit::TempDir dir;
};

TEST_F(DTexFontGL, TextHasItsInkInsideTheMeasuredBoxAndNoneOutside) {
  DTexFont tf(MakeFont().c_str());
  ASSERT_NE(tf.GetTexture(), nullptr);
  EXPECT_FLOAT_EQ(tf.GetHeight(), 16.0f);
  const uint16_t wide[] = {'W', 'a', 'g', 0};
  struct {
    const char* text8;
    const uint16_t* text16;
    uint32_t colour;
  } cases[] = {{"Hg_j", nullptr, 0xFFFFFFFFu}, {"Hg_j", nullptr, 0xFF0000FFu}, {nullptr, wide, 0x00FF00FFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text8 ? c.text8 : "wide");
    Clear();
    tf.color = QColor(c.colour);
    const int x = 20, y = 30;
    const int pen = c.text8 ? tf.Paint(c.text8, x, y) : tf.Paint(c.text16, x, y);
    const float w = c.text8 ? tf.GetWidth(c.text8) : tf.GetWidth(c.text16);
    EXPECT_EQ(pen, x + int(w));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Grab();
    int inside, outside;
    Count(x, y, x + int(w), y + 16, &inside, &outside);
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    // Ink in the first and in the last quarter of the box: every glyph drew.
    int first, last, dummy;
    Count(x, y, x + int(w) / 4, y + 16, &first, &dummy);
    Count(x + 3 * int(w) / 4, y, x + int(w), y + 16, &last, &dummy);
    EXPECT_GT(first, 0);
    EXPECT_GT(last, 0);
    // The colour: its channels where it has them, none where it has not.
    int brightest = 0;
    for (int py = y; py < y + 16; py++)
      for (int px = x; px < x + int(w); px++) {
        const uint8_t* p = At(px, py);
        const uint32_t col = c.colour;
        const bool has[3] = {(col >> 24) != 0, ((col >> 16) & 0xFF) != 0, ((col >> 8) & 0xFF) != 0};
        for (int ch = 0; ch < 3; ch++) EXPECT_TRUE(has[ch] || p[ch] == 0) << "channel " << ch;
        brightest = std::max({brightest, int(p[0]), int(p[1]), int(p[2])});
      }
    EXPECT_GT(brightest, 200);
  }
  // The state painting leaves behind.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(DTexFontGL, TheCanvasDrawsWithAFontOfHeightZeroInItsColour) {
  const std::string name = MakeFont();
  marlGetDGlobal();  // registers the texture fonts with the toolkit
  QFont font(name.c_str());
  ASSERT_TRUE(font.Create());
  cv->SetFont(&font);
  cv->SetColor(255, 0, 0, 255);
  Clear();
  const int x = 10, y = 20;  // canvas coordinates, y down: the text's top
  cv->Text("Hey!", x, y);
  cv->SetFont(nullptr);
  Grab();
  const int w = int(font.GetWidth("Hey!")), h = font.GetHeight();
  ASSERT_EQ(h, 16);
  int inside, outside;
  Count(x, H - y - h, x + w, H - y, &inside, &outside);
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  int green = 0;
  for (int py = 0; py < H; py++)
    for (int px = 0; px < W; px++) green += At(px, py)[1] != 0 || At(px, py)[2] != 0;
  EXPECT_EQ(green, 0) << "red text";
}

TEST_F(DTexFontGL, GlyphsRasterisedOnTheCpuAreWhatTheCanvasDrawsWithTheSystemFont) {
  QFont sys("DejaVu Sans", 20);
  ASSERT_TRUE(sys.Create());
  const std::string name = dir.file("exact");
  DTexFont maker;
  ASSERT_TRUE(maker.Create(&sys, 512, 128, 33, 126, name.c_str(), 1, 1, 0, 0, 0, 0, true)) << "fits";
  ASSERT_TRUE(maker.Create(&sys, 512, 128, 33, 126, name.c_str(), 1));
  QImage picture((name + ".tga").c_str());
  ASSERT_TRUE(picture.IsRead());
  const int fontH = sys.GetHeight();
  cv->SetFont(&sys);
  cv->SetColor(255, 255, 255, 255);
  int compared = 0;
  for (int code : {'A', 'g', 'j', 'W', '@', '~', '|', 'f'}) {
    SCOPED_TRACE(char(code));
    const DTexFontGlyph* g = maker.GetGlyph(code - 33);
    ASSERT_EQ(g->code, code);
    ASSERT_EQ(g->height, fontH);
    Clear();
    const char text[2] = {char(code), 0};
    cv->Text(text, 0, 0);
    Grab();
    QColor c;
    for (int v = 0; v < g->height; v++)
      for (int u = 0; u < g->width; u++) {
        picture.GetColorAt(g->x + u, g->y + v, &c);
        ASSERT_EQ(c.GetA() > 0, Lit(u, H - 1 - v)) << "pixel " << u << "," << v;
        compared++;
      }
  }
  cv->SetFont(nullptr);
  EXPECT_GT(compared, 8 * 100);
}

TEST_F(DTexFontGL, TheInstallationsFontsAreMadeByTheBuildAndDraw) {
  struct {
    const char* name;
    int height;
  } fonts[] = {{"din14", 14}, {"arial24", 24}, {"realvirtue40", 40}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.name);
    const std::string path = std::string(VT_SOURCE_DIR) + "/data/fonts/" + f.name;
    DTexFont tf;
    ASSERT_TRUE(tf.Load(path.c_str())) << "made by the build (tools/fonts/make_texfonts)";
    EXPECT_EQ(tf.GetGlyphCount(), 224);
    EXPECT_EQ(tf.GetMinChar(), 32);
    EXPECT_EQ(tf.GetMaxChar(), 255);
    EXPECT_FLOAT_EQ(tf.GetHeight(), float(f.height));
    ASSERT_NE(tf.FindGlyph(0x80), nullptr) << "the euro sign";
    tf.SetScale(0.5f, 0.5f);
    Clear();
    const char* text = "1:23.456 \x80";
    const int pen = tf.Paint(text, 4, 10);
    const float w = tf.GetWidth(text);
    EXPECT_EQ(pen, int(std::lround(4 + w)));
    Grab();
    int inside, outside;
    Count(4, 10, 4 + int(std::ceil(w)), 10 + int(std::ceil(tf.GetHeight())), &inside, &outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
  }
}

// Text as two passes over the same quads draw it: colour only with source
// alpha / one minus source alpha, then alpha only with source alpha
// saturate / one (8-bit text, the font's slant and double strike).
void PaintTwoPasses(DTexFont& tf, const char* text, float x, float y) {
  tf.GetTexture()->Select();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  if (tf.color.GetRGBA() == 0xFFFFFFFFu) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(tf.color.GetR() / 255.0f, tf.color.GetG() / 255.0f, tf.color.GetB() / 255.0f,
              tf.color.GetA() / 255.0f);
  }
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 0) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
    }
    float pen = x;
    glBegin(GL_QUADS);
    for (const char* c = text; *c; c++) {
      const DTexFontGlyph* g = tf.FindGlyph((unsigned char)*c);
      if (!g) continue;
      const float x0 = pen + float(g->bearingX) * tf.GetScaleX(), x1 = x0 + float(g->width) * tf.GetScaleX();
      const float top = y + float(g->height) * tf.GetScaleY();
      auto quad = [&](float dx, float kt) {
        glTexCoord2f(g->s0, g->t0);
        glVertex3f(x0 + dx, y, 0);
        glTexCoord2f(g->s0, g->t1);
        glVertex3f(x0 + dx + kt, top, 0);
        glTexCoord2f(g->s1, g->t1);
        glVertex3f(x1 + dx + kt, top, 0);
        glTexCoord2f(g->s1, g->t0);
        glVertex3f(x1 + dx, y, 0);
      };
      quad(0, tf.GetSlant());
      if (tf.flags & DTexFont::FLAG_DOUBLE) quad(tf.doubleOffset, tf.GetSlant());
      pen += float(g->advance) * tf.GetScaleX() + tf.spacing;
    }
    glEnd();
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

TEST_F(DTexFontGL, OnePassLeavesTheColourAndAlphaOfTwoPasses) {
  DTexFont tf(MakeFont().c_str());
  ASSERT_NE(tf.GetTexture(), nullptr);
  // Glyphs that overlap (negative spacing, a double strike, a slant) over a
  // background of some colour and some alpha, in opaque white, a colour and
  // a half-transparent colour.
  tf.spacing = -3;
  tf.SetSlant(2, 0);
  tf.flags |= DTexFont::FLAG_DOUBLE;
  tf.doubleOffset = 1;
  const uint32_t colours[] = {0xFFFFFFFFu, 0xFF4020FFu, 0x20C0FF80u};
  for (const uint32_t colour : colours) {
    SCOPED_TRACE(colour);
    tf.color = QColor(colour);
    std::vector<uint8_t> ours, theirs;
    for (int way = 0; way < 2; way++) {
      cv->Select();
      glClearColor(0.25f, 0.5f, 0.125f, 0.375f);
      glClear(GL_COLOR_BUFFER_BIT);
      for (int line = 0; line < 3; line++) {
        const char* text = "Wag Hg_j ##";
        if (way == 0)
          tf.Paint(text, 10.0f, 10.0f + 24.0f * float(line));
        else
          PaintTwoPasses(tf, text, 10.0f, 10.0f + 24.0f * float(line));
        // The next line over the last one's lower half.
        glTranslatef(3, -6, 0);
      }
      glLoadIdentity();
      glOrtho(0, W, 0, H, -1, 1);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      Grab();
      (way == 0 ? ours : theirs) = pixels;
    }
    int lit = 0, differ = 0;
    for (size_t i = 0; i < ours.size(); i += 4) {
      lit += ours[i] != 64 || ours[i + 1] != 128;
      differ +=
          std::equal(ours.begin() + long(i), ours.begin() + long(i) + 4, theirs.begin() + long(i)) ? 0 : 1;
    }
    EXPECT_GT(lit, 200) << "the text drew";
    EXPECT_EQ(differ, 0) << "pixels whose colour or alpha differ";
  }
}

TEST_F(DTexFontGL, APageLeavesThePixelsOfTextsPaintedOneByOneAndTheStateOnceItCloses) {
  DTexFont tf(MakeFont().c_str());
  ASSERT_NE(tf.GetTexture(), nullptr);
  // Lines in opaque white (REPLACE), a colour and a half-transparent colour
  // (MODULATE), over a background with some alpha.
  const uint32_t colours[] = {0xFFFFFFFFu, 0x000000FFu, 0x20C0FF80u, 0xFFFFFFFFu};
  std::vector<uint8_t> single, paged;
  for (int way = 0; way < 2; way++) {
    cv->Select();
    glClearColor(0.25f, 0.5f, 0.125f, 0.375f);
    glClear(GL_COLOR_BUFFER_BIT);
    {
      std::unique_ptr<DTexFontPage> page(way == 1 ? new DTexFontPage : nullptr);
      EXPECT_EQ(DTexFontPage::IsOpen(), way == 1);
      for (int line = 0; line < 4; line++) {
        tf.color = QColor(colours[line]);
        tf.Paint("Wag Hg_j ##", 5.0f + float(line), 5.0f + 20.0f * float(line));
        // Inside a page the text's state stays for the next line.
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, way == 1);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, way == 1);
      }
    }
    EXPECT_FALSE(DTexFontPage::IsOpen());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint src = 0, dst = 0, srcA = 0, dstA = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstA);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(srcA, GL_SRC_ALPHA);
    EXPECT_EQ(dstA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Grab();
    (way == 0 ? single : paged) = pixels;
  }
  int lit = 0;
  for (size_t i = 0; i < single.size(); i += 4) lit += single[i] != 64 || single[i + 1] != 128;
  EXPECT_GT(lit, 300) << "the text drew";
  EXPECT_TRUE(single == paged) << "a page changed pixels";
}

}  // namespace
