// The OS window and its OpenGL context on a real display (the test run
// provides one Xvfb): pixel format, selection, the extension table read from
// the driver's own extension string, and the projection helpers against
// values worked out by hand.
#include <tessel/qappprefs.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qxwindow.h>

#include <platform/gl.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_reports;
void Capture(const char* text) {
  g_reports.push_back(text ? text : "");
}

struct V3 {
  float x, y, z;
};
struct M4 {
  float m[16];
};

class QXWindowGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY") && platform::WindowDisplayAvailable())
        << "needs a display: " << platform::WindowLastError();
    g_reports.clear();
    oldErr = qerr_sethook(Capture);
    oldWarn = qwarn_sethook(Capture);
    oldDbg = qdbg_sethook(Capture);
    hooked = true;
    QXWindow::SetAppInfo(&prefs, "GL test");
  }
  void TearDown() override {
    QXWindow::SetAppInfo(nullptr, nullptr);
    if (hooked) {
      qerr_sethook(oldErr);
      qwarn_sethook(oldWarn);
      qdbg_sethook(oldDbg);
    }
  }
  bool Saw(const std::string& text) const {
    for (const std::string& r : g_reports)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  static GLint GetInt(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
  }

  QAppPrefs prefs;
  QReportHook oldErr = nullptr, oldWarn = nullptr, oldDbg = nullptr;
  bool hooked = false;
};
}  // namespace

TEST_F(QXWindowGL, CreateOpensTheAskedPixelFormatWithACurrentContext) {
  QXWindow w(nullptr, 40, 50, 320, 240);
  ASSERT_TRUE(w.Create());
  ASSERT_TRUE(w.IsCreated()) << (g_reports.empty() ? "" : g_reports[0]);
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(QGLContext::GetCurrent(), c);
  EXPECT_EQ(platform::GLGetCurrentContext(), c->GetHandle());
  EXPECT_EQ(c->GetDrawable(), &w);
  EXPECT_EQ(GetInt(GL_RED_BITS) + GetInt(GL_GREEN_BITS) + GetInt(GL_BLUE_BITS), 24);
  EXPECT_EQ(GetInt(GL_ALPHA_BITS), 8);
  EXPECT_EQ(GetInt(GL_DEPTH_BITS), 24);
  EXPECT_EQ(GetInt(GL_STENCIL_BITS), 8);
  EXPECT_EQ(GetInt(GL_DOUBLEBUFFER), 1);
  // Left in the two-dimensional set-up, drawing into the back buffer.
  int vx, vy, vw, vh;
  c->GetViewport(&vx, &vy, &vw, &vh);
  EXPECT_EQ(vw, 320);
  EXPECT_EQ(vh, 240);
  EXPECT_EQ(GetInt(GL_DRAW_BUFFER), GL_BACK);
  // The clear "of the front buffer" waits for the frame's present.
  EXPECT_TRUE(c->IsFrontDrawn());
  EXPECT_TRUE(c->PresentFront());
  EXPECT_FALSE(c->PresentFront());
  EXPECT_FALSE(QGLCheckErrors("create"));

  int x, y, ww, wh;
  platform::WindowGetRect(w.GetPlatformWindow(), &x, &y, &ww, &wh);
  EXPECT_EQ(ww, 320);
  EXPECT_EQ(wh, 240);
  w.Resize(400, 300);
  w.Move(70, 80);
  platform::WindowGetRect(w.GetPlatformWindow(), &x, &y, &ww, &wh);
  EXPECT_EQ(ww, 400);
  EXPECT_EQ(wh, 300);
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 80);
  w.RemoveMaximizeButton();
  bool mn, mx;
  platform::WindowGetBoxes(w.GetPlatformWindow(), &mn, &mx);
  EXPECT_TRUE(mn);
  EXPECT_FALSE(mx);
  w.Swap();
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

