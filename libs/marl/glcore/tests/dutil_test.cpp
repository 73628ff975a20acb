// The utility unit: image names to upload-ready bitmaps (search path,
// reduction divisor, maxima, stubs), the stub images, the immediate-mode
// drawing functions (their OpenGL calls counted) and the numeric helpers.
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dutil.h>
#include <marl/dvector3.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qpath.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>

namespace {

// Tests write real image files into a scratch folder and load them through the global's settings.
// They change its search path, divisor, maxima and options, so TearDown() cleans it up after each
// one.
class DUtilTest : public ::testing::Test {
 protected:
  void TearDown() override { DGlobalCleanup(); }

  // A TGA of w x h with a horizontal ramp, in a folder of the scratch dir.
  std::string WriteImage(const std::string& folder, const std::string& name, int w, int h) {
    // Does nothing when the folder is already there, so several images can share one.
    std::filesystem::create_directories(dir.path() / folder);
    QBitMap bm(32, w, h);
    uint8_t* p = bm.GetBuffer();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++, p += 4) {
        // Red runs from 0 at the left to 255 at the right; a width of 4 gives 0, 85, 170, 255. An
        // image one pixel wide divides by 1 instead of 0.
        p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
        p[1] = uint8_t(y & 0xFF);
        p[2] = 7;
        p[3] = 255;
      }
    const std::string path = dir.file(folder + "/" + name);
    // An ASSERT macro would not compile here, since it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(bm.Write(path.c_str(), QBitMap::FORMAT_TGA32));
    return path;
  }

  testkit::TempDir dir;
};

// Gives the pixel with red in the top byte and alpha in the lowest, so 0xFF0000FF is opaque red
// and a shift by 24 leaves red.
uint32_t Pixel(const QBitMap* bm, int x, int yFromTop) {
  QColor c;
  bm->GetColorAt(x, yFromTop, &c);
  return c.GetRGBA();
}

TEST_F(DUtilTest, NamesAreFoundThroughTheTextureSearchPath) {
  WriteImage("skin01", "other.tga", 4, 4);
  WriteImage("track", "road.tga", 8, 2);
  QPath* path = marlGetDGlobal()->GetTexturePath();
  path->Add(dir.file("skin01").c_str());
  path->Add(dir.file("track").c_str());
  bool found = false;
  // The caller owns the returned bitmap, hence the unique_ptr around every load.
  std::unique_ptr<QBitMap> bm(marlLoadTextureMap("road.tga", &found));
  EXPECT_TRUE(found);
  // The 8 x 2 size shows that the search went on past the first folder, whose only image is 4 x 4.
  EXPECT_EQ(bm->GetWidth(), 8);
  EXPECT_EQ(bm->GetHeight(), 2);
}

