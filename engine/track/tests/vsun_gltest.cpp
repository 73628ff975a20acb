// The sun and the lightning on a real window (the test run's Xvfb), read
// back: the visibility test in a perspective view, with the depth buffer in
// front of the sun; the flare elements and the glare, both hidden when the
// sun lies well off the window; a missing flare image; the lightning flash.
#include <engine/track/venv.h>
#include <engine/track/vsun.h>

#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <testkit/planewindow.h>

#include <cmath>

#include <gtest/gtest.h>
#include <support/weatherengine.h>

namespace {

constexpr int kSize = testkit::PlaneWindow::kSize;

class VSunDisplay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(plane.Open(true)); }
  void TearDown() override { plane.Close(); }

  // The eye at the origin looking down -z, 90 degrees wide.
  static void Perspective() {
    const DGL& gl = DGL::Get();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-1, 1, -1, 1, 1, 10000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  // Window pixels, as the 2-D overlay pass paints.
  static void Pixels() {
    const DGL& gl = DGL::Get();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kSize, 0, kSize, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  static DBitMapTexture* White() {
    QBitMap bm(32, 4, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) bm.SetColorAt(x, y, QColor(255, 255, 255, 255));
    return new DBitMapTexture(&bm);
  }
  // The pixel at window coordinates.
  testkit::PlaneWindow::Rgb Pixel(int x, int y) const {
    const uint8_t* p = &plane.px[(y * kSize + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // A sun with one flare element of the given size at the sun, and no
  // glare, fully visible.
  static void OneFlare(VSun& sun, float size) {
    sun.SetFlareTexture(0, White());
    sun.flareLength[0] = 1;
    sun.flareSize[0] = size;
    sun.whiteout = 0;
    sun.diffuse[0] = 1;
    sun.diffuse[1] = 0;
    sun.diffuse[2] = 0;
    sun.SetVisibility(1);
  }

  testkit::PlaneWindow plane;
};

}  // namespace

TEST_F(VSunDisplay, VisibilityFromTheViewAndTheDepthBuffer) {
  Perspective();
  VSun sun;
  // Ahead and a little up: seen, projected above the centre.
  sun.SetDirection(0, 0.25f, -1);
  sun.TestVisibility();
  EXPECT_TRUE(sun.IsVisible());
  EXPECT_NEAR(sun.screen[0], kSize / 2, 0.01);
  EXPECT_NEAR(sun.screen[1], kSize / 2 + 0.25f * kSize / 2, 0.01);
  // Behind the camera, and below the horizon: not seen.
  sun.SetDirection(0, 0.25f, 1);
  sun.TestVisibility();
  EXPECT_FALSE(sun.IsVisible());
  sun.SetDirection(0, -0.1f, -1);
  sun.flags |= VSun::VISIBLE;
  sun.TestVisibility();
  EXPECT_FALSE(sun.IsVisible());
  // A disabled sun keeps its flag.
  sun.SetEnabled(false);
  sun.flags |= VSun::VISIBLE;
  sun.TestVisibility();
  EXPECT_TRUE(sun.IsVisible());
  sun.SetEnabled(true);

  // With the depth test: a wall in front of the sun hides it.
  sun.visibilityMethod = 1;
  sun.SetDirection(0, 0.25f, -1);
  sun.TestVisibility();
  EXPECT_TRUE(sun.IsVisible());  // nothing drawn: depth 1
  const DGL& gl = DGL::Get();
  gl.Begin(GL_QUADS);
  gl.Vertex3f(-5, -5, -10);
  gl.Vertex3f(5, -5, -10);
  gl.Vertex3f(5, 5, -10);
  gl.Vertex3f(-5, 5, -10);
  gl.End();
  sun.TestVisibility();
  EXPECT_FALSE(sun.IsVisible());
  // The smoother then falls by 1 % of its distance to 0 per millisecond.
  sun.SetVisibility(1);
  sun.Update(0.001f);
  EXPECT_NEAR(sun.GetVisibility(), 0.99f, 1e-6);
  // Outside the window (depth not read): hidden as well.
  sun.SetDirection(0.9f, 0.1f, -0.2f);
  sun.TestVisibility();
  EXPECT_FALSE(sun.IsVisible());
  ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VSunDisplay, FlareAtTheSunAndGlareOverTheView) {
  Pixels();
  VSun sun;
  OneFlare(sun, 0.05f);  // 6.4 pixels each side
  sun.screen[0] = 20;
  sun.screen[1] = 40;
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_GT(Pixel(20, 40).r, 240);
  EXPECT_EQ(Pixel(20, 40).g, 0);
  EXPECT_EQ(Pixel(50, 10).r, 0);
  // The painting left depth writes on.
  GLboolean mask = GL_FALSE;
  DGL::Get().GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GLboolean(GL_TRUE));

  // The glare alone, the sun at the centre: (0.9 - 0) x 1 of white added.
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  sun.SetFlare(false);
  sun.whiteout = 40000;
  sun.screen[0] = kSize / 2;
  sun.screen[1] = kSize / 2;
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_NEAR(Pixel(3, 60).r, 230, 3);
  EXPECT_NEAR(Pixel(60, 3).b, 230, 3);
}

TEST_F(VSunDisplay, SunWellOffTheWindowPaintsNothing) {
  Pixels();
  VSun sun;
  OneFlare(sun, 1);        // an element as large as the window
  sun.flareLength[0] = 0;  // at the centre
  sun.whiteout = 1e9f;
  sun.screen[0] = -150;  // 150 pixels left of the window
  sun.screen[1] = kSize / 2;
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_EQ(Pixel(32, 32).r, 0);
  EXPECT_EQ(Pixel(1, 1).g, 0);
  // 50 pixels off is still painted.
  sun.screen[0] = -50;
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_GT(Pixel(32, 32).r, 200);
  // A faded-out picture, a disabled sun or no visibility: nothing.
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT);
  tracktest::WeatherEngine engine;
  engine.fade = 0.5f;
  VSun faded(&engine);
  OneFlare(faded, 1);
  faded.flareLength[0] = 0;
  faded.screen[0] = faded.screen[1] = kSize / 2;
  faded.PaintFlare();
  sun.SetVisibility(0);
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_EQ(Pixel(32, 32).r, 0);
}

TEST_F(VSunDisplay, MissingFlareImagesAreLeftOut) {
  Pixels();
  VSun sun;
  OneFlare(sun, 0.05f);
  // Elements on empty slots (every slot but 0), at other places: only the
  // element with an image is painted.
  for (int i = 1; i < VSun::MAX_FLARES; i++) {
    sun.flareTexture[i] = 1 + i % 4;
    sun.flareLength[i] = -1;
    sun.flareSize[i] = 0.05f;
  }
  sun.screen[0] = 48;
  sun.screen[1] = 48;
  sun.PaintFlare();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_GT(Pixel(48, 48).r, 240);
  EXPECT_EQ(Pixel(16, 16).r, 0);  // the mirrored place of the others
  // A slot out of range is refused and leaves the slot alone.
  sun.SetFlareTexture(5, nullptr);
  sun.SetFlareTexture(-1, nullptr);
  EXPECT_NE(sun.GetFlareTexture(0), nullptr);
}

TEST_F(VSunDisplay, LightningFlashWhitensTheView) {
  Pixels();
  tracktest::WeatherEngine engine;
  engine.viewport[0] = 0;
  engine.viewport[1] = 0;
  engine.viewport[2] = kSize / 2;  // the main camera: the left half
  engine.viewport[3] = kSize;
  Venv env(&engine);
  env.PaintFlash();  // no flash
  env.GetLightning().SetForcedIntensity(0.5f);
  env.PaintFlash();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_NEAR(Pixel(10, 10).r, 128, 3);
  EXPECT_EQ(Pixel(50, 10).r, 0);
  // Below 0.01 nothing.
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT);
  env.GetLightning().SetForcedIntensity(0.005f);
  env.PaintFlash();
  ASSERT_NO_FATAL_FAILURE(plane.Read());
  EXPECT_EQ(Pixel(10, 10).r, 0);
}