TEST_F(QXWindowGL, ExtensionTableFollowsTheDriversExtensionString) {
  QXWindow w(nullptr, 0, 0, 64, 64);
  w.Create();
  ASSERT_NE(w.GetGLContext(), nullptr);
  QOpenGL* t = w.GetGLContext()->GetOpenGL();
  ASSERT_TRUE(t->setupDone);
  const char* ext = (const char*)glGetString(GL_EXTENSIONS);
  ASSERT_NE(ext, nullptr);
  // Whole-word search done independently of the layer.
  auto has = [ext](const char* name) {
    std::string list = std::string(" ") + ext + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
  };
  struct Row {
    uint32_t flag;
    const char* name;
  } rows[] = {
      {0x1, "GL_ARB_multitexture"},
      {0x2, "GL_ARB_texture_env_add"},
      {0x4, "GL_ARB_texture_env_combine"},
      {0x8, "GL_EXT_blend_color"},
      {0x10, "GL_EXT_separate_specular_color"},
      {0x20, "GL_EXT_texture_filter_anisotropic"},
      {0x40, "GL_NV_fog_distance"},
      {0x80, "GL_ARB_texture_env_dot3"},
      {0x100, "GL_ARB_vertex_buffer_object"},
      {0x200, "GL_ARB_texture_compression"},
      {0x400, "GL_EXT_texture_lod_bias"},
      {0x800, "GL_EXT_framebuffer_object"},
      {0x1000, "GL_EXT_framebuffer_multisample"},
      {0x2000, "GL_EXT_framebuffer_blit"},
      {0x4000, "GL_EXT_packed_depth_stencil"},
      {0x8000, "GL_NV_framebuffer_multisample_coverage"},
      {0x10000, "GL_ARB_geometry_shader4"},
  };
  uint32_t want = 0;
  for (const Row& r : rows) {
    EXPECT_EQ(t->HasFeature(r.flag), has(r.name)) << r.name;
    EXPECT_EQ(t->IsExtensionSupported(r.name), has(r.name)) << r.name;
    if (has(r.name)) want |= r.flag;
  }
  EXPECT_EQ(t->flags, want);
  EXPECT_EQ(w.GetGLContext()->HasFeature(QOpenGL::MULTITEXTURE), has("GL_ARB_multitexture"));
  // Mesa offers these; their entry points must then be there.
  EXPECT_TRUE(t->HasFeature(QOpenGL::MULTITEXTURE));
  EXPECT_NE(qglActiveTextureARB, nullptr);
  EXPECT_TRUE(t->HasFeature(QOpenGL::VERTEX_BUFFER_OBJECT));
  EXPECT_NE(qglBindBufferARB, nullptr);
  EXPECT_NE(qglGetBufferPointervARB, nullptr);
  EXPECT_TRUE(t->HasFeature(QOpenGL::FRAMEBUFFER_OBJECT));
  EXPECT_NE(qglBindFramebufferEXT, nullptr);
  EXPECT_NE(qglGenerateMipmapEXT, nullptr);
  EXPECT_NE(qglTexImage3D, nullptr);
  // Identification strings are those of the driver.
  EXPECT_STREQ(t->vendor.cstr(), (const char*)glGetString(GL_VENDOR));
  EXPECT_STREQ(t->renderer.cstr(), (const char*)glGetString(GL_RENDERER));
  EXPECT_STREQ(t->version.cstr(), (const char*)glGetString(GL_VERSION));
  if (QOpenGL::VersionHasGL2(t->version.cstr())) {
    EXPECT_NE(qglDrawBuffersARB, nullptr);
  }
  // A prefix of a real name is not an extension.
  EXPECT_FALSE(t->IsExtensionSupported("GL_ARB_multi"));
  EXPECT_FALSE(t->IsExtensionSupported("GL_ARB_multitexture GL_ARB_texture_env_add"));
  // The table is set up once.
  t->flags = 0x1234;
  t->Setup();
  EXPECT_EQ(t->flags, 0x1234u);
}

