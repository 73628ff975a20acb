// Cube maps on a real context: six files in face order, the stop at the
// first unreadable face, one size for all faces, the normalisation map's
// directions, and a GL error while building a face that is reported without
// ending the program.
#include <marl/dcubemap.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qbitmap.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/glwindow.h"

namespace {

class DCubeMapGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    marlGetDGlobal();
  }

  // Face f of base as a w x h picture of one colour (f * 40, 255 - f * 40, 7).
  void WriteFace(const std::string& base, int f, int w = 16, int h = 16) {
    QBitMap bm(32, w, h);
    uint8_t* p = bm.GetBuffer();
    for (int i = 0; i < w * h; i++, p += 4) {
      p[0] = uint8_t(f * 40);
      p[1] = uint8_t(255 - f * 40);
      p[2] = 7;
      p[3] = 255;
    }
    const std::string file = base + "_" + DCubeMap::GetPostFix(f) + ".tga";
    ASSERT_TRUE(bm.Write(file.c_str(), QBitMap::FORMAT_TGA32));
  }

  testkit::TempDir dir;
};

TEST_F(DCubeMapGL, ConstructionMakesTheCubeWithOneReference) {
  DCubeMap c;
  EXPECT_NE(c.GetTextureID(), 0u);
  EXPECT_EQ(c.GetRefCount(), 1);
  EXPECT_EQ(c.GetTarget(), unsigned(GL_TEXTURE_CUBE_MAP));
  EXPECT_STREQ(c.GetKindName(), "cubemap");
  EXPECT_STREQ(c.ClassName(), "DCubeMap");
  EXPECT_EQ(c.GetInternalFormat(), unsigned(GL_RGBA));  // GL_RGB is chosen as GL_RGBA
  c.Select();
  GLint wrap = 0;
  DGL::Get().GetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  c.CreateCube();  // exists: nothing
  EXPECT_EQ(c.GetRefCount(), 1);
  ReportCapture cap;
  EXPECT_STREQ(DCubeMap::GetPostFix(6), "xx");
  EXPECT_TRUE(cap.Warned("DCubeMap:GetPostFix(6) out of range 0..5"));
}

TEST_F(DCubeMapGL, SixFilesFillTheFacesInOrder) {
  const std::string base = dir.file("env");
  for (int f = 0; f < 6; f++) WriteFace(base, f);
  DCubeMap c;
  ReportCapture cap;
  ASSERT_TRUE(c.Load(base.c_str()));
  // Each face is set once: no second size.
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  EXPECT_EQ(c.GetWidth(), 16);
  c.Select();
  for (int f = 0; f < 6; f++) {
    SCOPED_TRACE(f);
    int w = 0;
    const std::vector<uint8_t> px = marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, &w);
    ASSERT_EQ(w, 16);
    EXPECT_EQ(px[0], f * 40);
    EXPECT_EQ(px[1], 255 - f * 40);
    EXPECT_EQ(px[2], 7);
    // Mipmaps down to one texel.
    int w4 = 0;
    marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 4, &w4);
    EXPECT_EQ(w4, 1);
  }
  EXPECT_STREQ(c.GetName(), (base + "_bw.tga").c_str());
}

TEST_F(DCubeMapGL, LoadingStopsAtTheFirstUnreadableFace) {
  const std::string base = dir.file("env");
  for (int f : {0, 1, 3, 4, 5}) WriteFace(base, f);
  DCubeMap c;
  ReportCapture cap;
  EXPECT_FALSE(c.Load(base.c_str()));
  EXPECT_TRUE(cap.Warned("DCubeMap:LoadImage(" + base + "_up.tga) failed to load image")) << cap.All();
  EXPECT_FALSE(cap.Reported("_dn.tga"));
  c.Select();
  int w = 0;
  marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, &w);
  EXPECT_EQ(w, 0);  // never loaded
  marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, &w);
  EXPECT_EQ(w, 16);
}

TEST_F(DCubeMapGL, AFaceOfAnotherSizeIsRefused) {
  const std::string base = dir.file("env");
  for (int f = 0; f < 6; f++) WriteFace(base, f, f == 2 ? 32 : 16, f == 2 ? 32 : 16);
  DCubeMap c;
  ReportCapture cap;
  EXPECT_FALSE(c.Load(base.c_str()));
  EXPECT_TRUE(cap.Warned("_up.tga) size 32x32 differs from the cube's 16x16")) << cap.All();
  EXPECT_FALSE(cap.Erred("SetSize() called twice"));
}

TEST_F(DCubeMapGL, AGLErrorWhileBuildingAFaceIsReportedNotFatal) {
  const std::string base = dir.file("env");
  WriteFace(base, 0);
  DCubeMap c;
  DGL::Get().Enable(0xFFFF);  // leaves an error pending, as a failed upload would
  ReportCapture cap;
  EXPECT_FALSE(c.LoadImage((base + "_lt.tga").c_str(), 0));
  EXPECT_TRUE(cap.Erred("Cubemap couldn't be loaded; your graphics card is insufficient.")) << cap.All();
  EXPECT_TRUE(cap.Erred("DCubeMap:LoadImage: OpenGL error"));
  // Still alive, and the face loads on a second try.
  EXPECT_TRUE(c.LoadImage((base + "_lt.tga").c_str(), 0));
}

TEST_F(DCubeMapGL, NormalisationMapHoldsTheDirections) {
  DCubeMap c;
  c.CreateNormalizationMap();
  EXPECT_STREQ(c.GetName(), "normalizeMap");
  EXPECT_EQ(c.GetWidth(), 32);
  c.Select();
  auto texel = [](int face, int i, int j) {
    int w = 0;
    const std::vector<uint8_t> px = marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, &w);
    EXPECT_EQ(w, 32);
    return std::vector<int>{px[(size_t(i) * 32 + j) * 4], px[(size_t(i) * 32 + j) * 4 + 1],
                            px[(size_t(i) * 32 + j) * 4 + 2]};
  };
  // Near the centre of +X: (1, 0, 0); of -Y: (0, -1, 0).
  std::vector<int> px = texel(0, 16, 16);
  EXPECT_NEAR(px[0], 255, 2);
  EXPECT_NEAR(px[1], 127, 5);
  EXPECT_NEAR(px[2], 127, 5);
  px = texel(3, 16, 16);
  EXPECT_NEAR(px[0], 127, 5);
  EXPECT_NEAR(px[1], 0, 2);
  EXPECT_NEAR(px[2], 127, 5);
  // A corner of +Z: s and t of -15.5 give (-15.5, 15.5, 16) normalised.
  px = texel(4, 0, 0);
  const double n = std::sqrt(15.5 * 15.5 * 2 + 16 * 16);
  EXPECT_NEAR(px[0], int((-15.5 / n * 0.5 + 0.5) * 255), 1);
  EXPECT_NEAR(px[1], int((15.5 / n * 0.5 + 0.5) * 255), 1);
  EXPECT_NEAR(px[2], int((16 / n * 0.5 + 0.5) * 255), 1);
}

}  // namespace
