// Overlay polygons and meshes: definitions, sizes, texture rectangles.
#include <marl/dmesh.h>
#include <marl/dpoly.h>
#include <marl/dtexture.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

// Pins down how corner positions, sizes and texture coordinates are derived from a few inputs. A
// polygon needs Define before its vertices can be filled; the tests then read the vertex array
// directly. DMesh builds such polygons itself and hands them out by index, up to a fixed capacity.
// Bad use is checked through both the reports and the state left behind.
TEST(DPoly, DefineReplacesTheVerticesAndSizesFollowTheCorners) {
  DPoly p;
  ASSERT_TRUE(p.Define(3));
  ASSERT_TRUE(p.Define(4));  // the three are freed, not leaked
  EXPECT_EQ(p.vertices, 4);
  p.SetVertex(0, {1, 1, 0, 0, 0, {}});
  p.SetVertex(1, {5, 1, 0, 0, 0, {}});
  p.SetVertex(2, {5, 3, 0, 0, 0, {}});
  p.SetVertex(3, {1, 3, 0, 0, 0, {}});
  p.SetVertex(9, {9, 9, 9, 0, 0, {}});  // outside: ignored
  EXPECT_EQ(p.GetSizeX(), 4);
  EXPECT_EQ(p.GetSizeY(), 2);
  // Vertex 0 is the anchor: the right side moves to 1 + 10 = 11 and the left side stays at 1.
  p.SetSizeX(10);
  EXPECT_EQ(p.vertex[1].x, 11);
  EXPECT_EQ(p.vertex[0].x, 1);
  p.SetSizeY(1);
  EXPECT_EQ(p.vertex[2].y, 2);
  p.Move(1, 1, 1);
  EXPECT_EQ(p.vertex[0].z, 1);
  DPoly empty;
  EXPECT_EQ(empty.GetSizeX(), 0);
}

TEST(DPoly, TextureRectangleCountsRowsFromTheTopAndFlips) {
  DTexture tex;
  tex.SetSize(256, 128);
  DPoly p;
  p.Define(4);
  p.SetTextureRect(&tex, 0, 0, 64, 32, 0);
  // The rectangle is 64/256 = 0.25 wide and 32/128 = 0.25 high. Since v grows upwards, the top 32
  // rows lie between 0.75 and 1, and vertex 0 gets the lower left corner.
  const float want[8] = {0, 0.75f, 0.25f, 0.75f, 0.25f, 1, 0, 1};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(p.vertex[i].u, want[i * 2]) << i;
    EXPECT_FLOAT_EQ(p.vertex[i].v, want[i * 2 + 1]) << i;
  }
  p.SetTextureRect(&tex, 0, 0, 64, 32, 0, DPoly::FLIP_V);
  EXPECT_FLOAT_EQ(p.vertex[0].v, 1);
  EXPECT_FLOAT_EQ(p.vertex[1].v, 1);
  EXPECT_FLOAT_EQ(p.vertex[2].v, 0.75f);
  EXPECT_FLOAT_EQ(p.vertex[3].v, 0.75f);
  // The first vertex wraps round the polygon.
  p.SetTextureRect(&tex, 0, 0, 64, 32, 2);
  EXPECT_FLOAT_EQ(p.vertex[2].v, 0.75f);
  // Starting at vertex 2, the corners go to vertices 2, 3, 0 and 1, so vertex 1 takes the fourth
  // corner, where u is 0.
  EXPECT_FLOAT_EQ(p.vertex[1].u, 0);
  EXPECT_EQ(p.texture, &tex);
}

TEST(DPoly, EnablingTheOldBlendBitIsReportedAndStillSet) {
  DPoly p;
  ReportCapture rc;
  p.Enable(1);
  EXPECT_TRUE(rc.Warned("DPoly:Enable: obsolete attempt to set blend mode using Enable"));
  EXPECT_EQ(p.flags, 1);
  p.Enable(DPoly::FLAG_CULL);
  p.Disable(1);
  EXPECT_EQ(p.flags, DPoly::FLAG_CULL);
  // Only Enable(1) reports; setting FLAG_CULL and clearing the old bit stay silent.
  EXPECT_EQ(rc.Total(), 1);
}

TEST(DMesh, RectanglesUseIntegerHalvesAndThePairMapsItsOwnWay) {
  DMesh m;
  EXPECT_EQ(m.capacity, 6);
  // Halves are whole numbers, 5/2 = 2 and 3/2 = 1, so the rectangle spans 8..12 by 9..11 and is 4
  // by 2, not 5 by 3.
  ASSERT_TRUE(m.AddRect(5, 3, 10, 10));
  DPoly* p = m.GetPoly(0);
  ASSERT_NE(p, nullptr);
  const float corners[8] = {8, 9, 12, 9, 12, 11, 8, 11};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p->vertex[i].x, corners[i * 2]);
    EXPECT_EQ(p->vertex[i].y, corners[i * 2 + 1]);
  }
  EXPECT_EQ(p->vertex[2].u, 1);
  EXPECT_EQ(p->vertex[3].v, 1);
  ASSERT_TRUE(m.AddRectPair(4, 4, 0, 0));
  // The pair took indexes 1 and 2; this is its second polygon.
  DPoly* q = m.GetPoly(2);
  EXPECT_EQ(q->vertex[0].y, 2);
  EXPECT_EQ(q->vertex[1].u, 0.5f);
  EXPECT_EQ(q->vertex[1].v, 0.1f);
  EXPECT_EQ(q->vertex[3].v, 0.5f);
  EXPECT_EQ(m.GetPoly(3), nullptr);
  ReportCapture rc;
  // Three polygons exist already, so three more reach the capacity of 6.
  EXPECT_TRUE(m.AddRect(1, 1, 0, 0));
  EXPECT_TRUE(m.AddRect(1, 1, 0, 0));
  EXPECT_TRUE(m.AddRect(1, 1, 0, 0));
  EXPECT_FALSE(m.AddRect(1, 1, 0, 0));  // full: refused, not written past
  EXPECT_EQ(m.polys, 6);
  EXPECT_EQ(rc.Total(), 1);
}