TEST_F(QXWindowGL, SelectionSwitchesOnlyWhenAnotherContextIsCurrent) {
  QXWindow a(nullptr, 0, 0, 64, 64), b(nullptr, 100, 0, 64, 64);
  a.Create();
  b.Create();
  QGLContext *ca = a.GetGLContext(), *cb = b.GetGLContext();
  ASSERT_TRUE(ca && cb);
  ca->Select();
  ca->Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(QGLContext::GetCurrent(), ca);
  // Behind the class's back: release the context. Operations on the context
  // that the class holds current do not switch again.
  platform::GLMakeCurrent(nullptr, nullptr);
  ca->Clear(GL_COLOR_BUFFER_BIT);
  ca->Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(platform::GLGetCurrentContext(), nullptr);
  // Another context switches first.
  cb->Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(platform::GLGetCurrentContext(), cb->GetHandle());
  EXPECT_EQ(QGLContext::GetCurrent(), cb);
  // A forced selection makes a current in OpenGL without moving the pointer,
  // so the next implicit selection of a selects it properly.
  ca->Select(nullptr, &b, QGLContext::SELECT_FORCE);
  EXPECT_EQ(platform::GLGetCurrentContext(), ca->GetHandle());
  EXPECT_EQ(QGLContext::GetCurrent(), cb);
  EXPECT_EQ(ca->GetReadDrawable(), &b);
  ca->Enable(GL_BLEND);
  EXPECT_EQ(QGLContext::GetCurrent(), ca);
  EXPECT_EQ(ca->GetReadDrawable(), nullptr);  // cleared by the implicit selection
  // A drawable that is not an OS window is refused.
  struct NotAWindow : QDrawable {
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
  } bitmap;
  g_reports.clear();
  cb->Select(&bitmap, nullptr, QGLContext::SELECT_FORCE);
  EXPECT_TRUE(Saw("QGLContext:Select(); drawable doesn't seem to be a QXWindow"));
  EXPECT_EQ(cb->GetDrawable(), &b);
}

TEST_F(QXWindowGL, FrontBufferDrawingGoesToTheBackBuffer) {
  QXWindow w(nullptr, 0, 0, 32, 32);
  w.Create();
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  c->PresentFront();
  c->SetDrawBuffer(GL_FRONT);
  EXPECT_EQ(GetInt(GL_DRAW_BUFFER), GL_BACK);
  c->SetReadBuffer(GL_FRONT);
  EXPECT_EQ(GetInt(GL_READ_BUFFER), GL_BACK);
  glClearColor(1, 0, 0, 1);
  c->Clear(GL_COLOR_BUFFER_BIT);
  // A screenshot reads it back before the present.
  unsigned char px[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_TRUE(c->PresentFront());
  c->SetDrawBuffer(GL_BACK);
  EXPECT_FALSE(c->IsFrontDrawn());
}

TEST_F(QXWindowGL, Set2DProjectsOneUnitToOnePixel) {
  QXWindow w(nullptr, 0, 0, 640, 480);
  w.Create();
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  c->Set2D();
  c->StoreProjection();
  c->StoreModelView();
  // Projection identity; the ortho sits on the model view.
  const float *p = c->GetProjectionCopy(), *mv = c->GetModelViewCopy();
  for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], (i % 5 == 0) ? 1.0f : 0.0f);
  EXPECT_FLOAT_EQ(mv[0], 2.0f / 640);
  EXPECT_FLOAT_EQ(mv[5], 2.0f / 480);
  EXPECT_FLOAT_EQ(mv[10], -1);
  EXPECT_FLOAT_EQ(mv[12], -1);
  EXPECT_FLOAT_EQ(mv[13], -1);
  struct Case {
    V3 in, win;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0.5f}},
      {{100, 50, 0}, {100, 50, 0.5f}},
      {{640, 480, 0.5f}, {640, 480, 0.25f}},  // ortho flips z: window z = (1 - z) / 2
      {{-10, 20, -1}, {-10, 20, 1}},
  };
  for (const Case& k : cases) {
    V3 o;
    c->Project(k.in, &o);
    EXPECT_NEAR(o.x, k.win.x, 1e-3f);
    EXPECT_NEAR(o.y, k.win.y, 1e-3f);
    EXPECT_NEAR(o.z, k.win.z, 1e-6f);
    V3 back;
    c->UnProject(k.win, &back);
    EXPECT_NEAR(back.x, k.in.x, 1e-3f);
    EXPECT_NEAR(back.y, k.in.y, 1e-3f);
    EXPECT_NEAR(back.z, k.in.z, 1e-5f);
  }
  M4 mvp;
  c->GetModelViewProjection(&mvp);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(mvp.m[i], mv[i]);
}

