// QMovie::RenderToTexture on a real OpenGL context (the test run provides
// one Xvfb), read back with glGetTexImage.
#include <tessel/qappprefs.h>
#include <tessel/qmovie.h>
#include <tessel/qmovietexture.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvaswindow.h"
#include "support/moviefixture.h"

using moviefix::kH;
using moviefix::kW;

namespace {

// A plain GL texture of a given size, as the graphics library's textures
// answer the interface.
class GLTexture : public QMovieTexture {
 public:
  GLTexture(int w, int h, bool mip) : w(w), h(h), mip(mip) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Every byte starts as 9, so texels the upload did not touch can be told from the frame's.
    std::vector<uint8_t> grey(size_t(w) * h * 4, 9);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
  }
  ~GLTexture() override { glDeleteTextures(1, &name); }
  // The count lets a test show whether RenderToTexture got as far as binding the texture.
  void Select() override {
    ++selects;
    glBindTexture(GL_TEXTURE_2D, name);
  }
  int GetWidth() const override { return w; }
  int GetHeight() const override { return h; }
  bool HasMipmaps() const override { return mip; }
  // Asks GL for the size of the level instead of using w and h, because a mipmap rebuild gives the
  // texture a new size.
  std::vector<uint8_t> Read(int level, int* rw, int* rh) {
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, rw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, rh);
    std::vector<uint8_t> px(size_t(*rw) * size_t(*rh) * 4);
    // Rows are packed without padding, matching the buffer of exactly width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  GLuint name = 0;
  int w, h;
  bool mip;
  int selects = 0;
};

// Runs each test once per codec on a 12-frame movie (frames 0 to 11). The window is created in
// SetUp because the textures made in the test bodies need its OpenGL context.
class MovieTexture : public ::testing::TestWithParam<platform::MovieCodec> {
 protected:
  void SetUp() override {
    // A missing display fails the test instead of skipping it.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the GL tests need a display";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    QXWindow::SetAppInfo(&prefs, "movie GL test");
    window = new QXWindow(nullptr, 0, 0, 64, 64);
    ASSERT_TRUE(window->Create());
    path = dir.file("m.avi");
    ASSERT_TRUE(moviefix::Make(path, GetParam(), 12));
  }
  // The window goes first, then the application info is cleared, as it points to prefs, a member
  // that dies with the fixture.
  void TearDown() override {
    delete window;
    QXWindow::SetAppInfo(nullptr, nullptr);
  }
  QAppPrefs prefs;
  QXWindow* window = nullptr;
  testkit::TempDir dir;
  std::string path;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Codecs, MovieTexture,
                         ::testing::Values(platform::MOVIE_CODEC_MPEG4, platform::MOVIE_CODEC_RAW24,
                                           platform::MOVIE_CODEC_RAW32));

