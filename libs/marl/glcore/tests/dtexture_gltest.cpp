// Textures on a real context: uploads read back texel by texel, padding,
// mipmaps, filters, wraps and level-of-detail limits, internal formats,
// stub textures, the texture manager's sharing, and drawable grabs.
#include <marl/dbitmaptexture.h>
#include <marl/ddrawabletexture.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <marl/dtexturepool.h>
#include <tessel/qbitmap.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qpath.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/glwindow.h"

namespace {

class DTextureGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    // The override replaces the base's SetUp, so it has to be called here, and it comes first so
    // that the global is created after the base is ready.
    GLTest::SetUp();
    marlGetDGlobal();
  }
};

// A w x h picture whose every pixel is unique: (x, y, x + y, 255 - x).
std::unique_ptr<QBitMap> Pattern(int w, int h) {
  auto bm = std::make_unique<QBitMap>(32, w, h);
  uint8_t* p = bm->GetBuffer();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++, p += 4) {
      // The bytes wrap at 256. In a picture 300 wide, x = 299 stores 43 and 255 - 299 stores 212,
      // the same as x = 43. Checks have to make the same casts.
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x + y);
      p[3] = uint8_t(255 - x);
    }
  return bm;
}

// Asks about the texture bound to GL_TEXTURE_2D, so the texture must be selected first.
GLint TexParam(GLenum pname) {
  GLint v = 0;
  DGL::Get().GetTexParameteriv(GL_TEXTURE_2D, pname, &v);
  return v;
}

// Level 0 is the full picture, and each level after it is half the size. Like TexParam, this reads
// the bound texture.
GLint TexLevelParam(int level, GLenum pname) {
  GLint v = 0;
  DGL::Get().GetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
  return v;
}

TEST_F(DTextureGL, APictureIsPaddedIntoTheLowerLeftCorner) {
  auto bm = Pattern(300, 200);
  // Each side goes up to the next power of two: 300 to 512 and 200 to 256.
  DBitMapTexture t(bm.get());
  EXPECT_EQ(t.GetWidth(), 512);
  EXPECT_EQ(t.GetHeight(), 256);
  EXPECT_EQ(t.GetBitMapWidth(), 300);
  EXPECT_EQ(t.GetRefCount(), 1);
  EXPECT_EQ(t.GetContext(), Context());
  int w = 0, h = 0;
  const std::vector<uint8_t> px = marltest::ReadTexture(t.GetTextureID(), 0, &w, &h);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 256);
  int bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // Row 0 of the bitmap's buffer is row 0 of the texture, so the picture is not turned over on
      // upload. All beyond 300 x 200 must be zero, alpha included.
      const bool in = x < 300 && y < 200;
      const uint8_t want[4] = {uint8_t(in ? x : 0), uint8_t(in ? y : 0), uint8_t(in ? x + y : 0),
                               uint8_t(in ? 255 - x : 0)};
      // Mismatches are counted, so a bad upload gives one failure and not up to 131072 of them.
      if (std::memcmp(p, want, 4) != 0) bad++;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(DTextureGL, MipmapsGoDownToOneTexel) {
  auto bm = std::make_unique<QBitMap>(32, 64, 16);
  uint8_t* p = bm->GetBuffer();
  // Columns alternate between 100 and 200, so every further halving averages to 150.
  for (int i = 0; i < 64 * 16; i++, p += 4) p[0] = p[1] = p[2] = p[3] = (i % 2) ? 200 : 100;
  DBitMapTexture t(bm.get());
  t.Select();
  // 64 halves to 1 in six steps. The height of 16 gets there in four and then stays at 1.
  EXPECT_EQ(TexLevelParam(6, GL_TEXTURE_WIDTH), 1);
  EXPECT_EQ(TexLevelParam(6, GL_TEXTURE_HEIGHT), 1);
  const std::vector<uint8_t> last = marltest::ReadTexels(GL_TEXTURE_2D, 6);
  ASSERT_EQ(last.size(), 4u);
  EXPECT_NEAR(last[0], 150, 2);
  // The switch the generation needed is off again.
  EXPECT_EQ(DGL::Get().IsEnabled(GL_TEXTURE_2D), GL_FALSE);
}

TEST_F(DTextureGL, ReuploadingKeepsTheTextureAndItsSize) {
  auto a = Pattern(16, 16), b = Pattern(8, 8);
  DBitMapTexture t(a.get());
  const uint32_t id = t.GetTextureID();
  t.FromBitMap(b.get());
  EXPECT_EQ(t.GetTextureID(), id);
  // The size stays at 16 although the new picture is 8 x 8. The smaller picture goes into a corner
  // of the existing texture.
  EXPECT_EQ(t.GetWidth(), 16);
  int w = 0;
  const std::vector<uint8_t> px = marltest::ReadTexture(id, 0, &w);
  EXPECT_EQ(w, 16);
  // The offset is (row * 16 + column) * 4, plus 2 for the byte that holds x + y.
  EXPECT_EQ(px[(7 * 16 + 7) * 4 + 2], 14);  // b's pixel (7, 7)
  // The first picture had 16 here, so the zero shows that its texels were cleared.
  EXPECT_EQ(px[(8 * 16 + 8) * 4 + 2], 0);   // padding
  EXPECT_EQ(t.GetRefCount(), 1);
}