TEST_F(QXWindowGL, SetPerspectiveKeepsPixelsAtDepthZero) {
  QXWindow w(nullptr, 0, 0, 640, 480);
  w.Create();
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  c->Set2D();  // viewport 0, 0, 640, 480
  c->SetPerspective(1000);
  c->StoreProjection();
  c->StoreModelView();
  // Frustum (-0.32, 0.32, -0.24, 0.24, 1, 100000); eye 1000 units away.
  const float *p = c->GetProjectionCopy(), *mv = c->GetModelViewCopy();
  EXPECT_NEAR(p[0], 2 / 0.64f, 1e-4f);
  EXPECT_NEAR(p[5], 2 / 0.48f, 1e-4f);
  EXPECT_EQ(p[11], -1);
  EXPECT_EQ(mv[14], -1000);
  // At depth 0 a unit is a pixel from the centre (320, 240).
  const double f = 100000, n = 1;
  const float zWin = float(((f + n) / (f - n) * 1000 - 2 * f * n / (f - n)) / 1000 + 1) / 2;
  struct Case {
    V3 in, win;
  } cases[] = {
      {{0, 0, 0}, {320, 240, zWin}},
      {{100, 50, 0}, {420, 290, zWin}},
      {{-320, -240, 0}, {0, 0, zWin}},
  };
  for (const Case& k : cases) {
    V3 o;
    c->Project(k.in, &o);
    EXPECT_NEAR(o.x, k.win.x, 1e-3f);
    EXPECT_NEAR(o.y, k.win.y, 1e-3f);
    EXPECT_NEAR(o.z, k.win.z, 1e-6f);
    V3 back;
    c->UnProject(o, &back);
    EXPECT_NEAR(back.x, k.in.x, 0.05f);
    EXPECT_NEAR(back.y, k.in.y, 0.05f);
    EXPECT_NEAR(back.z, k.in.z, 0.5f);  // depth precision near the far plane
  }
  // Half-way to the eye (z = 500) a unit covers two pixels.
  V3 o;
  c->Project(V3{100, 0, 500}, &o);
  EXPECT_NEAR(o.x, 520, 1e-3f);
}

