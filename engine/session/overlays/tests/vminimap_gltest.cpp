// The track overlays on a real window (the test run's Xvfb), smaller than
// the minimap's texture: the minimap is drawn off-screen and leaves the
// window alone, its background is clear; the pace notes and the best line
// paint where and in the colours they should.
#include <engine/session/enginehelpers.h>
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/session/vmanager.h>
#include <engine/session/vminimap.h>
#include <engine/session/vpacenotes.h>
#include <engine/track/vsplinerep.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/managerwindow.h"

namespace {

// Smaller than the minimap's 512 x 512 texture.
constexpr int kOverlayW = 320, kOverlayH = 240;

// A square loop of side 100 m (middles), 4 m wide, 40 sections.
void OverlaySquareRoad(VSplineRep* road, float sx = 100, float sz = 100) {
  const float corners[4][2] = {{0, 0}, {sx, 0}, {sx, sz}, {0, sz}};
  for (int side = 0; side < 4; side++) {
    const float* a = corners[side];
    const float* b = corners[(side + 1) % 4];
    for (int k = 0; k < 10; k++) {
      const float t = float(k) / 10;
      const float x = a[0] + (b[0] - a[0]) * t, z = a[1] + (b[1] - a[1]) * t;
      const float dx = b[0] - a[0], dz = b[1] - a[1];
      const float len = std::sqrt(dx * dx + dz * dz);
      VSplineLine l;
      l.left[0] = x - dz / len * 2;
      l.left[2] = z + dx / len * 2;
      l.right[0] = x + dz / len * 2;
      l.right[2] = z - dx / len * 2;
      road->AddLine(l);
    }
  }
}

class VMinimapDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::LinkFontsAndImages();
    std::ofstream("vorta.ini") << "minimap\n{\n  enable=1\n}\n";
    ASSERT_NO_FATAL_FAILURE(
        testsupport::OpenManagerWindow("sessiontest", "Overlay GL test", kOverlayW, kOverlayH, &manager));
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    reports.reset();
    testsupport::CloseManagerWindow(&manager);
  }
  // A 2-D frame of one colour.
  void Begin(float r, float g, float b) {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    const DGL& gl = DGL::Get();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(r, g, b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void Grab() { testkit::ReadBackBuffer(kOverlayW, kOverlayH, &pixels); }
  const uint8_t* At(int x, int glY) const { return &pixels[(size_t(glY) * kOverlayW + size_t(x)) * 4]; }
  // The map texture's texels (rows bottom first).
  std::vector<uint8_t> MapTexels(const VMinimap& map) {
    std::vector<uint8_t> t(size_t(VMinimap::TEXTURE_SIZE) * VMinimap::TEXTURE_SIZE * 4);
    const DGL& gl = DGL::Get();
    gl.BindTexture(GL_TEXTURE_2D, map.GetTextureID());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return t;
  }
  static const uint8_t* Texel(const std::vector<uint8_t>& t, float x, float y) {
    return &t[(size_t(y) * VMinimap::TEXTURE_SIZE + size_t(x)) * 4];
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<ReportCapture> reports;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VMinimapDisplay, TheMapIsDrawnOffScreenWithAClearBackground) {
  VSplineRep road;
  OverlaySquareRoad(&road);
  struct {
    uint32_t flags;
    uint8_t grey;
  } cases[] = {{VMinimap::OUTLINE, 230}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Begin(0, 0, 1);
    VMinimap map(false);
    map.SetFlags(c.flags);
    map.SetRoad(&road);
    ASSERT_TRUE(map.Build());
    // The window keeps its frame.
    Grab();
    int touched = 0;
    for (int y = 0; y < kOverlayH; y++)
      for (int x = 0; x < kOverlayW; x++)
        if (At(x, y)[0] != 0 || At(x, y)[1] != 0 || At(x, y)[2] != 255) touched++;
    EXPECT_EQ(touched, 0);
    const std::vector<uint8_t> t = MapTexels(map);
    // The background (corners, the inside of the loop) is fully clear.
    EXPECT_EQ(Texel(t, 2, 2)[3], 0);
    EXPECT_EQ(Texel(t, 509, 509)[3], 0);
    float tx, ty;
    map.WorldToTexel(50, 50, &tx, &ty);
    EXPECT_EQ(Texel(t, tx, ty)[3], 0) << "inside the loop";
    // The road's middle, on each side of the square.
    for (const auto& p : {std::pair<float, float>{50, 0}, {100, 50}, {50, 100}, {0, 50}}) {
      SCOPED_TRACE(p.first * 1000 + p.second);
      map.WorldToTexel(p.first, p.second, &tx, &ty);
      const uint8_t* q = Texel(t, tx, ty);
      EXPECT_EQ(q[3], 255);
      EXPECT_NEAR(q[0], c.grey, 2);
      EXPECT_NEAR(q[1], c.grey, 2);
    }
    // With the outline, black just outside the grey road (5 map pixels from
    // its middle).
    if (c.flags & VMinimap::OUTLINE) {
      map.WorldToTexel(50, 0, &tx, &ty);
      const uint8_t* q = Texel(t, tx, ty - 7);
      EXPECT_GT(q[3], 100);
      EXPECT_LT(q[0], 60);
    }
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VMinimapDisplay, ATallTrackIsPushedRightAndPaintsOverTheFrame) {
  VSplineRep road;
  OverlaySquareRoad(&road, 50, 100);
  VMinimap map(false);
  map.SetRoad(&road);
  ASSERT_TRUE(map.Build());
  EXPECT_GT(map.GetXShift(), 200);
  const std::vector<uint8_t> t = MapTexels(map);
  // Nothing left of the shifted road.
  int left = 0;
  for (int y = 0; y < VMinimap::TEXTURE_SIZE; y++)
    for (int x = 0; x < int(map.GetXShift()); x++)
      if (Texel(t, float(x), float(y))[3]) left++;
  EXPECT_EQ(left, 0);

  // Painted over a red frame at (10, 230) 200 x 200 (y up): the road where
  // WorldToMap puts it (texture row 0 at the top), red elsewhere.
  Begin(1, 0, 0);
  map.PaintMap(10, 230, 200, 200);
  Grab();
  float x, y;
  map.WorldToMap(DVector3(25, 0, 0), QRect(10, 10, 200, 200), x, y);  // r.y is 240 - 230 from the top
  const uint8_t* p = At(int(x), kOverlayH - 1 - int(y));
  EXPECT_NEAR(p[0], 230, 30);
  EXPECT_NEAR(p[1], 230, 30);
  map.WorldToMap(DVector3(25, 0, 50), QRect(10, 10, 200, 200), x, y);
  p = At(int(x), kOverlayH - 1 - int(y));
  EXPECT_EQ(p[0], 255) << "the clear inside shows the frame";
  EXPECT_EQ(p[1], 0);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VMinimapDisplay, PaceNotesShowThreeOfFourCentred) {
  VPacenotes notes;
  ASSERT_TRUE(notes.HasImage(11)) << reports->All();
  // start (green middle), finish (black middle), l3 (white middle), r1.
  for (int image : {10, 11, 2, 5}) ASSERT_TRUE(notes.AddNote({0, 100, image}));
  // 800 x 600 virtual units on 320 x 240: x 400 -> 160, y 40 -> 16; the
  // notes are 100 x 100 pixels (unscaled), 104 apart.
  struct {
    int visible;
    int firstX;
  } cases[] = {{3, 4}, {1, 108}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visible);
    Begin(0, 0, 0);
    if (c.visible == 3) {
      notes.Update(50);
    } else {
      notes.ClearVisible();
      notes.Load(nullptr);
      ASSERT_TRUE(notes.AddNote({0, 100, 10}));
      notes.Update(50);
    }
    float first, step;
    notes.GetLayout(c.visible, &first, &step);
    EXPECT_NEAR(first, float(c.firstX), 0.5f);
    EXPECT_NEAR(step, 104, 0.5f);
    notes.Paint();
    Grab();
    const int midY = kOverlayH - 16 - 50;
    const uint8_t* g = At(c.firstX + 50, midY);
    EXPECT_GT(g[1], 150);
    EXPECT_LT(g[0], 60);
    if (c.visible == 3) {
      // The chequered flag: two neighbouring squares (image x 36 and 44,
      // 100 pixels for 64), one dark and one white.
      const int y = kOverlayH - 16 - 56;
      const uint8_t* b0 = At(c.firstX + 104 + 56, y);
      const uint8_t* b1 = At(c.firstX + 104 + 69, y);
      const int s0 = b0[0] + b0[1] + b0[2], s1 = b1[0] + b1[1] + b1[2];
      EXPECT_LT(std::min(s0, s1), 30);
      EXPECT_GT(std::max(s0, s1), 700);
      const uint8_t* w = At(c.firstX + 208 + 50, midY);
      EXPECT_GT(w[0] + w[1] + w[2], 700);
    }
    // Nothing between the signs, nothing right of the last.
    const uint8_t* gap = At(c.firstX + 102, midY);
    EXPECT_EQ(gap[0] + gap[1] + gap[2], 0);
    const uint8_t* right = At(c.firstX + c.visible * 104 + 2, midY);
    EXPECT_EQ(right[0] + right[1] + right[2], 0);
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VMinimapDisplay, TheBestLineIsGreenWhileSteadyAndRedWhereItBrakes) {
  // Along +z: 20 sections 10 m apart, steady for ten, then braking hard.
  VSplineRep road;
  for (int i = 0; i < 20; i++) {
    VSplineLine l;
    l.left[0] = -5;
    l.right[0] = 5;
    l.left[2] = l.right[2] = float(i) * 10;
    road.AddLine(l);
  }
  VAILines lines;
  lines.FromSpline(road);
  for (int i = 0; i < 20; i++) lines.GetLine(i)->velocity = i < 10 ? 50 : 50 - float(i - 9) * 2;
  VBestLine best;
  ASSERT_TRUE(best.Build(road, lines));
  Begin(0, 0, 0);
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kOverlayW, kOverlayH);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-20, 20, 0, 200, -10, 10);
  gl.MatrixMode(GL_MODELVIEW);
  // World (x, y, z) to window (x, z): looking down on the road.
  const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  gl.LoadMatrixf(m);
  best.PaintStrip(0, true);
  gl.LoadIdentity();
  Grab();
  const int cx = kOverlayW / 2;
  const uint8_t* steady = At(cx, int(45.0f / 200 * kOverlayH));
  EXPECT_GT(steady[1], 40);
  EXPECT_EQ(steady[0], 0);
  const uint8_t* braking = At(cx, int(150.0f / 200 * kOverlayH));
  EXPECT_GT(braking[0], 40);
  EXPECT_EQ(braking[1], 0);
  // Two metres wide: nothing 3 m to the side.
  const uint8_t* side = At(cx + 3 * kOverlayW / 40, int(45.0f / 200 * kOverlayH));
  EXPECT_EQ(side[0] + side[1] + side[2], 0);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}
