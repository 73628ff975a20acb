// A graphics-library texture takes a movie's frames: QMovie renders into a
// DTexture through the movie-texture interface the texture answers.
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <tessel/qmovie.h>

#include <platform/movie_writer.h>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <string>
#include <vector>

#include "support/glwindow.h"

namespace {

// Smaller than the textures in both tests, so a frame that fills a corner can be told from a
// texture that was resized.
constexpr int kW = 16, kH = 8;

// Frame i: every pixel (10 * i, 200, 30), opaque.
void Fill(int index, uint8_t* rgba, void*) {
  for (int i = 0; i < kW * kH; ++i) {
    rgba[i * 4 + 0] = uint8_t(10 * index);
    rgba[i * 4 + 1] = 200;
    rgba[i * 4 + 2] = 30;
    rgba[i * 4 + 3] = 255;
  }
}

// Needs a real OpenGL window, because the pixels are read back from the driver. Each test plays a
// clip that SetUp() writes to a scratch folder; if the writing fails, the fatal assertion keeps
// the test body from running.
class DTextureMovie : public marltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    marlGetDGlobal();
    path = dir.file("clip.avi");
    ASSERT_TRUE(platform::MovieWriteAVI(path.c_str(), platform::MOVIE_CODEC_RAW24, kW, kH, 25, 6, Fill,
                                        nullptr, nullptr));
  }
  testkit::TempDir dir;
  std::string path;
};

}  // namespace

TEST_F(DTextureMovie, FramesLandInATextureOfTheLibrary) {
  DTexture tex;
  // Without mipmaps the texture keeps its own 32 x 32 size and the frame covers only part of it.
  tex.EnableMipmap(false);
  tex.SetSize(32, 32);
  tex.CreateTexture();
  QMovie movie(path.c_str());
  // Two frames go into the same texture, so the second pass shows that a new frame replaces the
  // old: red is 20, then 50.
  for (int frame : {2, 5}) {
    movie.SetFrame(frame);
    movie.RenderToTexture(&tex);
    int w = 0, h = 0;
    std::vector<uint8_t> px = marltest::ReadTexture(tex.GetTextureID(), 0, &w, &h);
    ASSERT_EQ(w, 32);
    // The frame fills the top-left kW x kH corner: rows 24..31.
    const uint8_t* p = &px[(size_t(28) * 32 + 4) * 4];
    // The sample is row 28, column 4, well inside the corner covered by the frame and away from
    // its edges.
    EXPECT_EQ(p[0], 10 * frame);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 30);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DTextureMovie, MipmappedTexturesAreRebuiltAtTheMovieSize) {
  DTexture tex;
  tex.EnableMipmap(true);
  tex.SetSize(64, 64);
  tex.CreateTexture();
  ASSERT_TRUE(tex.HasMipmaps());
  QMovie movie(path.c_str());
  movie.SetFrame(3);
  movie.RenderToTexture(&tex);
  int w = 0, h = 0;
  std::vector<uint8_t> px = marltest::ReadTexture(tex.GetTextureID(), 0, &w, &h);
  // The 64 x 64 texture now has the movie's 16 x 8, so the frame fills it and the first pixel
  // already belongs to the picture: red 10 * 3 = 30.
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(px[0], 30);
}
