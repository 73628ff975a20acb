// CPU scaling and mipmap chains: exact box averages with rounding to
// nearest, sizes, and the levels Build2DMipmaps uploads.
#include <marl/dglrecorder.h>
#include <marl/dimagescale.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Px = std::vector<uint8_t>;

TEST(DImageScale, HalvingAveragesBlocksWithRounding) {
  // 4 x 2 RGBA: two 2 x 2 blocks.
  const Px src = {0, 0, 0, 0, 1, 1, 1, 1, /**/ 10, 20, 30, 40, 11, 21, 31, 41,    // row 0
                  1, 1, 1, 1, 1, 1, 1, 1, /**/ 10, 20, 30, 40, 12, 22, 32, 255};  // row 1
  Px dst(8);
  DImageScale::Halve(src.data(), 4, 2, dst.data(), 4);
  // (0+1+1+1+2)/4 = 1, (10+11+10+12+2)/4 = 11, (40+41+40+255+2)/4 = 94.
  EXPECT_EQ(dst, (Px{1, 1, 1, 1, 11, 21, 31, 94}));
  // The same in RGB.
  const Px rgb = {0, 0, 0, 1, 1, 1, /**/ 1, 1, 1, 1, 1, 1};
  Px d3(3);
  DImageScale::Halve(rgb.data(), 2, 2, d3.data(), 3);
  EXPECT_EQ(d3, (Px{1, 1, 1}));
}

TEST(DImageScale, HalvingALineAveragesPairs) {
  const Px row = {0, 10, 20, 255, 1, 11, 21, 254};  // 2 x 1
  Px dst(4);
  // With a height of 1 there is no second row, so pairs are averaged: (0+1+1)/2 = 1 and
  // (255+254+1)/2 = 255.
  DImageScale::Halve(row.data(), 2, 1, dst.data(), 4);
  EXPECT_EQ(dst, (Px{1, 11, 21, 255}));  // (a + b + 1) / 2
  // The same eight bytes read as one column of two pixels, so the pair now lies vertically and the
  // result must not change.
  DImageScale::Halve(row.data(), 1, 2, dst.data(), 4);
  EXPECT_EQ(dst, (Px{1, 11, 21, 255}));
  Px one(4);
  // A single pixel has no neighbour in either direction and is copied.
  DImageScale::Halve(row.data(), 1, 1, one.data(), 4);
  EXPECT_EQ(one, (Px{0, 10, 20, 255}));
}

TEST(DImageScale, ScalingAveragesTheCoveredArea) {
  // Three pixels into one: their mean.
  const Px three = {0, 30, 90, 255, 30, 60, 120, 255, 60, 90, 150, 255};
  Px one(4);
  ASSERT_TRUE(DImageScale::Scale(three.data(), 3, 1, one.data(), 1, 1, 4));
  EXPECT_EQ(one, (Px{30, 60, 120, 255}));
  // Three into two: 1.5 source pixels each.
  const Px g = {0, 90, 180};
  Px two(2);
  ASSERT_TRUE(DImageScale::Scale(g.data(), 3, 1, two.data(), 2, 1, 1));
  EXPECT_EQ(two, (Px{30, 150}));  // (0 + 0.5 * 90) / 1.5, (0.5 * 90 + 180) / 1.5
  // Enlarging repeats pixels that cover whole destination pixels.
  const Px ab = {10, 200};
  Px four(4);
  ASSERT_TRUE(DImageScale::Scale(ab.data(), 2, 1, four.data(), 4, 1, 1));
  EXPECT_EQ(four, (Px{10, 10, 200, 200}));
  Px three2(3);
  // Each new pixel covers 2/3 of an old one. The middle one takes 1/3 from each side, (10 + 200) /
  // 2 = 105, and the outer ones lie within a single pixel.
  ASSERT_TRUE(DImageScale::Scale(ab.data(), 2, 1, three2.data(), 3, 1, 1));
  EXPECT_EQ(three2, (Px{10, 105, 200}));
  // The same size copies.
  Px same(12);
  ASSERT_TRUE(DImageScale::Scale(three.data(), 3, 1, same.data(), 3, 1, 4));
  EXPECT_EQ(same, three);
  // An empty source and a pixel size of 5 components are refused with false.
  EXPECT_FALSE(DImageScale::Scale(three.data(), 0, 1, same.data(), 3, 1, 4));
  EXPECT_FALSE(DImageScale::Scale(three.data(), 3, 1, same.data(), 3, 1, 5));
}