TEST_P(MovieTexture, FrameLandsInTheTopLeftOfALargerTexture) {
  QMovie m(path.c_str());
  GLTexture tex(64, 32, false);
  // MPEG-4 is lossy and gets a tolerance of 12; the raw codecs must match exactly.
  const int tol = GetParam() == platform::MOVIE_CODEC_MPEG4 ? 12 : 0;
  const bool alpha = GetParam() == platform::MOVIE_CODEC_RAW32;
  for (int frame : {0, 11}) {
    m.SetFrame(frame);
    m.RenderToTexture(&tex);
    int w = 0, h = 0;
    std::vector<uint8_t> px = tex.Read(0, &w, &h);
    ASSERT_EQ(w, 64);
    // Rows 16..31 hold the frame (its bottom row first); the rest is left.
    const uint8_t* lo = &px[(size_t(16 + kH / 4) * 64 + kW / 2) * 4];
    EXPECT_NEAR(lo[0], frame * 2, tol);
    EXPECT_NEAR(lo[1], 250 - frame * 2, tol);
    EXPECT_NEAR(lo[2], 40, tol);
    // Only the 32-bit codec carries alpha, 100 for frame 0 and 111 for frame 11; the others are
    // filled in as opaque.
    EXPECT_EQ(lo[3], alpha ? 100 + frame : 255);
    EXPECT_EQ(px[(size_t(4) * 64 + 4) * 4], 9) << "rows below the frame untouched";
    EXPECT_EQ(px[(size_t(20) * 64 + 40) * 4], 9) << "columns beside the frame untouched";
  }
  // One Select for each of the two renders.
  EXPECT_EQ(tex.selects, 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The 64 x 64 texture is not filled in part: level 0 is replaced by an image of the movie's own
// size, so the pixel index below uses kW as its row length, not 64.
TEST_P(MovieTexture, MipmappedTexturesAreRebuiltAtTheMovieSize) {
  QMovie m(path.c_str());
  GLTexture tex(64, 64, true);
  m.SetFrame(11);
  m.RenderToTexture(&tex);
  int w = 0, h = 0;
  std::vector<uint8_t> px = tex.Read(0, &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  const int tol = GetParam() == platform::MOVIE_CODEC_MPEG4 ? 12 : 0;
  // Red of frame 11: 11 * 2 = 22.
  EXPECT_NEAR(px[(size_t(kH / 4) * kW + kW / 2) * 4], 22, tol);
  int w1 = 0, h1 = 0;
  tex.Read(1, &w1, &h1);
  EXPECT_EQ(w1, kW / 2) << "mipmap levels built";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(MovieTexture, TooSmallTexturesAreLeftAlone) {
  QMovie m(path.c_str());
  GLTexture tex(16, 16, false);
  m.SetFrame(0);
  m.RenderToTexture(&tex);
  EXPECT_EQ(tex.selects, 0);
  // ".mpg" is not an extension QMovie opens, so its kind stays KIND_NONE. The texture is large
  // enough here, so size cannot be what stops the upload.
  QMovie none("clip.mpg");
  GLTexture big(64, 64, false);
  none.RenderToTexture(&big);
  EXPECT_EQ(big.selects, 0);
}

// --- Paint on a canvas of a real window, read back ---------------------------

class MovieCanvas : public CanvasWindowTest {};

TEST_F(MovieCanvas, FramesPaintAtTheirPlaceAndBlendWithAlpha) {
  testkit::TempDir dir;
  for (platform::MovieCodec codec :
       {platform::MOVIE_CODEC_MPEG4, platform::MOVIE_CODEC_RAW24, platform::MOVIE_CODEC_RAW32}) {
    SCOPED_TRACE(int(codec));
    std::string path = dir.file("c" + std::to_string(int(codec)) + ".avi");
    ASSERT_TRUE(moviefix::Make(path, codec, 12));
    QMovie m(path.c_str());
    const int tol = codec == platform::MOVIE_CODEC_MPEG4 ? 12 : 3;
    for (int frame : {0, 11}) {
      // Black again before each frame, so blending starts from known pixels and the previous frame
      // cannot show through.
      Background(0, 0, 0);
      m.SetFrame(frame);
      m.Paint(cv, 30, 40);
      Grab();
      // Canvas rows run downwards, so lo, three quarters down, is the part the texture test finds
      // a quarter of the way up. lo changes with the frame number; the red of hi does not.
      Rgb lo = At(30 + kW / 2, 40 + 3 * kH / 4), hi = At(30 + kW / 2, 40 + kH / 4);
      if (codec == platform::MOVIE_CODEC_RAW32) {
        // Alpha 100 + frame over black.
        const int a = 100 + frame;
        EXPECT_NEAR(hi.r, 255 * a / 255, 3);
        // Over black, blending leaves colour * alpha / 255: for frame 11 that is 228 * 111 / 255,
        // about 99.
        EXPECT_NEAR(lo.g, (250 - frame * 2) * a / 255, 3);
      } else {
        EXPECT_NEAR(lo.r, frame * 2, tol);
        EXPECT_NEAR(lo.g, 250 - frame * 2, tol);
        EXPECT_NEAR(lo.b, 40, tol);
        EXPECT_NEAR(hi.r, 255, tol);
      }
      // These points lie one pixel outside the frame's edges, so a picture shifted or enlarged by
      // a single pixel towards them is caught.
      EXPECT_EQ(At(29, 40), (Rgb{0, 0, 0})) << "left of the frame";
      EXPECT_EQ(At(30 + kW, 40), (Rgb{0, 0, 0})) << "right of the frame";
      EXPECT_EQ(At(30, 40 + kH), (Rgb{0, 0, 0})) << "below the frame";
    }
  }
}
