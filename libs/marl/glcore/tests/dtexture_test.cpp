// Textures without a display: reference counting and its reports, the
// counts of live textures and GL names, the once-only size, the
// internal-format choice, and what creation sends to OpenGL (counted by a
// recorder over the stubs).
#include <marl/dcubemap.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

namespace {

// Each test gets its own recorder over the stub driver, so OpenGL calls can be counted without a
// window. Several tests change the global's pool, options or colour setting, so TearDown cleans
// the global up before the next one runs.
class DTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in driver that hands out texture names.
    rec.Forward().GenTextures = [](GLsizei n, GLuint* t) {
      // The counter is static and keeps rising from test to test, so no name is handed out twice.
      // It starts at 1 because OpenGL reserves 0 for "no texture", which is also what
      // GetTextureID() gives before creation.
      static GLuint next = 1;
      for (GLsizei i = 0; i < n; i++) t[i] = next++;
    };
  }
  void TearDown() override { DGlobalCleanup(); }
  // As a member it outlives TearDown(), so it is still in place while the global is cleaned up.
  DGLRecorder rec{&DGL::Stubs()};
};

TEST_F(DTextureTest, ValuesAfterConstruction) {
  DTexture t;
  EXPECT_EQ(t.GetRefCount(), 0);
  EXPECT_EQ(t.GetContext(), nullptr);
  EXPECT_EQ(t.GetTextureID(), 0u);
  EXPECT_EQ(t.GetFlags(), DTexture::MIPMAP);
  EXPECT_EQ(t.GetWidth(), 0);
  EXPECT_EQ(t.GetTarget(), unsigned(GL_TEXTURE_2D));
  EXPECT_EQ(t.GetInternalFormat(), unsigned(GL_RGBA));
  // The filter goes with the MIPMAP flag that a new texture starts with; EnableMipmap(false)
  // changes both.
  EXPECT_EQ(t.GetMinFilter(), unsigned(GL_LINEAR_MIPMAP_LINEAR));
  EXPECT_EQ(t.GetMagFilter(), unsigned(GL_LINEAR));
  uint32_t w[4];
  t.GetWrap(w);
  for (uint32_t v : w) EXPECT_EQ(v, unsigned(GL_REPEAT));
  EXPECT_STREQ(t.ClassName(), "DTexture");
  EXPECT_STREQ(t.GetKindName(), "texture2D");
}

TEST_F(DTextureTest, TheLastDetachAnswersTrueAndLeavesThePool) {
  DTexture* t = new DTexture;
  t->SetSize(4, 4);
  t->CreateTexture();
  // The first reference comes from creation, not from an Attach(); a newly constructed texture
  // stands at 0.
  ASSERT_EQ(t->GetRefCount(), 1);
  DTexturePool* pool = marlGetDGlobal()->GetTexturePool();
  pool->Add("a.tga", t);
  // One texture under two names makes two pool entries. Neither Add() takes a reference, as the
  // three Detach() calls below show: 1 from creation and 2 from Attach() make 3.
  pool->Add("b.tga", t);
  t->Attach();
  t->Attach();
  EXPECT_FALSE(t->Detach());
  EXPECT_FALSE(t->Detach());
  EXPECT_EQ(pool->GetCount(), 2);
  // The count goes from 1 to 0, which gives true and removes both names from the pool at once.
  EXPECT_TRUE(t->Detach());
  EXPECT_EQ(pool->GetCount(), 0);
  // One Detach too many is reported; the program goes on and the texture
  // is not handed out for deletion a second time.
  ReportCapture cap;
  // The count drops to -1, which is the value the report names, and is then put back to 0.
  EXPECT_FALSE(t->Detach());
  EXPECT_TRUE(cap.Erred("DTexture:Detach(); refCount<0 (refCount=-1); too many Detach() calls"));
  EXPECT_EQ(t->GetRefCount(), 0);
  // Detach() only answers that the last reference is gone; deleting the object is the caller's
  // job, so the pointer was still valid above.
  delete t;
}

TEST_F(DTextureTest, DeletingAHeldTextureIsReported) {
  // With 0 or 1 references a delete is silent, since the one reference may be the deleter's own.
  // With 2 somebody else still holds the texture, and that is an error.
  for (int refs = 0; refs <= 2; refs++) {
    SCOPED_TRACE(refs);
    DTexture* t = new DTexture;
    t->SetName("held");
    for (int i = 0; i < refs; i++) t->Attach();
    ReportCapture cap;
    delete t;
    if (refs == 2) {
      EXPECT_TRUE(
          cap.Erred("DTexture dtor (held); reference count was still 2! Use MARL_DETACH_TEXTURE (Detach()), "
                    "not delete!"));
      // The report goes out as an error only, with nothing on the other three channels.
      EXPECT_EQ(cap.Messages().size() + cap.Debug().size() + cap.Warnings().size(), 0u);
    } else {
      EXPECT_EQ(cap.Total(), 0) << cap.All();
    }
  }
}

