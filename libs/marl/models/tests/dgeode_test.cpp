// Models: bounds, level tables, geometry over levels, clones, images.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <fstream>

using testgeo::Fill;
using testgeo::Vec;

// With no vertices found, the inverted start box (min 99999, max -99999) comes back as it is, and
// center stays at zero. A caller can therefore tell "no geometry" by min being greater than max.
TEST(DGeode, BoundingBoxIgnoresEmptyGeobsAndKeepsTheEmptyBoxWithoutVertices) {
  DGeode empty("e");
  DBox b;
  empty.GetBoundingBox(&b);
  EXPECT_EQ(b.min, DVector3(99999, 99999, 99999));
  EXPECT_EQ(b.max, DVector3(-99999, -99999, -99999));
  EXPECT_EQ(empty.center, DVector3(0, 0, 0));

  DGeode m("m");
  Fill(m.AddGeob(), {10, 10, 10, 12, 14, 16}, {0, 1, 0});
  m.AddGeob();  // no vertices: must not pull the origin in
  // The x of 200000 lies past the 99999 of the empty box, so this geob's lone vertex has to raise
  // max without disturbing the min of 10.
  Fill(m.AddGeob(), {200000, 11, 11}, {0, 0, 0});
  m.GetBoundingBox(&b);
  EXPECT_EQ(b.min, DVector3(10, 10, 10));
  EXPECT_EQ(b.max, DVector3(200000, 14, 16));
  // center is the middle of the merged box: (10 + 200000) / 2 = 100005, (10 + 14) / 2 = 12 and (10
  // + 16) / 2 = 13.
  EXPECT_EQ(m.center, DVector3(100005, 12, 13));
}

TEST(DGeode, TranslateStopsAtAnEmptyLevelWhileScaleReachesEverySetLevel) {
  DGeode* top = new DGeode("top");
  DGeode* lods[5];
  // Level 0 is the model itself, so walking the table changes top's own geob once, and deleting
  // top must not free level 0 again.
  top->SetLOD(0, top);
  Fill(top->AddGeob(), {1, 1, 1}, {0});
  for (int l = 1; l < 5; l++) {
    lods[l] = new DGeode("lod");
    Fill(lods[l]->AddGeob(), {1, 1, 1}, {0});
    // Level 3 stays out of the table, which makes the gap and leaves lods[3] for the test to
    // delete.
    if (l != 3) top->SetLOD(l, lods[l]);
  }
  top->TranslateVertices(1, 0, 0);
  EXPECT_EQ(top->geob[0]->vertex[0], 2);
  EXPECT_EQ(lods[1]->geob[0]->vertex[0], 2);
  EXPECT_EQ(lods[2]->geob[0]->vertex[0], 2);
  // The walk ended at empty level 3, so x is still 1 here, while scaling below passes the gap and
  // turns y from 1 into 3.
  EXPECT_EQ(lods[4]->geob[0]->vertex[0], 1);
  top->ScaleVertices(1, 3, 1);
  EXPECT_EQ(lods[4]->geob[0]->vertex[1], 3);
  EXPECT_EQ(lods[1]->geob[0]->vertex[1], 3);
  delete top;  // owns levels 1, 2 and 4
  delete lods[3];
}

TEST(DGeode, LevelsNotOwnedSurviveTheTopModel) {
  DGeode* low = new DGeode("low");
  {
    DGeode top("top");
    // The flag must be set before top goes out of scope, because the destructor is what would free
    // level 1.
    top.flags |= DGeode::FLAG_LODS_NOT_OWNED;
    top.SetLOD(1, low);
  }
  EXPECT_STREQ(low->GetName(), "low");
  delete low;
}

TEST(DGeode, GeobFlagsReachEveryLevelUpToTheFirstGap) {
  DGeode top("top");
  DGeode* l1 = new DGeode("l1");
  l1->AddGeob();
  top.AddGeob();
  top.SetLOD(1, l1);
  // FLAG_VBO is passed too but does not arrive: the exact comparisons below find FLAG_MARK1 alone
  // on both levels.
  top.SetGeobFlags(DGeob::FLAG_MARK1 | DGeob::FLAG_VBO);
  EXPECT_EQ(top.geob[0]->flags, DGeob::FLAG_MARK1);
  EXPECT_EQ(l1->geob[0]->flags, DGeob::FLAG_MARK1);
  top.ClearGeobFlags(DGeob::FLAG_MARK1);
  EXPECT_EQ(l1->geob[0]->flags, 0);
  top.SetBurstColors(true);
  EXPECT_EQ(top.flags & DGeode::FLAG_BURST_COLORS, DGeode::FLAG_BURST_COLORS);
}

