// Frame-buffer targets on a real context: up to four colour buffers with
// depth and stencil, drawn into and read back; multisampling with its
// resolve; sample limits and missing extensions; refusals after creation;
// incomplete frame buffers; painting through the registered renderer's
// state cache; and the cube-map target.
#include <marl/dfbocubemap.h>
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <marl/drendererlink.h>
#include <marl/dtexture.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qrect.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/glwindow.h"

namespace {

// The renderer's side of the link, as the scene renderer will provide it.
struct StandInRenderer : DRendererLink {
  DPipe pipe;
  DPipe* GetPipe() override { return &pipe; }
};

class DFBOTextureGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    marlGetDGlobal();
  }

  // A 2-D view of one unit per pixel over a w x h target.
  static void View(int w, int h) {
    const DGL& gl = DGL::Get();
    gl.Viewport(0, 0, w, h);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, w, 0, h, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }

  static void Quad(float x0, float y0, float x1, float y1, float z = 0) {
    const DGL& gl = DGL::Get();
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, y0, z);
    gl.Vertex3f(x1, y0, z);
    gl.Vertex3f(x1, y1, z);
    gl.Vertex3f(x0, y1, z);
    gl.End();
  }

  static GLenum Status() { return DGL::Get().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT); }
};

TEST_F(DFBOTextureGL, FourColourBuffersWithDepthAndStencil) {
  DFBOTexture t(64, 32);
  t.SetColorBufferCount(4);
  t.EnableStencil(true);
  ReportCapture cap;
  ASSERT_TRUE(t.Create()) << cap.All();
  EXPECT_EQ(cap.Errors().size(), 0u) << cap.All();
  EXPECT_TRUE(t.IsCreated());
  EXPECT_EQ(t.GetFlags(), DFBOTexture::DEPTH | DFBOTexture::STENCIL);
  for (int i = 0; i < 4; i++) EXPECT_NE(t.GetColorTexture(i), 0u);
  ASSERT_NE(t.GetDepthTexture(), 0u);
  // Created cleared to black and unbound.
  GLint bound = -1;
  DGL::Get().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(marltest::ReadTexture(t.GetColorTexture(3), 0)[3], 255);

  const DGL& gl = DGL::Get();
  Context()->BindFramebuffer(&t);
  EXPECT_EQ(Status(), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  View(64, 32);
  // Each buffer cleared to its own colour...
  for (int i = 0; i < 4; i++) {
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    gl.ClearColor(0.25f * i, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  const GLenum all[4] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT,
                         GL_COLOR_ATTACHMENT3_EXT};
  gl.DrawBuffersARB(4, all);
  // ...then a green quad near the viewer over the left half, drawn where the
  // stencil is 1, and a red quad behind it over everything: the depth test
  // keeps the green.
  gl.ClearDepth(1);
  gl.ClearStencil(0);
  gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_STENCIL_TEST);
  gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  gl.Color4f(0, 1, 0, 1);
  Quad(0, 0, 32, 32, 0.5f);  // z 0.5 is nearer (ortho looks down -z)
  gl.StencilFunc(GL_EQUAL, 0, 0xFF);
  gl.Color4f(1, 0, 0, 1);
  Quad(0, 0, 64, 32, -0.5f);
  gl.Disable(GL_STENCIL_TEST);
  gl.Disable(GL_DEPTH_TEST);
  Context()->BindFramebuffer(nullptr);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> px = marltest::ReadTexture(t.GetColorTexture(i), 0);
    const uint8_t* left = &px[(16 * 64 + 10) * 4];
    const uint8_t* right = &px[(16 * 64 + 50) * 4];
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(right[0], 255);
    EXPECT_EQ(right[1], 0);
  }
  // The depth texture holds the green quad's depth on the left.
  gl.BindTexture(GL_TEXTURE_2D, t.GetDepthTexture());
  std::vector<float> depth(64 * 32);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  EXPECT_NEAR(depth[16 * 64 + 10], 0.25f, 0.01f);
  EXPECT_NEAR(depth[16 * 64 + 50], 0.75f, 0.01f);
  EXPECT_FALSE(DGL::Get().GetError() != GL_NO_ERROR);
}

