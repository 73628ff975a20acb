// The model builder: pieces of triangles become a model.
#include <marl/dbuildergeob.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodebuilder.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <memory>

TEST(DGeodeBuilder, TwoPiecesBecomeTwoGeobsOfOneBurstEach) {
  DGeodeBuilder b;
  DBuilderGeob* a = b.MakeGeob();
  DBuilderGeob* c = b.MakeGeob();
  ASSERT_TRUE(a && c);
  ASSERT_TRUE(a->AddTriangle(DVector3(0, 0, 0), DVector3(1, 0, 0), DVector3(0, 0, 1)));
  for (int i = 0; i < 2; i++)
    ASSERT_TRUE(c->AddTriangle(DVector3(5, 1, 0), DVector3(6, 2, 0), DVector3(5, 3, float(i))));
  ReportCapture rc;
  std::unique_ptr<DGeode> m(b.Build("skid", "images/skid.tga"));
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->GetName(), "skid");
  // One material whose texture is the image (here a stub: it is missing).
  ASSERT_EQ(m->materials, 1);
  ASSERT_NE(m->material[0]->GetTexture(0), nullptr);
  EXPECT_EQ(m->material[0]->GetTextureCount(), 1);
  EXPECT_EQ(m->geob[1]->materialRef, 0);
  ASSERT_EQ(m->geobs, 2);
  EXPECT_EQ(m->geob[0]->vertices, 3);
  // Burst counts are in vertex floats, three for each index: 3 indices give 9, and the second
  // piece's 6 indices give 18.
  EXPECT_EQ(m->geob[0]->burstCount[0], 9);
  EXPECT_EQ(m->geob[1]->burstCount[0], 18);
  EXPECT_EQ(m->geob[1]->indices, 6);
  EXPECT_EQ(m->geob[1]->index[5], 5);
  // Vertex 5 starts at float 15, so this is its z, which came from the loop's i = 1.
  EXPECT_EQ(m->geob[1]->vertex[15 + 2], 1);
  // The second piece's first triangle lies in the plane z = 0, so its geometric normal runs along
  // z. A y of 1 shows that the builder writes an upward normal instead of deriving one from the
  // corners.
  EXPECT_EQ(m->geob[1]->normal[4], 1);
  EXPECT_EQ(m->geob[1]->vcolor[0], 0);  // black: no colour is written
  EXPECT_EQ(m->geob[1]->box.max.y, 3);
  // The pieces stay with the builder; another model can be built.
  std::unique_ptr<DGeode> again(b.Build("skid2", nullptr));
  EXPECT_EQ(again->geob[0]->vertex[3], 1);
}

TEST(DGeodeBuilder, RefusesThe101stPieceAndVerticesPastWhat16BitIndicesName) {
  DGeodeBuilder b;
  for (int i = 0; i < DGeodeBuilder::MAX_GEOBS; i++) ASSERT_NE(b.MakeGeob(), nullptr);
  ReportCapture rc;
  EXPECT_EQ(b.MakeGeob(), nullptr);
  EXPECT_TRUE(rc.Warned("DGeodeBuilder::MakeGeob() out of geobs (max=100)"));
  DBuilderGeob* g = b.geob[0];
  int added = 0;
  while (g->AddTriangle(DVector3(0, 0, 0), DVector3(1, 0, 0), DVector3(0, 1, 0))) added++;
  // 65536 / 3 is 21845 triangles, or 65535 vertices. One slot is left, so the next triangle is
  // refused whole; a partly added one would leave no room for the single vertex below.
  EXPECT_EQ(added, 65536 / 3);
  EXPECT_TRUE(g->AddVertex(DVector3(1, 1, 1)));
  EXPECT_EQ(g->vertices, 65536);
  EXPECT_FALSE(g->AddVertex(DVector3(1, 1, 1)));
  // Every index names its own vertex: none wrapped round.
  EXPECT_EQ(g->index[65535], 65535);
  EXPECT_TRUE(rc.Warned("DBuilderGeob:AddVertex(); max (65536) vertices reached"));
}

TEST(DGeodeBuilder, DetachArraysLeavesTheFirstGeobWithoutItsArrays) {
  DGeodeBuilder b;
  b.MakeGeob()->AddTriangle(DVector3(), DVector3(1, 0, 0), DVector3(0, 1, 0));
  std::unique_ptr<DGeode> m(b.Build("m", nullptr));
  DGeob* g = m->geob[0];
  // The pointers are saved first, because DetachArrays nulls them in the geob and they could not
  // be freed afterwards.
  float* arrays[4] = {g->vertex, g->normal, g->tvertex, g->vcolor};
  DGeodeBuilder::DetachArrays(m.get());
  EXPECT_EQ(g->vertex, nullptr);
  EXPECT_EQ(g->vcolor, nullptr);
  for (float* p : arrays) qfree(p);  // the caller took them over
}