TEST(DGeode, CloneCopiesArraysSoEachModelFreesItsOwn) {
  DGeode* src = new DGeode("car.dof");
  Fill(src->AddGeob(), {1, 2, 3, 4, 5, 6}, {0, 1, 0});
  src->lodStart = 5;
  src->lodEnd = 50;
  DGeode* low = new DGeode("low");
  // A level entry that points at the source itself has to point at the clone in the copy; other
  // levels keep their pointer.
  src->SetLOD(0, src);
  src->SetLOD(1, low);
  DGeode* c = src->Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetName(), "car.dof");
  EXPECT_EQ(c->geobs, 1);
  EXPECT_NE(c->geob[0]->vertex, src->geob[0]->vertex);
  EXPECT_EQ(c->geob[0]->geode, c);
  EXPECT_EQ(c->GetLOD(0), c);
  EXPECT_EQ(c->GetLOD(1), low);
  EXPECT_EQ(c->lodStart, 5);
  EXPECT_EQ(c->lodEnd, 50);
  // This also frees low, which the clone still lists as level 1. The clone must not own it, or
  // deleting c would free it twice.
  delete src;  // frees its arrays and its level
  EXPECT_EQ(Vec(c->geob[0]->vertex, 6), std::vector<float>({1, 2, 3, 4, 5, 6}));
  delete c;
}

TEST(DGeode, AddGeobRefusesThe201st) {
  DGeode m("big");
  for (int i = 0; i < DGeode::MAX_GEOBS; i++) ASSERT_NE(m.AddGeob(), nullptr);
  // Capturing starts after the 200 accepted geobs, so the single report counted belongs to the
  // refused call.
  ReportCapture rc;
  EXPECT_EQ(m.AddGeob(), nullptr);
  EXPECT_EQ(rc.Total(), 1);
  EXPECT_EQ(m.geobs, DGeode::MAX_GEOBS);
}

TEST(DGeode, FindImageLooksInTheMapFolderThenImages) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("maps");
  std::filesystem::create_directories("images");
  std::ofstream("maps/a.tga") << "x";
  std::ofstream("images/a.tga") << "x";
  std::ofstream("images/b.tga") << "x";
  DGeode m("m");
  qstring out;
  // No map path is set yet, so maps/a.tga is passed over although it exists.
  m.FindImage("a.tga", out);
  EXPECT_STREQ(out.cstr(), "images/a.tga");
  m.SetMapPath("maps");
  m.FindImage("a.tga", out);
  EXPECT_STREQ(out.cstr(), "maps/a.tga");
  m.FindImage("b.tga", out);
  EXPECT_STREQ(out.cstr(), "images/b.tga");
  // With no match in either folder the bare name comes back, so out is filled in this case too.
  m.FindImage("c.tga", out);
  EXPECT_STREQ(out.cstr(), "c.tga");
  m.SetMapPath(nullptr);
  EXPECT_TRUE(m.mapPath.IsEmpty());
}

TEST(DGeode, EnsureTangentsAndNormalsGoOverEveryGeob) {
  DGeode m("m");
  for (int i = 0; i < 2; i++) {
    DGeob* g = m.AddGeob();
    // A triangle with area, together with distinct texture coordinates, gives tangents something
    // to be computed from.
    Fill(g, {0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2});
    g->tvertex = testgeo::Floats({0, 0, 0, 1, 1, 0});
  }
  m.EnsureTangents();
  EXPECT_TRUE(m.geob[0]->HasTangents());
  EXPECT_TRUE(m.geob[1]->HasTangents());
  // Deleting leaves the normal pointer null, which is how EnsureNormals can tell that it has to
  // build them again.
  m.DeleteNormals();
  EXPECT_EQ(m.geob[1]->normal, nullptr);
  m.EnsureNormals();
  EXPECT_NE(m.geob[1]->normal, nullptr);
}
