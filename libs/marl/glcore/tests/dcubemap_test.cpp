// Cube maps without a display: the driver's stubs hand out no texture name,
// and the cube map still holds exactly its creator's reference.
#include <marl/dcubemap.h>
#include <marl/dglobal.h>
#include <tessel/qbitmap.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <string>

TEST(DCubeMap, WithoutATextureNameLoadingFacesAddsNoReferences) {
  testkit::TempDir dir;
  const std::string base = dir.file("sky");
  QBitMap bm(32, 4, 4);
  for (int f = 0; f < DCubeMap::FACES; f++)
    ASSERT_TRUE(bm.Write((base + "_" + DCubeMap::GetPostFix(f) + ".tga").c_str(), QBitMap::FORMAT_TGA32));
  ReportCapture cap;
  DCubeMap* c = new DCubeMap();
  EXPECT_EQ(c->GetTextureID(), 0u);
  EXPECT_EQ(c->GetRefCount(), 1);
  EXPECT_TRUE(c->Load(base.c_str())) << cap.All();
  c->CreateNormalizationMap();
  EXPECT_EQ(c->GetRefCount(), 1);
  // The creator lets go: the cube map goes.
  EXPECT_TRUE(c->Detach());
  delete c;
  DGlobalCleanup();
}