TEST_F(DUtilTest, DivisorAndMaximaScaleToPowersOfTwo) {
  const std::string big = WriteImage("img", "big.tga", 2048, 1024);
  const std::string mid = WriteImage("img", "mid.tga", 1000, 600);
  DGlobal* g = marlGetDGlobal();
  struct Case {
    // A reference, so the two path strings must outlive the table.
    const std::string& file;
    int divisor, maxW, maxH, w, h;
  };
  // Dividing comes before rounding: 1000 / 3 = 333 goes up to 512 and 600 / 3 = 200 up to 256. One
  // side over its maximum is enough to round both, so with a maximum width of 512 the height of
  // 600 becomes 1024 although 4096 was allowed.
  const Case cases[] = {
      {big, 2, 4096, 4096, 1024, 512},  {big, 2, 512, 512, 512, 512},
      {big, 1, 4096, 4096, 2048, 1024}, {mid, 1, 4096, 4096, 1000, 600},  // unchanged, not a power of two
      {mid, 1, 512, 4096, 512, 1024},  // above a maximum: rounded up, then capped
      {mid, 3, 4096, 4096, 512, 256},   {mid, 0, 4096, 4096, 1000, 600},  // no divisor counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " /" + std::to_string(c.divisor) + " max " + std::to_string(c.maxW));
    // The loader reads these settings at each load, so they can change from case to case.
    g->textureDivisor = c.divisor;
    g->maxTextureWidth = c.maxW;
    g->maxTextureHeight = c.maxH;
    bool found = false;
    std::unique_ptr<QBitMap> bm(marlLoadTextureMap(c.file.c_str(), &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(bm->GetWidth(), c.w);
    EXPECT_EQ(bm->GetHeight(), c.h);
    EXPECT_EQ(bm->GetDepth(), 32);
  }
  // A scaled ramp stays a ramp: left end dark, right end bright.
  g->textureDivisor = 2;
  g->maxTextureWidth = g->maxTextureHeight = 4096;
  std::unique_ptr<QBitMap> bm(marlLoadTextureMap(big.c_str()));
  // Scaling may blend neighbouring columns, so the ends are checked with a small margin instead of
  // for exactly 0 and 255.
  EXPECT_LT(Pixel(bm.get(), 0, 0) >> 24, 2u);
  EXPECT_GT(Pixel(bm.get(), 1023, 0) >> 24, 253u);
}

TEST_F(DUtilTest, AMissingImageGivesTheRedAndBlueStub) {
  ReportCapture cap;
  // Starts as true, so the check below proves that the loader writes the flag on failure as well.
  bool found = true;
  std::unique_ptr<QBitMap> bm(marlLoadTextureMap(dir.file("none.tga").c_str(), &found));
  EXPECT_FALSE(found);
  EXPECT_TRUE(cap.Warned("marlLoadTextureMap(); can't load '" + dir.file("none.tga") +
                         "'; creating red/blue stub image"));
  ASSERT_EQ(bm->GetWidth(), 2);
  // The stub is a 2 x 2 checkerboard: red on one diagonal, blue on the other.
  EXPECT_EQ(Pixel(bm.get(), 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(bm.get(), 1, 1), 0xFF0000FFu);
  EXPECT_EQ(Pixel(bm.get(), 0, 1), 0x0000FFFFu);
  EXPECT_EQ(Pixel(bm.get(), 1, 0), 0x0000FFFFu);
  // A file that is no picture is the same.
  const std::string junk = dir.file("junk.tga");
  FILE* fp = std::fopen(junk.c_str(), "wb");
  // This file is found but cannot be decoded, and the caller gets the same stub and the same
  // false.
  std::fputs("not a picture", fp);
  std::fclose(fp);
  std::unique_ptr<QBitMap> bm2(marlLoadTextureMap(junk.c_str(), &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(bm2->GetWidth(), 2);
}

TEST_F(DUtilTest, WithLoadingOffEveryImageIsAOnePixelColour) {
  const std::string file = WriteImage("img", "a.tga", 4, 4);
  // Clears this one option and leaves the others as they are.
  marlGetDGlobal()->options &= ~DGlobal::OPT_LOAD_TEXTURES;
  // The colour counter is shared: read where it stands first.
  std::unique_ptr<QBitMap> first(marlLoadTextureMap(file.c_str()));
  const uint32_t cycle[8] = {0xFF0000FF, 0x00FF00FF, 0xFFFF00FF, 0x0000FFFF,
                             0xFF00FFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x808080FF};
  // Finds the place in the cycle that the first load got, so the test does not depend on how many
  // colours were used before it.
  int at = 0;
  while (at < 8 && cycle[at] != Pixel(first.get(), 0, 0)) at++;
  ASSERT_LT(at, 8);
  // Nine loads go once round the eight colours and one further, so the wrap is covered wherever
  // the cycle stood: from at = 6, the second load gives index 8 % 8 = 0.
  for (int i = 1; i <= 9; i++) {
    bool found = false;
    std::unique_ptr<QBitMap> bm(marlLoadTextureMap(file.c_str(), &found));
    // The flag is true although the result has one pixel instead of 4 x 4; a colour given on
    // purpose does not count as a missing image.
    EXPECT_TRUE(found);
    ASSERT_EQ(bm->GetWidth(), 1);
    EXPECT_EQ(Pixel(bm.get(), 0, 0), cycle[(at + i) % 8]) << i;
  }
}

TEST_F(DUtilTest, StubImageTypes) {
  ReportCapture cap;
  std::unique_ptr<QBitMap> bad(DMakeStubImage(7));
  EXPECT_TRUE(cap.Warned("DMakeStubImage(7) unknown; using type 0 instead"));
  // The 2 x 2 size is that of type 0, the red and blue stub; type 1 is a single pixel.
  EXPECT_EQ(bad->GetWidth(), 2);
  std::unique_ptr<QBitMap> one(DMakeStubImage(1));
  EXPECT_EQ(one->GetWidth(), 1);
  EXPECT_EQ(one->GetHeight(), 1);
}

// --- Drawing --------------------------------------------------------------

int CountBegin(const DGLRecorder& rec, GLenum mode) {
  return rec.Count("glBegin", mode);
}

TEST_F(DUtilTest, SpheresAreStripsOrAPoint) {
  DGLRecorder rec(&DGL::Stubs());
  marlPaintSphere(1, 2, 3, 2, 8);
  EXPECT_EQ(CountBegin(rec, GL_TRIANGLE_STRIP), 4);
  // Eight segments give 8 / 2 = 4 strips. Each has 9 steps, the last closing the ring on the
  // first, with 2 vertices per step: 72 in all.
  EXPECT_EQ(rec.Count("glVertex3f"), 4 * 9 * 2);
  // All points lie on the sphere.
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.fn == DGL::FN_Vertex3f) {
      // The distance is taken from the centre (1, 2, 3). The vertices pass through floats, so it
      // is only near the radius.
      EXPECT_NEAR(std::hypot(c.arg[0] - 1, c.arg[1] - 2, c.arg[2] - 3), 2.0, 1e-5);
    }
  }
  // Both are too few segments for a surface, -2 counting as 2, so a single point is drawn. A
  // radius of 0 below does the same whatever the segment count.
  for (int n : {3, -2}) {
    rec.Clear();
    marlPaintSphere(1, 2, 3, 2, n);
    EXPECT_EQ(CountBegin(rec, GL_POINTS), 1);
    EXPECT_EQ(rec.Count("glVertex3f"), 1);
  }
  rec.Clear();
  marlPaintSphere(0, 0, 0, 0, 16);
  EXPECT_EQ(CountBegin(rec, GL_POINTS), 1);
  rec.Clear();
  marlPaintSphere(0, 0, 0, -1, -6);  // absolute values
  // -6 counts as 6 segments, which makes 3 strips, and the radius of -1 counts as 1.
  EXPECT_EQ(CountBegin(rec, GL_TRIANGLE_STRIP), 3);
}

TEST_F(DUtilTest, EllipsoidFollowsItsRadiiAndTextureLayout) {
  DGLRecorder rec(&DGL::Stubs());
  marlPaintEllipsoid(DVector3(0, 0, 0), DVector3(1, 2, 3), 4);
  // Strip 0 starts at phi1 = 0 (equator) for j = 0: normal (1, 0, 0).
  ASSERT_GE(rec.Total(), 4);
  // Call 0 is glBegin. The normal and texture coordinate must come before the vertex, because
  // glVertex takes whatever values are current.
  EXPECT_EQ(rec.Calls()[1].fn, DGL::FN_Normal3f);
  EXPECT_NEAR(rec.Calls()[1].arg[0], 1, 1e-6);
  EXPECT_EQ(rec.Calls()[2].fn, DGL::FN_TexCoord2f);
  // The equator lies halfway up the texture, at 0.5.
  EXPECT_NEAR(rec.Calls()[2].arg[1], 2.0 / 4, 1e-6);
  EXPECT_EQ(rec.Calls()[3].fn, DGL::FN_Vertex3f);
  EXPECT_NEAR(rec.Calls()[3].arg[0], 1, 1e-6);
  double maxY = 0;
  for (const DGLRecorder::Call& c : rec.Calls())
    if (c.fn == DGL::FN_Vertex3f) maxY = std::max(maxY, std::fabs(c.arg[1]));
  // The largest height equals the middle radius, so the strips reach the poles on the y axis and
  // each axis keeps its own radius.
  EXPECT_NEAR(maxY, 2, 1e-5);
}

TEST_F(DUtilTest, BoxesDrawEveryFaceOnce) {
  DGLRecorder rec(&DGL::Stubs());
  marlPaintBox(DVector3(1, 1, 1), DVector3(1, 2, 3));
  EXPECT_EQ(CountBegin(rec, GL_QUADS), 1);
  // Six faces with 4 corners each, all within one glBegin.
  EXPECT_EQ(rec.Count("glVertex3f"), 24);
  // Each of the 8 corners is used by three faces.
  std::map<std::tuple<double, double, double>, int> corners;
  for (const DGLRecorder::Call& c : rec.Calls())
    if (c.fn == DGL::FN_Vertex3f) corners[{c.arg[0], c.arg[1], c.arg[2]}]++;
  EXPECT_EQ(corners.size(), 8u);
  // 24 vertices over 8 distinct corners, 3 each. The map compares coordinates exactly, so faces
  // that share a corner must give the very same numbers for it.
  for (const auto& [p, n] : corners) EXPECT_EQ(n, 3);
  rec.Clear();
  marlPaintWireBox(DVector3(), DVector3(1, 1, 1));
  // One closed loop for each face, so every edge is drawn twice, once by each face that it
  // borders.
  EXPECT_EQ(CountBegin(rec, GL_LINE_LOOP), 6);
  EXPECT_EQ(rec.Count("glVertex3f"), 24);
  rec.Clear();
  marlPaintBoxCorners(DVector3(), DVector3(1, 1, 1));
  EXPECT_EQ(CountBegin(rec, GL_POINTS), 1);
  EXPECT_EQ(rec.Count("glVertex3f"), 8);
}

TEST_F(DUtilTest, TexturedRectCornersAndBlending) {
  DGLRecorder rec(&DGL::Stubs());
  marlPaintTexturedRect(nullptr, 10, 20, 30, 40, 1);
  // A null texture means a plain rectangle, so texturing is switched off. The last argument asks
  // for blending; with 0, further down, blending is disabled instead.
  EXPECT_EQ(rec.Count("glDisable", GL_TEXTURE_2D), 1);
  EXPECT_EQ(rec.Count("glEnable", GL_BLEND), 1);
  EXPECT_EQ(rec.Count("glBlendFunc", GL_SRC_ALPHA), 1);
  EXPECT_EQ(rec.Count("glDisable", GL_CULL_FACE), 1);
  std::vector<std::array<double, 4>> corners;  // s, t, x, y
  // Holds the current texture coordinate as OpenGL does, so each vertex is paired with the last
  // one set before it.
  double s = 0, t = 0;
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.fn == DGL::FN_TexCoord2f) s = c.arg[0], t = c.arg[1];
    if (c.fn == DGL::FN_Vertex3f) corners.push_back({s, t, c.arg[0], c.arg[1]});
  }
  // Position and size 10, 20, 30, 40 give x from 10 to 40 and y from 20 to 60. The texture's t
  // grows with y.
  const std::vector<std::array<double, 4>> want = {
      {1, 0, 40, 20}, {0, 0, 10, 20}, {0, 1, 10, 60}, {1, 1, 40, 60}};
  EXPECT_EQ(corners, want);
  rec.Clear();
  marlPaintTexturedRect(nullptr, 0, 0, 5, 5, 0);
  EXPECT_EQ(rec.Count("glDisable", GL_BLEND), 1);
  ReportCapture cap;
  // The reference is looked up in the texture manager, for which 0 is not valid.
  marlPaintTextureRef(0, 0, 0, 5, 5, 0);
  EXPECT_TRUE(cap.Erred("DTextureManager:GetTexture(ref 0) out of range"));
}

// --- Numbers --------------------------------------------------------------

TEST_F(DUtilTest, NumericHelpers) {
  EXPECT_TRUE(marlIsBadFloat(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(marlIsBadFloat(std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(marlIsBadFloat(-std::numeric_limits<float>::infinity()));
  // Only NaN and the infinities are bad; the largest finite value and the smallest denormal still
  // count as good numbers.
  EXPECT_FALSE(marlIsBadFloat(std::numeric_limits<float>::max()));
  EXPECT_FALSE(marlIsBadFloat(0.0f));
  EXPECT_FALSE(marlIsBadFloat(std::numeric_limits<float>::denorm_min()));
  EXPECT_EQ(marlSign(-5), -1);
  // Zero counts as positive, so the result is never 0 and can be used as a factor.
  EXPECT_EQ(marlSign(0), 1);
  EXPECT_EQ(marlSign(7), 1);
  // Multiplying by the true root turns the check into a relative one: 0.2 percent at every
  // magnitude from 0.01 to 12345.
  for (float x : {0.01f, 0.5f, 1.0f, 2.0f, 100.0f, 12345.0f})
    EXPECT_NEAR(marlFastInvSqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
}

// The axis runs from a to b and the angle is in radians; swapping the two points reverses the
// turn.
TEST_F(DUtilTest, RotationAboutAnAxisIsRightHanded) {
  struct Case {
    DVector3 p, a, b;
    float angle;
    DVector3 want;
  };
  const float q = float(std::numbers::pi / 2);
  // In the case off the origin, p - a is (1, 1, -5). A quarter turn about +y makes it (-5, 1, -1),
  // and adding a back gives (-4, 1, 4). That axis is 7 long and the last one is not of unit length
  // either, so the length of b - a must not affect the result.
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, q, {0, 1, 0}},    // about +z: x to y
      {{1, 0, 0}, {0, 0, 0}, {0, 0, -1}, q, {0, -1, 0}},  // about -z
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, q, {0, 0, 1}},    // about +x: y to z
      {{0, 1, 0}, {0, 0, 0}, {-1, 0, 0}, q, {0, 0, -1}},  // about -x
      {{2, 1, 0}, {1, 0, 5}, {1, 7, 5}, q, {-4, 1, 4}},   // axis off the origin, about +y
      {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}, float(2 * std::numbers::pi / 3), {3, 1, 2}},  // a third turn
  };
  for (const Case& c : cases) {
    DVector3 out;
    marlRotatePointAroundAxis(c.p, c.angle, c.a, c.b, &out);
    // Float sine and cosine of a quarter turn are not exactly 1 and 0, so the results are compared
    // with a tolerance.
    EXPECT_NEAR(out.x, c.want.x, 1e-5);
    EXPECT_NEAR(out.y, c.want.y, 1e-5);
    EXPECT_NEAR(out.z, c.want.z, 1e-5);
  }
}

}  // namespace