TEST(DImageScale, ScalingByTwoEqualsHalving) {
  Px src(16 * 8 * 4);
  // The values wrap at 256 and give an uneven pattern, so mixed-up rows, pixels or channels would
  // show.
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 37 + i / 5);
  Px a(8 * 4 * 4), b(8 * 4 * 4);
  DImageScale::Halve(src.data(), 16, 8, a.data(), 4);
  DImageScale::Scale(src.data(), 16, 8, b.data(), 8, 4, 4);
  // A difference of 1 is allowed because the two methods may round differently.
  for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 1) << i;
}

TEST(DImageScale, ClosestPowerOfTwo) {
  // A value halfway between two powers goes up: 3 to 4, 6 to 8 and 384 to 512. 300 is nearer to
  // 256 and goes down, and 0 gives 1, the smallest size.
  const int table[][2] = {{0, 1}, {1, 1}, {2, 2},     {3, 4},     {5, 4},
                          {6, 8}, {7, 8}, {100, 128}, {300, 256}, {384, 512}};
  for (const auto& t : table) EXPECT_EQ(DImageScale::ClosestPowerOf2(t[0]), t[1]) << t[0];
}

// The levels uploaded, their sizes, and the unpack alignment put back.
TEST(DImageScale, MipmapChainGoesDownToOnePixel) {
  // Static, so that the lambda below can read it without a capture.
  static GLint alignment = 4;
  DGLRecorder rec(&DGL::Stubs());
  // The stubs leave the output untouched, so the size limit and the old alignment have to be
  // answered here.
  rec.Forward().GetIntegerv = [](GLenum p, GLint* v) {
    if (p == GL_MAX_TEXTURE_SIZE) *v = 64;
    if (p == GL_UNPACK_ALIGNMENT) *v = alignment;
  };
  Px img(100 * 20 * 3, 128);
  ASSERT_TRUE(
      DImageScale::Build2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_RGB8, 100, 20, GL_RGB, img.data()));
  // 100 x 20 becomes 128 x 16, then 64 x 16 to fit the largest texture.
  std::vector<std::pair<int, int>> sizes;
  for (const DGLRecorder::Call& c : rec.Calls())
    if (c.fn == DGL::FN_TexImage2D) {
      EXPECT_EQ(c.arg[0], GL_TEXTURE_CUBE_MAP_POSITIVE_Y);
      // The level must equal the number of uploads seen so far, so levels run 0, 1, 2 and on
      // without a gap or a repeat.
      EXPECT_EQ(c.arg[1], double(sizes.size()));
      EXPECT_EQ(c.arg[2], GL_RGB8);
      EXPECT_EQ(c.arg[6], GL_RGB);
      sizes.push_back({int(c.arg[3]), int(c.arg[4])});
    }
  // Both sides halve at each level, and a side that has reached 1 stays there: 8 x 2, 4 x 1, 2 x
  // 1, 1 x 1.
  const std::vector<std::pair<int, int>> want = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  EXPECT_EQ(sizes, want);
  // One call sets the alignment for the upload and one puts it back. The second has to be the last
  // call of all and carry the 4 that the query answered.
  EXPECT_EQ(rec.Count("glPixelStorei", GL_UNPACK_ALIGNMENT), 2);
  EXPECT_EQ(rec.Calls().back().fn, DGL::FN_PixelStorei);
  EXPECT_EQ(rec.Calls().back().arg[1], 4);
  EXPECT_FALSE(DImageScale::Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 4, 4, GL_LUMINANCE, img.data()));
}

}  // namespace