TEST_F(DFBOTextureGL, MultisampledTargetsResolveIntoTheirTextures) {
  GLint maxSamples = 0;
  DGL::Get().GetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
  ASSERT_GE(maxSamples, 2);
  DFBOTexture t(32, 32, maxSamples);
  t.SetColorBufferCount(2);
  ReportCapture cap;
  ASSERT_TRUE(t.Create()) << cap.All();
  EXPECT_NE(t.GetFramebuffer(), t.GetResolveFramebuffer());
  const DGL& gl = DGL::Get();
  Context()->BindFramebuffer(&t, true);
  View(32, 32);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Color4f(1, 1, 1, 1);
  // A triangle over the lower-right half: edge pixels are partly covered.
  gl.Begin(GL_TRIANGLES);
  gl.Vertex3f(0, 0, 0);
  gl.Vertex3f(32, 0, 0);
  gl.Vertex3f(32, 32, 0);
  gl.End();
  // Resolve leaves the bindings as they were.
  t.Resolve();
  GLint draw = 0, read = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  EXPECT_EQ(GLuint(draw), t.GetFramebuffer());
  EXPECT_EQ(GLuint(read), t.GetFramebuffer());
  Context()->BindFramebuffer(nullptr);
  for (int b = 0; b < 2; b++) {
    SCOPED_TRACE(b);
    const std::vector<uint8_t> px = marltest::ReadTexture(t.GetColorTexture(b), 0);
    EXPECT_EQ(px[(5 * 32 + 25) * 4], 255);  // inside
    EXPECT_EQ(px[(25 * 32 + 5) * 4], 0);    // outside
    int partial = 0;
    for (int i = 0; i < 32; i++) {
      const int v = px[(size_t(i) * 32 + i) * 4];  // on the diagonal edge
      partial += v > 0 && v < 255;
    }
    EXPECT_GT(partial, 16) << "edge pixels are blends of samples";
  }
}

TEST_F(DFBOTextureGL, SampleRequestsAboveTheDriversAreReduced) {
  GLint maxSamples = 0;
  DGL::Get().GetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
  DFBOTexture t(16, 16, maxSamples * 2);
  ReportCapture cap;
  ASSERT_TRUE(t.Create());
  EXPECT_EQ(t.GetSamples(), maxSamples);
  EXPECT_TRUE(cap.Warned("DFBOTexture: your hardware only supports " + std::to_string(maxSamples) +
                         " samples; reducing requested " + std::to_string(maxSamples * 2)))
      << cap.All();
}

TEST_F(DFBOTextureGL, MissingExtensionsFallBack) {
  QOpenGL* ogl = Context()->GetOpenGL();
  const uint32_t flags = ogl->flags;
  ReportCapture cap;
  {
    ogl->flags = flags & ~QOpenGL::FRAMEBUFFER_MULTISAMPLE;
    DFBOTexture t(16, 16, 4);
    EXPECT_TRUE(t.Create());
    EXPECT_EQ(t.GetSamples(), 0);
    EXPECT_TRUE(
        cap.Erred("DFBOTexture: multisampled FBO's not supported on your card; setting samples to 0 "
                  "(renderer.motion_blur.samples)"));
    EXPECT_EQ(t.GetFramebuffer(), t.GetResolveFramebuffer());
  }
  {
    ogl->flags = flags & ~QOpenGL::PACKED_DEPTH_STENCIL;
    DFBOTexture t(16, 16);
    t.EnableStencil(true);
    EXPECT_TRUE(t.Create());
    EXPECT_EQ(t.GetFlags(), DFBOTexture::DEPTH);
    EXPECT_TRUE(
        cap.Erred("DFBOTexture: no EXT_packet_depth_stencil extension - won't create stencil buffer"));
  }
  {
    ogl->flags = flags & ~QOpenGL::FRAMEBUFFER_OBJECT;
    DFBOTexture t(16, 16);
    EXPECT_FALSE(t.Create());
    EXPECT_TRUE(cap.Erred("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object"));
  }
  ogl->flags = flags;
}

