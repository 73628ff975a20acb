// The display aids' textures on a real context: what is uploaded reads back
// as the pictures, and the edge blend paints its strips at the ramp's alpha.
#include <marl/dbitmaptexture.h>
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <marl/dgl.h>
#include <marl/dmasker.h>
#include <support/glwindow.h>
#include <tessel/qbitmap.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {
class DisplayGL : public marltest::GLTest {
 protected:
  std::unique_ptr<QInfo> Tree(const std::string& text) {
    auto info = std::make_unique<QInfo>(dir.file("display.ini").c_str(), QInfo::QUIET);
    info->ReadText(text.data(), text.size());
    return info;
  }
  testkit::TempDir dir;
};
}  // namespace

TEST_F(DisplayGL, WarpTextureHoldsTheWarpPicture) {
  auto info = Tree("d\n{\nenable=1\ntexture_size=256\ncontrol_point_11=0.3 0.25\n}\n");
  DDistorter d;
  d.LoadSettings(info.get(), "d");
  d.Generate();
  ASSERT_NE(d.GetTexture(), nullptr);
  std::unique_ptr<QBitMap> want(d.MakeWarp());
  int w = 0, h = 0;
  std::vector<uint8_t> got = marltest::ReadTexture(d.GetTexture()->GetTextureID(), 0, &w, &h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  EXPECT_EQ(std::memcmp(got.data(), want->GetBuffer(), got.size()), 0);
  d.Generate();  // a second generation reloads the same texture
  EXPECT_EQ(d.GetGenerations(), 2);
}

TEST_F(DisplayGL, EdgeBlendPaintsBothStripsAtTheRampsAlpha) {
  auto info = Tree("e\n{\nenable=1\nsides=3\nwidth=32\np=1\ngamma=1\n}\n");
  DEdgeBlend eb;
  eb.LoadSettings(info.get(), "e");
  ASSERT_NE(eb.GetTexture(0), nullptr);
  ASSERT_NE(eb.GetTexture(1), nullptr);
  EXPECT_EQ(eb.GetTexture(2), nullptr);
  // One holder, the edge blend: its release deletes them.
  EXPECT_EQ(eb.GetTexture(0)->GetRefCount(), 1);
  EXPECT_EQ(eb.GetTexture(1)->GetRefCount(), 1);
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kSize, kSize);
  gl.ClearColor(1, 1, 1, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  eb.Paint();
  gl.Finish();
  uint8_t px[4];
  marltest::ReadPixel(0, 64, px);
  EXPECT_LT(px[0], 12);  // darkest at the left edge
  marltest::ReadPixel(16, 64, px);
  EXPECT_NEAR(px[0], 128, 12);  // half way through the strip
  marltest::ReadPixel(64, 64, px);
  EXPECT_EQ(px[0], 255);  // untouched between the strips
  marltest::ReadPixel(kSize - 1, 64, px);
  EXPECT_LT(px[0], 12);  // and darkest at the right edge
  marltest::ReadPixel(kSize - 17, 64, px);
  EXPECT_NEAR(px[0], 128, 12);
}

TEST_F(DisplayGL, MaskTextureFollowsTheMaskAndItsBlur) {
  auto info = Tree("m\n{\nenable=1\ntexture_size=64\nblur=1\n}\n");
  DMasker m;
  m.LoadSettings(info.get(), "m");
  m.GetMask()->GetAddress(10, 10)[3] = 200;
  m.Upload();
  ASSERT_NE(m.GetTexture(), nullptr);
  int w = 0, h = 0;
  std::vector<uint8_t> got = marltest::ReadTexture(m.GetTexture()->GetTextureID(), 0, &w, &h);
  ASSERT_EQ(w, 64);
  std::unique_ptr<QBitMap> want(m.MakeUploadBitMap());
  EXPECT_EQ(std::memcmp(got.data(), want->GetBuffer(), got.size()), 0);
  EXPECT_EQ(got[(10 * 64 + 11) * 4 + 3], want->GetAddress(11, 10)[3]);
}

TEST_F(DisplayGL, SidesTwoBuildsAndPaintsTheRightStripOnly) {
  auto info = Tree("e\n{\nenable=1\nsides=2\nwidth=32\np=1\ngamma=1\n}\n");
  DEdgeBlend eb;
  eb.LoadSettings(info.get(), "e");
  EXPECT_EQ(eb.GetTexture(0), nullptr);
  ASSERT_NE(eb.GetTexture(1), nullptr);
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kSize, kSize);
  gl.ClearColor(1, 1, 1, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  eb.Paint();
  gl.Finish();
  uint8_t px[4];
  marltest::ReadPixel(0, 64, px);
  EXPECT_EQ(px[0], 255);  // no left strip
  marltest::ReadPixel(kSize - 1, 64, px);
  EXPECT_LT(px[0], 12);
}
