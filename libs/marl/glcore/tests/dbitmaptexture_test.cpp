// A bitmap texture without a display: the graphics stubs give every texture
// the name 0, and the texture is still made (and referenced) once however
// many bitmaps it takes, so that its last holder frees it.
#include <marl/dbitmaptexture.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <tessel/qbitmap.h>

#include <gtest/gtest.h>

TEST(DBitMapTexture, ABitmapEachFrameCreatesTheTextureOnce) {
  DGLRecorder rec{&DGL::Stubs()};
  QBitMap frame(32, 20, 10);
  DBitMapTexture* t = new DBitMapTexture();
  t->EnableMipmap(false);
  for (int i = 0; i < 5; i++) t->FromBitMap(&frame);
  EXPECT_EQ(t->GetTextureID(), 0u);
  EXPECT_EQ(rec.Count("glGenTextures"), 1) << rec.Dump();
  EXPECT_EQ(rec.Count("glTexImage2D"), 1 + 5);  // the creation's empty level, then each bitmap
  EXPECT_EQ(t->GetRefCount(), 1);
  EXPECT_TRUE(t->Detach());
  delete t;
  DGlobalCleanup();
}
