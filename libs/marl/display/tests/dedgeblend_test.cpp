// Edge-blend ramps and test pattern as pictures, and the settings.
#include <marl/dedgeblend.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {
// RGBA of the pixel at column x, row y from the top.
uint32_t At(const QBitMap* bm, int x, int y) {
  const uint8_t* p = bm->GetAddress(x, bm->GetHeight() - 1 - y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Trees that change are written when they go: into a folder of their own,
// each tree in a file of its own, so that no tree reads what an earlier one
// (of this run or of a repeat) left behind.
testkit::TempDir g_blendDir;
std::unique_ptr<QInfo> BlendTree(const std::string& text) {
  static int made = 0;
  const std::string name = g_blendDir.file("edgeblend" + std::to_string(++made) + ".ini");
  auto info = std::make_unique<QInfo>(name.c_str(), QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}
}  // namespace

TEST(DEdgeBlend, RampsByShapeAndGamma) {
  struct Case {
    float p, gamma;
    int index, column, alpha;
  } cases[] = {
      {1, 1, 0, 0, 255},  // linear: darkest at the outer edge
      {1, 1, 0, 128, 127},
      {1, 1, 1, 255, 255},  // the right ramp mirrors the left
      {1, 1, 1, 127, 127},
      {0, 1.8f, 0, 0, int((1 - std::pow(0.5f, 1 / 1.8f)) * 255)},  // P 0: flat
      {0, 1.8f, 0, 200, int((1 - std::pow(0.5f, 1 / 1.8f)) * 255)},
      {2, 1, 0, 64, int((1 - 0.5f * 0.25f) * 255)},
  };
  for (const Case& c : cases) {
    DEdgeBlend eb;
    eb.SetP(c.p);
    eb.SetGamma(c.gamma);
    std::unique_ptr<QBitMap> ramp(eb.MakeRamp(c.index));
    ASSERT_EQ(ramp->GetWidth(), 256);
    ASSERT_EQ(ramp->GetHeight(), 512);
    for (int row : {0, 300, 511})
      EXPECT_EQ(At(ramp.get(), c.column, row), uint32_t(c.alpha)) << c.p << " " << c.column;
  }
}

TEST(DEdgeBlend, ShapeAndGammaStayWhereRampsStayInRange) {
  DEdgeBlend eb;
  eb.SetGamma(-1);
  EXPECT_GT(eb.GetGamma(), 0);
  eb.SetP(-3);
  EXPECT_EQ(eb.GetP(), 0);
  eb.SetGamma(NAN);
  EXPECT_GT(eb.GetGamma(), 0);
  for (int j = 0; j < 256; j++) {
    const float v = eb.Ramp(j / 256.0f);
    EXPECT_TRUE(v >= 0 && v <= 1) << j;
  }
}

TEST(DEdgeBlend, TestPatternPixels) {
  auto info = BlendTree("eb\n{\nenable=1\nwidth=64\ntest_pattern_alpha=200\n}\n");
  DEdgeBlend eb;
  eb.LoadSettings(info.get(), "eb");
  std::unique_ptr<QBitMap> pat(eb.MakeTestPattern());
  EXPECT_EQ(At(pat.get(), 10, 100), 0xFF0000FFu);    // band 3 of a strip: red
  EXPECT_EQ(At(pat.get(), 1000, 100), 0xFF0000FFu);  // the right strip too
  EXPECT_EQ(At(pat.get(), 500, 100), 0x9B0000C8u);   // 255 - 100 with the test alpha
  EXPECT_EQ(At(pat.get(), 10, 10), 0u);              // even bands are clear
  EXPECT_EQ(At(pat.get(), 10, 230), 0x00FF00FFu);    // band 7 green
  EXPECT_EQ(At(pat.get(), 10, 360), 0x0000FFFFu);    // band 11 blue
  EXPECT_EQ(At(pat.get(), 10, 40), 0xFFFFFFFFu);     // other odd bands white
  EXPECT_EQ(At(pat.get(), 500, 300), 0x00A700C8u);   // 255 - 2 x 44
  EXPECT_EQ(At(pat.get(), 500, 500), 0x000017C8u);   // 1023 - 1000
  EXPECT_EQ(At(pat.get(), 500, 64), 0xBF0000C8u);    // no grid without the flag
  eb.TestPatternOn();
  pat.reset(eb.MakeTestPattern());
  EXPECT_EQ(At(pat.get(), 500, 64), 0xFFFFFFFFu);  // grid rows every 32
  EXPECT_EQ(At(pat.get(), 512, 65), 0xFFFFFFFFu);  // grid columns every 64
  EXPECT_EQ(At(pat.get(), 513, 65), 0xBE0000C8u);
}

TEST(DEdgeBlend, WideStripsStayInsideThePattern) {
  for (const char* width : {"2000", "-50", "1024"}) {
    auto info = BlendTree(std::string("e\n{\nenable=1\nwidth=") + width + "\n}\n");
    DEdgeBlend eb;
    eb.LoadSettings(info.get(), "e");
    EXPECT_GE(eb.GetWidth(), 0);
    EXPECT_LE(eb.GetWidth(), 1024);
    std::unique_ptr<QBitMap> pat(eb.MakeTestPattern());
    EXPECT_EQ(pat->GetWidth(), 1024);
  }
}

TEST(DEdgeBlend, SettingsDefaultsAndSave) {
  auto info = BlendTree("r\n{\nedge_blend\n{\nsides=2\n}\n}\n");
  DEdgeBlend eb;
  eb.LoadSettings(info.get(), "r.edge_blend");
  EXPECT_FALSE(eb.IsEnabled());
  EXPECT_FALSE(eb.IsTestPatternOn());
  EXPECT_EQ(eb.GetTestAlpha(), 128);
  EXPECT_EQ(eb.GetP(), 0);
  EXPECT_FLOAT_EQ(eb.GetGamma(), 1.8f);
  EXPECT_EQ(eb.GetWidth(), 64);
  EXPECT_EQ(eb.GetSides(), 2);
  eb.SetP(1.25f);
  eb.SetGamma(2.5f);
  eb.SaveSettings(info.get(), "r.edge_blend");
  DEdgeBlend back;
  back.LoadSettings(info.get(), "r.edge_blend");
  EXPECT_FLOAT_EQ(back.GetP(), 1.25f);
  EXPECT_FLOAT_EQ(back.GetGamma(), 2.5f);
}