TEST_F(QXWindowGL, PerspectiveAndLookAtStoreTheirMatrices) {
  QXWindow w(nullptr, 0, 0, 200, 100);
  w.Create();
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  c->SetViewport(0, 0, 200, 100);
  c->MatrixMode(GL_PROJECTION);
  c->LoadIdentity();
  c->Perspective(90, 2, 1, 3);  // f = 1
  const float* p = c->GetProjectionCopy();
  const float wantP[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
  float gl[16];
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  for (int i = 0; i < 16; i++) {
    EXPECT_NEAR(p[i], wantP[i], 1e-6f) << i;
    EXPECT_NEAR(gl[i], wantP[i], 1e-6f) << i;
  }
  c->MatrixMode(GL_MODELVIEW);
  c->LoadIdentity();
  // From +x looking at the origin, y up: rows (0,0,-1), (0,1,0), (1,0,0),
  // and the origin 5 units in front.
  c->LookAt(5, 0, 0, 0, 0, 0, 0, 1, 0);
  const float wantMv[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1};
  const float* mv = c->GetModelViewCopy();
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  for (int i = 0; i < 16; i++) {
    EXPECT_NEAR(mv[i], wantMv[i], 1e-6f) << i;
    EXPECT_NEAR(gl[i], wantMv[i], 1e-6f) << i;
  }
  // (0, 1, -2): eye (2, 1, -5); clip (1, 1, 7, 5) -> ndc (0.2, 0.2, 1.4).
  V3 o;
  c->Project(V3{0, 1, -2}, &o);
  EXPECT_NEAR(o.x, 120, 1e-3f);
  EXPECT_NEAR(o.y, 60, 1e-3f);
  EXPECT_NEAR(o.z, 1.2f, 1e-5f);
  // A viewport that does not start at the corner shifts the window point,
  // and the un-projection takes it back through the same viewport.
  c->SetViewport(10, 20, 200, 100);
  c->Project(V3{0, 1, -2}, &o);
  EXPECT_NEAR(o.x, 130, 1e-3f);
  EXPECT_NEAR(o.y, 80, 1e-3f);
  V3 back;
  c->UnProject(o, &back);
  EXPECT_NEAR(back.x, 0, 1e-4f);
  EXPECT_NEAR(back.y, 1, 1e-4f);
  EXPECT_NEAR(back.z, -2, 1e-4f);
  M4 mvp;
  c->GetModelViewProjection(&mvp);
  // projection x model view, element (0, 2) = 0.5 * 1 (row 0 of P, column 2 of MV).
  EXPECT_NEAR(mvp.m[8], -0.5f, 1e-6f);
}

TEST_F(QXWindowGL, DiagnosticsReportErrorsAndDumpState) {
  QXWindow w(nullptr, 0, 0, 32, 32);
  w.Create();
  ASSERT_NE(w.GetGLContext(), nullptr);
  g_reports.clear();
  EXPECT_FALSE(QGLCheckErrors("clean"));
  glEnable(0x7FFF);  // not an enable cap
  EXPECT_TRUE(QGLCheckErrors("lbl"));
  EXPECT_TRUE(Saw("lbl: OpenGL error (1280): invalid enumerant"));
  EXPECT_FALSE(QGLCheckErrors("again"));
  g_reports.clear();
  QGLDumpState("dump");
  ASSERT_GE(g_reports.size(), 12u);
  EXPECT_EQ(g_reports[0].rfind("OpenGL state: (context ", 0), 0u);
  EXPECT_TRUE(Saw(") (dump)\n"));
  EXPECT_TRUE(Saw("Raster position valid: 1\n"));
  EXPECT_TRUE(Saw("RGBA mode: 1, double buffer: 1\n"));
  EXPECT_TRUE(Saw("Unpack : rowlength=0, skip rows=0, skip pixels=0, alignment=4\n"));
  EXPECT_EQ(g_reports.back(), "----------------\n");

  w.GetGLContext()->SetSeparateSpecular(true);
  if (w.GetGLContext()->HasFeature(QOpenGL::SEPARATE_SPECULAR_COLOR)) {
    EXPECT_EQ(GetInt(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
    w.GetGLContext()->SetSeparateSpecular(false);
    EXPECT_EQ(GetInt(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);
  }
}

TEST_F(QXWindowGL, FramebufferBindingsRecordAndReturnThePreviousOne) {
  QXWindow w(nullptr, 0, 0, 32, 32);
  w.Create();
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->HasFeature(QOpenGL::FRAMEBUFFER_OBJECT));
  GLuint ids[2];
  qglGenFramebuffersEXT(2, ids);
  static GLuint sIds[2];
  sIds[0] = ids[0];
  sIds[1] = ids[1];
  // Stand-ins for frame-buffer textures: the hook gives plain id 0 or the
  // "multisample" id 1 of the texture at that address.
  static char texA, texB;
  QGLContext::SetFramebufferIdHook([](DFBOTexture* t, bool ms) -> unsigned int {
    (void)t;
    return sIds[ms ? 1 : 0];
  });
  DFBOTexture *a = reinterpret_cast<DFBOTexture*>(&texA), *b = reinterpret_cast<DFBOTexture*>(&texB);
  EXPECT_EQ(c->BindFramebuffer(a, false), nullptr);
  EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING_EXT), GLint(ids[0]));
  EXPECT_EQ(c->BindDrawFramebuffer(b, true), a);
  EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING_EXT), GLint(ids[1]));
  EXPECT_EQ(c->BindReadFramebuffer(nullptr), a);
  EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING_EXT), 0);
  EXPECT_EQ(c->BindFramebuffer(nullptr), b);
  EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING_EXT), 0);
  QGLContext::SetFramebufferIdHook(nullptr);
  qglDeleteFramebuffersEXT(2, ids);
}

TEST_F(QXWindowGL, ChildWindowDrawsIntoItsOwnerWithASharedContext) {
  QXWindow shell(nullptr, 0, 0, 200, 150);
  shell.Create();
  QXWindow child(&shell, 10, 10, 50, 40);
  child.Create();
  ASSERT_NE(child.GetGLContext(), nullptr);
  EXPECT_FALSE(child.IsCreated());  // no OS window of its own
  EXPECT_EQ(child.GetPlatformWindow(), shell.GetPlatformWindow());
  int vw, vh;
  child.GetGLContext()->GetViewport(nullptr, nullptr, &vw, &vh);
  EXPECT_EQ(vw, 50);
  EXPECT_EQ(vh, 40);
  shell.GetGLContext()->Select();
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  child.GetGLContext()->Select();
  EXPECT_TRUE(glIsTexture(tex));
}

TEST_F(QXWindowGL, FullScreenWindowWarnsWhenTheModeCannotBeSetAndGoesOn) {
  prefs.width = 123;
  prefs.height = 45;
  prefs.flags = QAppPrefs::FULLSCREEN_ONE_ROW_SHORTER;
  QXWindow w(nullptr, 0, 0, 300, 200);
  w.PrefFullScreen(true);
  w.Create();
  EXPECT_TRUE(Saw("QXWindow: Can't set fullscreen mode 123x45x32"));
  ASSERT_TRUE(w.IsCreated());
  EXPECT_NE(w.GetGLContext(), nullptr);
  int ww, wh;
  platform::WindowGetRect(w.GetPlatformWindow(), nullptr, nullptr, &ww, &wh);
  EXPECT_EQ(ww, 300);
  EXPECT_EQ(wh, 199);  // one row shorter
}

