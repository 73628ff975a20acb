// The DDS reader without a display: level sizes, block flips, the refusals,
// and the texels of the committed fixtures against those a second decoder
// gave for them (every level, flipped so the bottom row comes first).
#include <marl/ddds.h>
#include <marl/dglobal.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ddsfixtures.h"

namespace {

class DDDSTest : public ::testing::Test {
 protected:
  void SetUp() override { marlGetDGlobal(); }
  void TearDown() override { DGlobalCleanup(); }

  // Loads bytes through a memory file.
  bool Load(DDDS& d, ddsfix::Bytes b, const char* name = "mem.dds") {
    QFile f(name, b.data(), int(b.size()));
    return d.Load(&f, name);
  }
};

std::string Fixture(const std::string& name) {
  return std::string(VT_TEST_DATA) + "/dds/" + name;
}

// The other decoder's rows run top to bottom; ours bottom to top.
ddsfix::Bytes FlipRows(const ddsfix::Bytes& rgba, int w, int h) {
  ddsfix::Bytes out(rgba.size());
  for (int y = 0; y < h; y++)
    std::copy(rgba.begin() + long(y) * w * 4, rgba.begin() + long(y + 1) * w * 4,
              out.begin() + long(h - 1 - y) * w * 4);
  return out;
}

TEST_F(DDDSTest, FixturesDecodeToTheSecondDecodersTexels) {
  for (const ddsfix::Fixture& f : ddsfix::Fixtures()) {
    SCOPED_TRACE(f.name);
    ddsfix::Texels want;
    ASSERT_TRUE(ddsfix::ReadTexels(Fixture(f.name) + ".texels", &want));
    // The committed file is what the builder makes.
    EXPECT_EQ(ddsfix::ReadFile(Fixture(f.name)), ddsfix::MakeFixture(f));
    DDDS d;
    ReportCapture cap;
    ASSERT_TRUE(d.Load(Fixture(f.name).c_str())) << cap.All();
    EXPECT_EQ(cap.Warnings().size() + cap.Errors().size(), 0u) << cap.All();
    EXPECT_EQ(d.GetWidth(), f.w);
    EXPECT_EQ(d.GetHeight(), f.h);
    ASSERT_EQ(d.GetLevelCount(), int(want.levels.size()));
    for (int l = 0; l < d.GetLevelCount(); l++) {
      SCOPED_TRACE(l);
      const ddsfix::Texels::Level& lv = want.levels[size_t(l)];
      int w, h;
      DDDS::LevelSize(f.w, f.h, l, &w, &h);
      ASSERT_EQ(w, lv.w);
      ASSERT_EQ(h, lv.h);
      ddsfix::Bytes got(size_t(w) * h * 4);
      ASSERT_TRUE(d.DecodeLevel(l, got.data()));
      EXPECT_EQ(got, FlipRows(lv.rgba, w, h));
    }
  }
}

TEST_F(DDDSTest, HeightsNotAMultipleOfFourAreDecodedWhileRead) {
  DDDS d;
  ASSERT_TRUE(d.Load(Fixture("dxt1_8x6.dds").c_str()));
  EXPECT_EQ(d.GetPixelKind(), DDDS::PIXELS_RGBA);
  EXPECT_EQ(d.GetLevelSize(0), 8 * 6 * 4);
  EXPECT_EQ(d.GetDXT(), 1);
  // Powers of two stay compressed, down to the 2 x 1 and 1 x 1 levels.
  DDDS p;
  ASSERT_TRUE(p.Load(Fixture("dxt1_16x8.dds").c_str()));
  EXPECT_EQ(p.GetPixelKind(), DDDS::PIXELS_BLOCKS);
  EXPECT_EQ(p.GetBlockSize(), 8);
}

TEST_F(DDDSTest, LevelSizesOfCompressedFiles) {
  DDDS d;
  ASSERT_TRUE(Load(d, ddsfix::MakeDXT(1, 256, 128, 9, 1)));
  const int want[] = {16384, 4096, 1024, 256, 64, 16, 8, 8, 8};
  ASSERT_EQ(d.GetLevelCount(), 9);
  for (int l = 0; l < 9; l++) EXPECT_EQ(d.GetLevelSize(l), want[l]) << l;
  DDDS e;
  ASSERT_TRUE(Load(e, ddsfix::MakeDXT(5, 8, 8, 4, 1)));
  EXPECT_EQ(e.GetLevelSize(0), 64);
  EXPECT_EQ(e.GetLevelSize(3), 16);
}

TEST_F(DDDSTest, BlockFlips) {
  // DXT5: alpha end points stay, the four 12-bit index rows reverse.
  const uint64_t rows[4] = {0x123, 0x456, 0x789, 0xABC};
  uint8_t blk[16] = {200, 100};
  uint64_t bits = rows[0] | rows[1] << 12 | rows[2] << 24 | rows[3] << 36;
  for (int i = 0; i < 6; i++) blk[2 + i] = uint8_t(bits >> (8 * i));
  for (int i = 8; i < 16; i++) blk[i] = uint8_t(i);
  DDDS::FlipBlock(blk, 5, 4);
  EXPECT_EQ(blk[0], 200);
  EXPECT_EQ(blk[1], 100);
  uint64_t out = 0;
  for (int i = 0; i < 6; i++) out |= uint64_t(blk[2 + i]) << (8 * i);
  EXPECT_EQ(out, rows[3] | rows[2] << 12 | rows[1] << 24 | rows[0] << 36);
  // Colour part: colours stay, index rows reverse.
  const uint8_t colour[8] = {8, 9, 10, 11, 15, 14, 13, 12};
  for (int i = 0; i < 8; i++) EXPECT_EQ(blk[8 + i], colour[i]) << i;
  // DXT3 alpha rows (two bytes each) reverse.
  uint8_t b3[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  DDDS::FlipBlock(b3, 3, 4);
  const uint8_t alpha3[8] = {7, 8, 5, 6, 3, 4, 1, 2};
  for (int i = 0; i < 8; i++) EXPECT_EQ(b3[i], alpha3[i]) << i;
  // A block of a two-row level: only its two rows swap, the padding stays.
  uint8_t b1[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  DDDS::FlipBlock(b1, 1, 2);
  const uint8_t two[8] = {0, 0, 0, 0, 2, 1, 3, 4};
  for (int i = 0; i < 8; i++) EXPECT_EQ(b1[i], two[i]) << i;
  uint8_t b5[16] = {0, 0, 0x23, 0x61, 0x45, 0, 0, 0};  // rows 0x123, 0x456
  DDDS::FlipBlock(b5, 5, 2);
  EXPECT_EQ(b5[2] | b5[3] << 8 | b5[4] << 16, 0x123456);
}

TEST_F(DDDSTest, CompressedFormatsFollowTheColourSpace) {
  struct Case {
    int dxt;
    int linear;
    GLenum format;
  };
  const Case cases[] = {
      {1, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},       {3, 1, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
      {5, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},       {1, 0, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT},
      {3, 0, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT}, {5, 0, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
  };
  for (const Case& c : cases) {
    marlGetDGlobal()->linearColors = c.linear;
    DDDS d;
    ASSERT_TRUE(Load(d, ddsfix::MakeDXT(c.dxt, 4, 4, 1, 2)));
    EXPECT_EQ(d.GetInternalFormat(), unsigned(c.format)) << c.dxt << " " << c.linear;
    EXPECT_EQ(d.GetBlockSize(), c.dxt == 1 ? 8 : 16);
  }
}

TEST_F(DDDSTest, Refusals) {
  ReportCapture cap;
  DDDS d;
  // Not a DDS file: refused without a message.
  EXPECT_FALSE(Load(d, ddsfix::Bytes{'D', 'D', 'S', 'X', 0, 0}));
  EXPECT_FALSE(Load(d, ddsfix::Bytes{}));
  EXPECT_EQ(cap.Total(), 0);
  ddsfix::Bytes ati2 = ddsfix::MakeDXT(5, 4, 4, 1, 3);
  ati2[84] = 'A', ati2[85] = 'T', ati2[86] = 'I', ati2[87] = '2';
  EXPECT_FALSE(Load(d, ati2, "x.dds"));
  EXPECT_TRUE(cap.Warned("DDDS:Load(x.dds); unknown compressed format (ATI2)")) << cap.All();
  ddsfix::Bytes rgb24 = ddsfix::Header(2, 2, 1, nullptr, 24);
  rgb24.resize(rgb24.size() + 12);
  EXPECT_FALSE(Load(d, rgb24, "x.dds"));
  EXPECT_TRUE(cap.Warned("DDDS:Load(x.dds); unknown DDS format (rgb bitcount not 32, not DXT5)"));
  ddsfix::Bytes cut = ddsfix::MakeDXT(5, 8, 8, 4, 3);
  cut.resize(cut.size() - 20);
  EXPECT_FALSE(Load(d, cut, "x.dds"));
  EXPECT_TRUE(cap.Warned("DDDS:Load(x.dds); file too short for mipmap level 2")) << cap.All();
  EXPECT_EQ(d.GetLevelSize(1), 16);  // the levels read so far stay
  ddsfix::Bytes header = ddsfix::MakeDXT(1, 4, 4, 1, 3);
  header.resize(100);
  EXPECT_FALSE(Load(d, header, "x.dds"));
  EXPECT_TRUE(cap.Warned("DDDS:Load(x.dds); file too short for its header"));
  ddsfix::Bytes huge = ddsfix::MakeDXT(1, 4, 4, 1, 3);
  ddsfix::Put32(huge, 16, 0x40000000);
  EXPECT_FALSE(Load(d, huge, "x.dds"));
  ddsfix::Bytes empty = ddsfix::MakeDXT(1, 4, 4, 1, 3);
  ddsfix::Put32(empty, 12, 0);
  EXPECT_FALSE(Load(d, empty, "x.dds"));
  EXPECT_TRUE(cap.Warned("DDDS:Load(x.dds); unusable size 4x0"));
  EXPECT_FALSE(d.Load(testkit::TempDir().file("none.dds").c_str()));
}

TEST_F(DDDSTest, LevelCountsBeyondTheTableOrTheSizeAreCut) {
  // A header asking for 40 levels of a 4 x 4 picture: three exist.
  ddsfix::Bytes many = ddsfix::MakeDXT(1, 4, 4, 3, 4);
  ddsfix::Put32(many, 28, 40);
  DDDS d;
  ASSERT_TRUE(Load(d, many));
  EXPECT_EQ(d.GetLevelCount(), 3);
  // The tallest picture accepted, 1 x 32768, fills the table's 16 levels.
  ddsfix::Bytes tall = ddsfix::MakeBGRA(1, 32768, 1, 4);
  ddsfix::Put32(tall, 28, 40);
  tall.resize(tall.size() + 32768 * 4);
  DDDS t;
  ASSERT_TRUE(Load(t, tall));
  EXPECT_EQ(t.GetLevelCount(), 16);
  EXPECT_EQ(t.GetLevelSize(15), 4);
  // No count at all: one level.
  ddsfix::Bytes none = ddsfix::MakeBGRA(3, 2, 1, 4);
  ddsfix::Put32(none, 28, 0);
  DDDS n;
  ASSERT_TRUE(Load(n, none));
  EXPECT_EQ(n.GetLevelCount(), 1);
}

TEST_F(DDDSTest, UncompressedLevelsAreFlippedAndSwapped) {
  // 2 x 2 with one pixel value per position, blue-green-red-alpha.
  ddsfix::Bytes b = ddsfix::Header(2, 2, 1, nullptr, 32);
  const uint8_t px[16] = {1, 2, 3, 4, 5, 6, 7, 8, /* bottom row: */ 9, 10, 11, 12, 13, 14, 15, 16};
  b.insert(b.end(), px, px + 16);
  DDDS d;
  ASSERT_TRUE(Load(d, b));
  EXPECT_EQ(d.GetPixelKind(), DDDS::PIXELS_RGBA);
  const uint8_t* got = d.GetLevelData(0);
  const uint8_t want[16] = {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8};
  for (int i = 0; i < 16; i++) EXPECT_EQ(got[i], want[i]) << i;
}

}  // namespace
