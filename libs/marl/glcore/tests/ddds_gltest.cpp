// DDS files uploaded to a real context and read back: every level of every
// fixture equals the texels the second decoder gave (bottom row first), in
// the internal format the file asks for.
//
// Compressed levels are read back twice: as blocks (exactly the flipped
// blocks the reader made, which decode to the second decoder's texels), and
// as pixels decoded by the driver. S3TC leaves the rounding of the colours
// between the two end points to the implementation (Mesa's sampler comes
// out one below the exact third now and then), so those pixels may differ
// by one step; everything else must be equal.
#include <marl/ddds.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/ddsfixtures.h"
#include "support/glwindow.h"

namespace {

class DDDSGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    marlGetDGlobal();
  }
};

std::string Fixture(const std::string& name) {
  return std::string(VT_TEST_DATA) + "/dds/" + name;
}

ddsfix::Bytes FlipRows(const ddsfix::Bytes& rgba, int w, int h) {
  ddsfix::Bytes out(rgba.size());
  for (int y = 0; y < h; y++)
    std::copy(rgba.begin() + long(y) * w * 4, rgba.begin() + long(y + 1) * w * 4,
              out.begin() + long(h - 1 - y) * w * 4);
  return out;
}

GLint LevelParam(int level, GLenum pname) {
  GLint v = 0;
  DGL::Get().GetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
  return v;
}

TEST_F(DDDSGL, UploadedLevelsReadBackAsTheSecondDecoderSawThem) {
  for (int linear = 1; linear >= 0; linear--) {
    marlGetDGlobal()->linearColors = linear;
    for (const ddsfix::Fixture& f : ddsfix::Fixtures()) {
      SCOPED_TRACE(std::string(f.name) + (linear ? " linear" : " sRGB"));
      ddsfix::Texels want;
      ASSERT_TRUE(ddsfix::ReadTexels(Fixture(f.name) + ".texels", &want));
      DDDS d;
      ASSERT_TRUE(d.Load(Fixture(f.name).c_str()));
      ReportCapture cap;
      std::unique_ptr<DTexture> t(d.CreateTexture());
      EXPECT_EQ(cap.Total(), 0) << cap.All();
      EXPECT_EQ(t->GetRefCount(), 1);
      EXPECT_EQ(t->GetWidth(), f.w);
      t->Select();
      GLint maxLevel = 0;
      DGL::Get().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
      EXPECT_EQ(maxLevel, int(want.levels.size()) - 1);
      const GLint format = LevelParam(0, GL_TEXTURE_INTERNAL_FORMAT);
      if (d.GetPixelKind() == DDDS::PIXELS_BLOCKS) {
        EXPECT_EQ(format, GLint(d.GetInternalFormat()));
        EXPECT_EQ(LevelParam(0, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE);
      } else {
        EXPECT_EQ(format, linear ? GL_RGBA : GL_SRGB8_ALPHA8_EXT);
      }
      if (!linear) continue;  // sRGB texels read back converted
      for (size_t l = 0; l < want.levels.size(); l++) {
        SCOPED_TRACE(l);
        int w = 0, h = 0;
        const std::vector<uint8_t> got = marltest::ReadTexels(GL_TEXTURE_2D, int(l), &w, &h);
        ASSERT_EQ(w, want.levels[l].w);
        ASSERT_EQ(h, want.levels[l].h);
        const ddsfix::Bytes texels = FlipRows(want.levels[l].rgba, w, h);
        if (d.GetPixelKind() != DDDS::PIXELS_BLOCKS) {
          EXPECT_EQ(got, texels);
          continue;
        }
        int off = 0;
        for (size_t i = 0; i < got.size(); i++) {
          EXPECT_LE(std::abs(int(got[i]) - int(texels[i])), 1) << "byte " << i;
          off += got[i] != texels[i];
        }
        EXPECT_LT(off, int(got.size()) / 4);
        // The blocks as stored.
        std::vector<uint8_t> blocks(size_t(d.GetLevelSize(int(l))));
        DGL::Get().GetCompressedTexImage(GL_TEXTURE_2D, int(l), blocks.data());
        EXPECT_EQ(0, std::memcmp(blocks.data(), d.GetLevelData(int(l)), blocks.size()));
        std::vector<uint8_t> decoded(size_t(w) * h * 4);
        ASSERT_TRUE(d.DecodeLevel(int(l), decoded.data()));
        EXPECT_EQ(decoded, texels);
      }
    }
  }
}

TEST_F(DDDSGL, AFileWithoutLevelCountIsOneLevel) {
  ddsfix::Bytes b = ddsfix::MakeDXT(5, 8, 8, 1, 9);
  ddsfix::Put32(b, 28, 0);
  const std::string path = std::string(::testing::TempDir()) + "/nocount.dds";
  ASSERT_TRUE(ddsfix::WriteFile(path, b));
  DDDS d;
  ASSERT_TRUE(d.Load(path.c_str()));
  ReportCapture cap;
  std::unique_ptr<DTexture> t(d.CreateTexture());
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  t->Select();
  // Complete with one level: it samples.
  EXPECT_EQ(LevelParam(0, GL_TEXTURE_WIDTH), 8);
  GLint maxLevel = -1;
  DGL::Get().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  EXPECT_EQ(maxLevel, 0);
}

}  // namespace