TEST_F(DTextureGL, ANextPictureOfTheSameSizeReplacesItsPixelsAndKeepsThePadding) {
  // A movie's frames: the same size each time, after a larger picture
  // whose texels must not show in the padding.
  auto large = Pattern(16, 16), first = Pattern(12, 10), second = Pattern(12, 10);
  // Both small pictures have the same colours, so an alpha of 7 tells the second one's pixels from
  // the first one's.
  for (uint8_t* p = second->GetBuffer(); p < second->GetBuffer() + 12 * 10 * 4; p += 4) p[3] = 7;
  DBitMapTexture t(large.get());
  t.FromBitMap(first.get());
  t.FromBitMap(second.get());
  int w = 0, h = 0;
  const std::vector<uint8_t> px = marltest::ReadTexture(t.GetTextureID(), 0, &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 16);
  int bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // Texels from column 12 or row 10 onwards held the 16 x 16 picture at first and must be zero
      // now.
      const bool in = x < 12 && y < 10;
      const uint8_t want[4] = {uint8_t(in ? x : 0), uint8_t(in ? y : 0), uint8_t(in ? x + y : 0),
                               uint8_t(in ? 7 : 0)};
      if (std::memcmp(p, want, 4) != 0) bad++;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(DTextureGL, ParametersReachTheTexture) {
  // This is set before the texture is created, and the value read back below comes from it.
  marlGetDGlobal()->anisotropy = 4;
  DTexture t;
  t.SetSize(8, 8);
  t.EnableMipmap(false);
  t.SetWrap(GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT);
  t.CreateTexture();
  t.Select();
  // Without mipmaps, a filter that reads between levels would leave the texture incomplete, so a
  // plain one is expected.
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(TexParam(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
  if (Context()->HasFeature(QOpenGL::TEXTURE_FILTER_ANISOTROPIC)) {
    GLfloat a = 0;
    DGL::Get().GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    EXPECT_EQ(a, 4.0f);
  }
  // The texture is still selected from above, so each setter's effect can be read back straight
  // away.
  t.SetMinFilter(GL_LINEAR);
  t.SetMagFilter(GL_NEAREST);
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(TexParam(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  t.SetLOD(1, 3, 0.5f);
  t.SetLevels(1, 2);
  GLfloat f = 0;
  DGL::Get().GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &f);
  EXPECT_EQ(f, 3.0f);
  DGL::Get().GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &f);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(TexParam(GL_TEXTURE_BASE_LEVEL), 1);
  EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 2);
  // Setting what is set already sends nothing.
  DGLRecorder rec;
  t.SetWrap(GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT);
  t.SetLOD(1, 3, 0.5f);
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
  t.SetWrap(GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT);
  // Only the first wrap changed, yet three parameters are sent: the wraps go out together. The
  // recorder passes calls on, since the new value can be read from the driver.
  EXPECT_EQ(rec.Count("glTexParameteri"), 3);
  EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_REPEAT);
  t.SetEnvMode(GL_ADD);
  GLint env = 0;
  DGL::Get().GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_ADD);
  // The environment mode belongs to the texture unit and not to the texture, so it would outlast t
  // if it were not put back.
  DGL::Get().TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TEST_F(DTextureGL, InternalFormatsReachTheDriver) {
  auto bm = Pattern(8, 8);
  DGlobal* g = marlGetDGlobal();
  g->linearColors = 0;
  {
    DBitMapTexture t(bm.get());
    t.Select();
    EXPECT_EQ(TexLevelParam(0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8_EXT);
  }
  g->linearColors = 1;
  // The option must be set before c is constructed, because the constructor already takes COMPRESS
  // into its flags.
  g->options |= DGlobal::OPT_COMPRESS_TEXTURES;
  ASSERT_TRUE(Context()->HasFeature(QOpenGL::TEXTURE_COMPRESSION));
  DBitMapTexture c;
  EXPECT_NE(c.GetFlags() & DTexture::COMPRESS, 0);
  c.FromBitMap(bm.get());
  c.Select();
  EXPECT_EQ(TexLevelParam(0, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE);
}

TEST_F(DTextureGL, AMissingFileGivesTheStubTexture) {
  ReportCapture cap;
  // The temporary directory lasts until the constructor has returned, so the path is valid but
  // names no file.
  DBitMapTexture t(testkit::TempDir().file("gone.tga").c_str());
  EXPECT_EQ(t.GetWidth(), 2);
  const std::vector<uint8_t> px = marltest::ReadTexture(t.GetTextureID(), 0);
  ASSERT_EQ(px.size(), 16u);
  // Bottom row first: (0, 1) blue, (1, 1) red; then (0, 0) red, (1, 0) blue.
  const uint8_t want[16] = {0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
  EXPECT_EQ(std::memcmp(px.data(), want, 16), 0);
}

TEST_F(DTextureGL, TheManagerSharesOneTexturePerName) {
  testkit::TempDir dir;
  auto bm = Pattern(4, 4);
  ASSERT_TRUE(bm->Write(dir.file("hud.tga").c_str(), QBitMap::FORMAT_TGA32));
  marlGetDGlobal()->GetTexturePath()->Add(dir.path().c_str());
  DTextureManager* m = marlGetDGlobal()->GetTextureManager();
  ReportCapture cap;
  int a = marlGetTextureRef("hud.tga");
  int b = marlGetTextureRef("hud.tga");
  ASSERT_NE(a, 0);
  EXPECT_EQ(a, b);
  DTexture* t = marlGetTexture(a);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "hud.tga");
  EXPECT_EQ(t->GetRefCount(), 1);  // the manager's one reference
  // There are two counts. The manager counts the callers, 2 here, while the texture counts the
  // manager as a single holder.
  EXPECT_EQ(m->GetRefCount(a), 2);
  // Pixel (1, 1) is number 5 in a picture 4 wide, and its first byte holds x = 1.
  EXPECT_EQ(marltest::ReadTexture(t->GetTextureID(), 0)[4 * 5], 1);  // pixel (1, 1)
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  // A missing image is registered as a stub, with a warning.
  int c = marlGetTextureRef("none.tga");
  ASSERT_NE(c, 0);
  EXPECT_TRUE(cap.Warned("DTextureManager:MakeObject(none.tga) couldn't find image"));
  EXPECT_EQ(marlGetTexture(c)->GetWidth(), 2);
  // Another holder keeps the texture alive past the manager's release.
  t->Attach();
  m->Release(a);
  m->Release(b);
  // Release also sets the caller's reference to 0, so it cannot be used again by mistake.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(t->GetRefCount(), 1);
  // Detach answers true when the last reference is gone. It does not delete, so the caller has to.
  EXPECT_TRUE(t->Detach());
  delete t;
  cap.Clear();
  m->DbgPrint("end");
  // The one texture left is the stub registered for none.tga.
  EXPECT_EQ(cap.Debug().back(), "DTextureManager:DbgPrint(); 1 textures NOT RELEASED\n");
  m->Release(c);
  cap.Clear();
  m->DbgPrint("end");
  EXPECT_EQ(cap.Debug().back(), "DTextureManager:DbgPrint(); all textures released\n");
  EXPECT_EQ(m->GetTexture(0), nullptr);
  EXPECT_TRUE(cap.Erred("DTextureManager:GetTexture(ref 0) out of range"));
}

TEST_F(DTextureGL, TheGlobalEndsTexturesTheManagerStillHolds) {
  DTextureManager* m = marlGetDGlobal()->GetTextureManager();
  ReportCapture cap;
  const int ref = m->GetOrLoad("left.over.tga");
  // The id is copied now, because the texture object no longer exists after the cleanup.
  const GLuint id = marlGetTexture(ref)->GetTextureID();
  ASSERT_TRUE(DGL::Get().IsTexture(id));
  DGlobalCleanup();
  EXPECT_TRUE(cap.Warned("QObjMgr: object 'left.over.tga' still around with 1 reference(s)"));
  // The driver itself is asked, so this shows that the OpenGL texture was deleted along with the
  // object.
  EXPECT_FALSE(DGL::Get().IsTexture(id));
}

TEST_F(DTextureGL, ADrawableTextureGrabsTheBackBuffer) {
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kSize, kSize);
  gl.ClearColor(0.2f, 0.4f, 0.6f, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  DDrawableTexture t(window.get());
  EXPECT_EQ(t.GetWidth(), 128);
  t.Grab(false);
  const std::vector<uint8_t> px = marltest::ReadTexture(t.GetTextureID(), 0);
  // The clear colour times 255 gives 51, 102 and 153. The tolerance of 1 allows for rounding in
  // the back buffer.
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  // The last texel is checked as well as the first, so the grab must have covered the whole
  // square.
  EXPECT_NEAR(px[(127 * 128 + 127) * 4 + 2], 153, 1);
  // It starts at -1 so that a query that fails is not taken for the expected 0.
  GLint row = -1;
  gl.GetIntegerv(GL_PACK_ROW_LENGTH, &row);
  EXPECT_EQ(row, 0);
}

}  // namespace