TEST_F(DTextureTest, ADeletedTextureLeavesThePool) {
  DTexturePool* pool = marlGetDGlobal()->GetTexturePool();
  DTexture* t = new DTexture;
  t->CreateTexture();
  pool->Add("a.tga", t);
  delete t;  // one reference: accepted silently
  // The destructor takes the entry out itself, so the pool keeps no dangling pointer even when
  // Detach() was not called.
  EXPECT_EQ(pool->Find("a.tga"), nullptr);
}

TEST_F(DTextureTest, TheLiveCountsFollowTheTexturesAndTheirNames) {
  // The counts are static and cover the whole process, so the test keeps the starting values and
  // compares differences.
  const int textures = DTexture::GetLiveCount(), names = DTexture::GetLiveNameCount();
  auto* t = new DTexture;
  EXPECT_EQ(DTexture::GetLiveCount(), textures + 1);
  // Construction makes a live texture but no GL name; the name comes with CreateTexture().
  EXPECT_EQ(DTexture::GetLiveNameCount(), names);
  t->SetSize(4, 4);
  t->CreateTexture();
  EXPECT_EQ(DTexture::GetLiveNameCount(), names + 1);
  // An adopted name replaces the one held; letting it go ends it.
  t->SetTextureID(77);
  EXPECT_EQ(DTexture::GetLiveNameCount(), names + 1);
  t->SetTextureID(0);
  EXPECT_EQ(DTexture::GetLiveNameCount(), names);
  // Adopting a name after letting one go counts as a live name again, so the texture holds one
  // while the cube map is added.
  t->SetTextureID(78);
  auto* cube = new DCubeMap;
  EXPECT_EQ(DTexture::GetLiveCount(), textures + 2);
  // A cube map counts as a texture too, and it has its name straight after construction, without a
  // CreateTexture() call.
  EXPECT_EQ(DTexture::GetLiveNameCount(), names + 2);
  // The first Detach() already answers true, so the cube map's constructor left it with exactly
  // one reference.
  EXPECT_TRUE(cube->Detach());
  delete cube;
  // The only reference is the one from CreateTexture(); changing the name with SetTextureID()
  // added none.
  EXPECT_TRUE(t->Detach());
  delete t;
  EXPECT_EQ(DTexture::GetLiveCount(), textures);
  EXPECT_EQ(DTexture::GetLiveNameCount(), names);
}

TEST_F(DTextureTest, SizeIsSetOnce) {
  DTexture t;
  t.SetName("once");
  t.SetSize(64, 32);
  ReportCapture cap;
  t.SetSize(128, 128);
  EXPECT_TRUE(cap.Erred("DTexture::SetSize() called twice for the same object (once)"));
  // The second call is refused as a whole: neither dimension is taken over.
  EXPECT_EQ(t.GetWidth(), 64);
  EXPECT_EQ(t.GetHeight(), 32);
}

TEST_F(DTextureTest, CreationAllocatesLevelZeroAndAppliesTheSettings) {
  DTexture t;
  t.SetSize(32, 16);
  t.SetWrap(GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP, GL_REPEAT);
  // Size and wrap modes are only kept in the object at this point, so they can be set before any
  // driver is ready.
  EXPECT_EQ(rec.Total(), 0) << "stored until creation: " << rec.Dump();
  t.CreateTexture();
  EXPECT_EQ(rec.Count("glGenTextures"), 1);
  EXPECT_EQ(rec.Count("glBindTexture", GL_TEXTURE_2D), 1);
  ASSERT_EQ(rec.Count("glTexImage2D"), 1);
  // Arguments are recorded by position. For glTexImage2D, 2 is the internal format, 3 and 4 are
  // width and height and 8 is the pixel pointer; for glTexParameteri, 1 is the parameter and 2 its
  // value.
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.fn == DGL::FN_TexImage2D) {
      EXPECT_EQ(c.arg[2], GL_RGBA);
      EXPECT_EQ(c.arg[3], 32);
      EXPECT_EQ(c.arg[4], 16);
      // A null pointer makes OpenGL allocate the level and leave its contents undefined.
      EXPECT_EQ(c.arg[8], 0) << "no pixels";
    }
    if (c.fn == DGL::FN_TexParameteri && c.arg[1] == GL_TEXTURE_WRAP_S) {
      EXPECT_EQ(c.arg[2], GL_CLAMP_TO_EDGE);
    }
    if (c.fn == DGL::FN_TexParameteri && c.arg[1] == GL_TEXTURE_MIN_FILTER) {
      EXPECT_EQ(c.arg[2], GL_LINEAR_MIPMAP_LINEAR);
    }
  }
  EXPECT_EQ(rec.Count("glPixelStorei"), 3);
  EXPECT_EQ(t.GetRefCount(), 1);
  ReportCapture cap;
  t.CreateTexture();
  EXPECT_TRUE(cap.Warned("DTexture::CreateTexture(); texture was already created"));
  t.Detach();
  t.Detach();
}

TEST_F(DTextureTest, SelectingWithoutAContextIsReported) {
  DTexture t;
  t.CreateTexture();  // no context is current here
  // Forgets the calls made by creation, which binds the texture too, so that the count below is
  // about Select() alone.
  rec.Clear();
  ReportCapture cap;
  t.Select();
  EXPECT_TRUE(cap.Erred("DTexture:Select(); no OpenGL context yet"));
  // Select() gives up before it reaches OpenGL, so the binding stays as it was.
  EXPECT_EQ(rec.Count("glBindTexture"), 0);
}