// This driver has no coverage multisampling; a driver that has it gets the
// coverage call (here passed on to the plain multisample storage).
TEST_F(DFBOTextureGL, CoverageSamplesAreUsedWhereTheDriverHasThem) {
  ASSERT_FALSE(Context()->HasFeature(QOpenGL::FRAMEBUFFER_MULTISAMPLE_COVERAGE));
  {
    DGLRecorder rec;
    DFBOTexture t(16, 16, 2, 8);
    ASSERT_TRUE(t.Create());
    EXPECT_EQ(rec.Count("glRenderbufferStorageMultisampleCoverageNV"), 0);
    EXPECT_EQ(rec.Count("glRenderbufferStorageMultisampleEXT"), 2);  // depth and colour
  }
  QOpenGL* ogl = Context()->GetOpenGL();
  ogl->flags |= QOpenGL::FRAMEBUFFER_MULTISAMPLE_COVERAGE;
  DGLRecorder rec;
  rec.Forward().RenderbufferStorageMultisampleCoverageNV = [](GLenum target, GLsizei, GLsizei samples,
                                                              GLenum format, GLsizei w, GLsizei h) {
    DGL::Driver().RenderbufferStorageMultisampleEXT(target, samples, format, w, h);
  };
  DFBOTexture t(16, 16, 2, 8);
  EXPECT_TRUE(t.Create());
  ogl->flags &= ~QOpenGL::FRAMEBUFFER_MULTISAMPLE_COVERAGE;
  EXPECT_EQ(rec.Count("glRenderbufferStorageMultisampleCoverageNV"), 2);
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.fn == DGL::FN_RenderbufferStorageMultisampleCoverageNV) {
      EXPECT_EQ(c.arg[1], 8);
    }
  }
}

TEST_F(DFBOTextureGL, SettersAreRefusedAfterCreation) {
  DFBOTexture t(16, 16);
  t.SetColorBufferCount(5);
  EXPECT_EQ(t.GetColorBufferCount(), 1);
  t.SetColorBufferCount(3);
  EXPECT_EQ(t.GetColorBufferCount(), 3);
  ASSERT_TRUE(t.Create());
  ReportCapture cap;
  t.SetInternalFormat(GL_RGBA16);
  t.SetType(GL_RGB);
  t.SetFiltering(GL_NEAREST);
  t.NoDepthBuffer();
  t.EnableStencil(true);
  t.SetColorBufferCount(1);
  const char* texts[] = {"DFBOTexture:SetInternalFormat(); FBO already created",
                         "DFBOTexture:SetType(); FBO already created",
                         "DFBOTexture:SetFiltering(); FBO already created",
                         "DFBOTexture:SetColorBufferCount(); FBO already created"};
  for (const char* text : texts) EXPECT_TRUE(cap.Erred(text)) << text;
  EXPECT_EQ(cap.Count("DFBOTexture:NoDepthBuffer(); FBO already created"), 2);
  EXPECT_EQ(t.GetColorBufferCount(), 3);
  EXPECT_EQ(t.GetFlags(), DFBOTexture::DEPTH);
}