TEST_F(QXWindowGL, BorderlessTopMostStyleOpens) {
  prefs.flags = QAppPrefs::BORDERLESS_TOPMOST;
  QXWindow w(nullptr, 5, 5, 100, 80);
  w.Create();
  EXPECT_TRUE(w.IsCreated());
  EXPECT_EQ(QGLContext::GetCurrent(), w.GetGLContext());
}

TEST_F(QXWindowGL, DeletingAnotherContextLeavesTheSurvivorSelectable) {
  QXWindow shell(nullptr, 0, 0, 64, 64);
  shell.Create();
  QGLContext* c = shell.GetGLContext();
  ASSERT_NE(c, nullptr);
  {
    QXWindow other(nullptr, 80, 0, 32, 32);
    other.Create();
    c->Select();
    EXPECT_EQ(QGLContext::GetCurrent(), c);
  }  // deleting the other window's context releases OpenGL's current context
  c->Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(platform::GLGetCurrentContext(), c->GetHandle());
  EXPECT_EQ(QGLContext::GetCurrent(), c);
}

TEST_F(QXWindowGL, FullScreenWindowTakesAnAvailableModeAndGivesItBack) {
  // The virtual screen offers its own size as a mode.
  int dw = 0, dh = 0;
  ASSERT_TRUE(platform::DisplayDesktopSize(&dw, &dh));
  prefs.width = dw;
  prefs.height = dh;
  {
    QXWindow w(nullptr, 0, 0, 300, 200);
    w.PrefFullScreen(true);
    platform::CursorShowCall(false);  // hidden before: a full-screen window shows it
    w.Create();
    EXPECT_FALSE(Saw("Can't set fullscreen mode")) << (g_reports.empty() ? "" : g_reports[0]);
    ASSERT_TRUE(w.IsCreated());
    EXPECT_TRUE(w.IsFullScreen());
    EXPECT_TRUE(platform::CursorIsVisible());
    int cw = 0, ch = 0;
    ASSERT_TRUE(platform::DisplayCurrentSize(&cw, &ch));
    EXPECT_EQ(cw, dw);
    EXPECT_EQ(ch, dh);
    // The window covers the display in that mode.
    int ww, wh;
    platform::WindowGetRect(w.GetPlatformWindow(), nullptr, nullptr, &ww, &wh);
    EXPECT_EQ(ww, dw);
    EXPECT_EQ(wh, dh);
    // Asking again while full screen succeeds quietly.
    g_reports.clear();
    w.SetFullScreenMode();
    EXPECT_TRUE(g_reports.empty());
  }
  // Destroyed: the display shows its desktop mode again.
  int cw = 0, ch = 0;
  ASSERT_TRUE(platform::DisplayCurrentSize(&cw, &ch));
  EXPECT_EQ(cw, dw);
  EXPECT_EQ(ch, dh);
}

TEST_F(QXWindowGL, ANewContextIsNotCurrentAndSelectionCanSkipTheExtensionTable) {
  QXWindow w(nullptr, 0, 0, 32, 32);
  w.Create();
  QGLContext* own = w.GetGLContext();
  ASSERT_NE(own, nullptr);
  QGLContext extra(&w, own);
  ASSERT_NE(extra.GetHandle(), nullptr);
  // Construction leaves the window's own context current.
  EXPECT_EQ(QGLContext::GetCurrent(), own);
  EXPECT_EQ(platform::GLGetCurrentContext(), own->GetHandle());
  extra.Select(&w, nullptr, QGLContext::SELECT_NO_EXTENSIONS);
  EXPECT_EQ(QGLContext::GetCurrent(), &extra);
  EXPECT_EQ(platform::GLGetCurrentContext(), extra.GetHandle());
  EXPECT_FALSE(extra.GetOpenGL()->setupDone);
  // The next selection that does not skip it sets the table up.
  own->Select();
  extra.Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(extra.GetOpenGL()->setupDone);
  EXPECT_EQ(extra.GetOpenGL()->flags, own->GetOpenGL()->flags);
}