TEST_F(DTextureTest, MipmapSwitchIsForCreationTime) {
  DTexture t;
  t.SetName("m");
  t.EnableMipmap(false);
  EXPECT_FALSE(t.IsMipmapped());
  // Switching mipmaps off also replaces the minification filter. A mipmap filter on a texture with
  // only level 0 would leave it incomplete in OpenGL.
  EXPECT_EQ(t.GetMinFilter(), unsigned(GL_NEAREST));
  EXPECT_EQ(t.GetMagFilter(), unsigned(GL_LINEAR));
  t.CreateTexture();
  ReportCapture cap;
  t.EnableMipmap(true);
  EXPECT_TRUE(cap.Warned("DTexture:EnableMipmap() called after creation (m)"));
  // After creation the call only warns and the flag keeps its value.
  EXPECT_FALSE(t.IsMipmapped());
}

TEST_F(DTextureTest, InternalFormatChoice) {
  struct Case {
    uint32_t requested;
    bool compress, linear;
    uint32_t chosen;
  };
  // With linear off, the result is an sRGB format with alpha even for RGB. With linear on,
  // compression swaps RGB and RGBA for their compressed forms and leaves luminance alone, while no
  // compression turns a compressed request back into its plain form and widens RGB and ALPHA to
  // RGBA.
  const Case cases[] = {
      {GL_RGBA, true, true, GL_COMPRESSED_RGBA},
      {GL_RGB, true, true, GL_COMPRESSED_RGB},
      {GL_RGBA, true, false, GL_COMPRESSED_SRGB_ALPHA_EXT},
      {GL_RGB, true, false, GL_COMPRESSED_SRGB_ALPHA_EXT},
      {GL_LUMINANCE, true, true, GL_LUMINANCE},
      {GL_RGB, false, false, GL_SRGB8_ALPHA8_EXT},
      {GL_LUMINANCE, false, false, GL_SRGB8_ALPHA8_EXT},
      {GL_COMPRESSED_RGBA, false, true, GL_RGBA},
      {GL_COMPRESSED_RGB, false, true, GL_RGB},
      {GL_RGB, false, true, GL_RGBA},
      {GL_ALPHA, false, true, GL_RGBA},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DTexture::ChooseInternalFormat(c.requested, c.compress, c.linear), c.chosen)
        << std::hex << c.requested << " " << c.compress << c.linear;
}

TEST_F(DTextureTest, InternalFormatFollowsTheGlobalsColourAndCompressionSettings) {
  DGlobal* g = marlGetDGlobal();
  g->linearColors = 0;
  DTexture t;
  t.SetInternalFormat(GL_RGB);
  // SetInternalFormat() stores the chosen format, not the requested one, and reads linearColors at
  // the time of the call. That is why the same request is made again after the setting changes.
  EXPECT_EQ(t.GetInternalFormat(), unsigned(GL_SRGB8_ALPHA8_EXT));
  g->linearColors = 1;
  t.SetInternalFormat(GL_RGB);
  EXPECT_EQ(t.GetInternalFormat(), unsigned(GL_RGBA));
  // Compression needs the global's wish.
  t.EnableCompression();
  // Without the option the request is dropped without effect and the flag stays clear.
  EXPECT_EQ(t.GetFlags() & DTexture::COMPRESS, 0);
  g->options |= DGlobal::OPT_COMPRESS_TEXTURES;
  t.EnableCompression();
  EXPECT_NE(t.GetFlags() & DTexture::COMPRESS, 0);
  // Switching compression chooses the format again from the stored one: GL_RGBA becomes
  // GL_COMPRESSED_RGBA here, and DisableCompression() turns it back.
  EXPECT_EQ(t.GetInternalFormat(), unsigned(GL_COMPRESSED_RGBA));
  t.DisableCompression();
  EXPECT_EQ(t.GetInternalFormat(), unsigned(GL_RGBA));
  ReportCapture cap;
  EXPECT_FALSE(t.ReadHasTransparency());
  EXPECT_TRUE(cap.Warned("DTexture::ReadHasTransparency buggy, skipping"));
}

TEST_F(DTextureTest, MipmapFilters) {
  EXPECT_TRUE(DTexture::IsMipmapFilter(GL_NEAREST_MIPMAP_NEAREST));
  EXPECT_TRUE(DTexture::IsMipmapFilter(GL_LINEAR_MIPMAP_NEAREST));
  EXPECT_TRUE(DTexture::IsMipmapFilter(GL_NEAREST_MIPMAP_LINEAR));
  EXPECT_TRUE(DTexture::IsMipmapFilter(GL_LINEAR_MIPMAP_LINEAR));
  // The two plain filters sample level 0 only, so they need no mipmaps.
  EXPECT_FALSE(DTexture::IsMipmapFilter(GL_LINEAR));
  EXPECT_FALSE(DTexture::IsMipmapFilter(GL_NEAREST));
}

}  // namespace