// An incomplete frame buffer draws nothing: creation reports it and fails,
// with and without multisampling, and for the cube-map target.
TEST_F(DFBOTextureGL, IncompleteFrameBuffersAreRefused) {
  DGLRecorder rec;
  rec.Forward().CheckFramebufferStatusEXT = [](GLenum) -> GLenum {
    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
  };
  ReportCapture cap;
  DFBOTexture plain(16, 16), multi(16, 16, 2);
  DFBOCubeMap cube(16, 16);
  EXPECT_FALSE(plain.Create());
  EXPECT_FALSE(multi.Create());
  EXPECT_FALSE(cube.Create());
  EXPECT_EQ(cap.Count("DFBOTexture; frameBuffer status not complete ("), 2) << cap.All();
  EXPECT_EQ(cap.Count("DFBOCubeMap; frameBuffer status not complete ("), 1) << cap.All();
  GLint bound = -1;
  DGL::Get().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(DFBOTextureGL, WithoutARendererPaintingDrawsNothing) {
  DFBOTexture t(16, 16);
  ASSERT_TRUE(t.Create());
  DGLRecorder rec;
  t.Paint(QRect(0, 0, 16, 16), 1);
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
}

// The target is filled with (200, 40, 0, a) and painted over a back buffer
// of (0, 0, 200): alpha 1 replaces, alpha below 1 blends by the texture's
// own alpha.
TEST_F(DFBOTextureGL, PaintingReplacesOrBlendsThroughTheRenderersCache) {
  StandInRenderer renderer;
  marlGetDGlobal()->SetRenderer(&renderer);
  renderer.pipe.Sync();
  const DGL& gl = DGL::Get();
  DFBOTexture t(32, 32);
  ASSERT_TRUE(t.Create());
  Context()->BindFramebuffer(&t);
  gl.ClearColor(200 / 255.0f, 40 / 255.0f, 0, 64 / 255.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  Context()->BindFramebuffer(nullptr);
  View(kSize, kSize);
  for (float alpha : {1.0f, 0.5f}) {
    SCOPED_TRACE(alpha);
    gl.ClearColor(0, 0, 200 / 255.0f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    t.Paint(QRect(10, 10, 40, 30), alpha);
    uint8_t in[4], out[4];
    marltest::ReadPixel(30, 25, in);
    marltest::ReadPixel(70, 25, out);
    EXPECT_EQ(out[2], 200);
    if (alpha == 1) {
      EXPECT_EQ(in[0], 200);
      EXPECT_EQ(in[1], 40);
      EXPECT_EQ(in[2], 0);
    } else {
      // 64/255 of the texture over 191/255 of the destination.
      EXPECT_NEAR(in[0], 200 * 64 / 255, 2);
      EXPECT_NEAR(in[2], 200 * 191 / 255, 2);
    }
    // The edges of the rectangle: x 10..49, y 10..39.
    marltest::ReadPixel(10, 10, in);
    EXPECT_NE(in[2], 200);
    marltest::ReadPixel(50, 25, in);
    EXPECT_EQ(in[2], 200);
    marltest::ReadPixel(30, 40, in);
    EXPECT_EQ(in[2], 200);
    // Everything went through the cache.
    ReportCapture cap;
    EXPECT_TRUE(renderer.pipe.SyncCheck("paint")) << cap.All();
  }
  // A second target rides on unit 1, which is switched off again.
  DFBOTexture other(32, 32);
  ASSERT_TRUE(other.Create());
  t.Paint(QRect(0, 0, 8, 8), 1, &other);
  EXPECT_EQ(renderer.pipe.GetActiveTexture(), 0);
  EXPECT_FALSE(renderer.pipe.GetTexUnit(1).Has(DPipe::TexUnit::TEX_2D));
  ReportCapture cap;
  EXPECT_TRUE(renderer.pipe.SyncCheck("second")) << cap.All();
  marlGetDGlobal()->SetRenderer(nullptr);
}

TEST_F(DFBOTextureGL, ABoundTargetIsUnboundWhenDeleted) {
  auto* t = new DFBOTexture(16, 16, 2);
  ASSERT_TRUE(t->Create());
  Context()->BindFramebuffer(t, true);
  GLint bound = 0;
  DGL::Get().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(GLuint(bound), t->GetFramebuffer());
  const GLuint tex = t->GetColorTexture(0);
  delete t;
  DGL::Get().GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  DGL::Get().GetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_FALSE(DGL::Get().IsTexture(tex));
  // The context no longer names it.
  EXPECT_EQ(Context()->BindFramebuffer(nullptr), nullptr);
}

TEST_F(DFBOTextureGL, CubeMapTargetClearsItsFacesAndRendersPerFace) {
  DFBOCubeMap c(16, 16);
  ASSERT_TRUE(c.Create());
  DTexture* tex = c.GetTexture();
  EXPECT_EQ(tex->GetRefCount(), 1);
  EXPECT_EQ(tex->GetTarget(), unsigned(GL_TEXTURE_CUBE_MAP));
  tex->Select();
  for (int f = 0; f < 6; f++) {
    SCOPED_TRACE(f);
    const std::vector<uint8_t> px = marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0);
    // (0.2, 0.2, 0.3) below, (0.68, 0.757, 0.875) elsewhere.
    if (f == 3) {
      EXPECT_NEAR(px[0], 51, 1);
      EXPECT_NEAR(px[2], 77, 1);
    } else {
      EXPECT_NEAR(px[0], 173, 1);
      EXPECT_NEAR(px[2], 223, 1);
    }
  }
  // Render into face 4 alone.
  const DGL& gl = DGL::Get();
  Context()->BindFramebuffer(&c);
  c.SelectFace(4);
  gl.ClearColor(1, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  Context()->BindFramebuffer(nullptr);
  tex->Select();
  EXPECT_EQ(marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0)[0], 255);
  EXPECT_NEAR(marltest::ReadTexels(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0)[0], 173, 1);
}

}  // namespace
