// Material values without a display: defaults and DMaterialCleanName.
#include <marl/dglobal.h>
#include <marl/dmaterial.h>

#include <gtest/gtest.h>

#include <string>

// Checks the values of a new DMaterial and the keys DMaterialCleanName makes, without a GL window;
// the material sits in an inner scope so that it is gone before DGlobalCleanup.
TEST(DMaterial, CreationValues) {
  {
    DMaterial m;
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.flatColor.GetRGBA(), QColor::Pack(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(m.ambient[3], 0.2f);
    EXPECT_FLOAT_EQ(m.diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(m.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(m.specular[3], 1.0f);
    EXPECT_FLOAT_EQ(m.emission[0], 0.0f);
    EXPECT_FLOAT_EQ(m.uv[DMaterial::UV_U_TILING], 1.0f);
    EXPECT_FLOAT_EQ(m.uv[DMaterial::UV_V_OFFSET], 0.0f);
    EXPECT_EQ(m.GetLayerCount(), 1);
    EXPECT_EQ(m.GetTextureCount(), 0);
    EXPECT_EQ(m.GetSubMaterialCount(), 0);
    EXPECT_EQ(m.shader, nullptr);
    EXPECT_FALSE(m.IsUsed());
    m.SetTransparent();
    EXPECT_TRUE(m.IsTransparent());
    m.ClearTransparent();
    EXPECT_FALSE(m.IsTransparent());
    // 12 is cut to the limit of 10. The count then returns to 0, as no texture was put in those
    // slots.
    m.SetTextureCount(12);
    EXPECT_EQ(m.GetTextureCount(), 10);
    m.SetTextureCount(0);
  }
  DGlobalCleanup();
}

TEST(DMaterial, CleanNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Road", "road"},
      {"Road Side_01", "road_side_01"},
      {"road.tga", "road"},
      {"a-b+c#d", "abcd"},
      {"Caf\xe9 1", "caf_1"},
      {".hidden", ""},
      {"", ""},
      {"x\ny{z}", "xyz"},
  };
  // Letters become lower case, spaces underscores, other signs vanish and the first dot ends the
  // name, so ".hidden" gives an empty string.
  for (const Case& c : cases) EXPECT_STREQ(DMaterialCleanName(c.in), c.out) << c.in;
  EXPECT_STREQ(DMaterialCleanName(nullptr), "");
  // One shared buffer: the next call overwrites it.
  const char* first = DMaterialCleanName("first");
  DMaterialCleanName("second");
  EXPECT_STREQ(first, "second");
}
