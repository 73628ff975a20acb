// The OS-window classes without a display: the scaler, placeholders, the
// stubs' reports and the pieces of the GL context that need no context.
#include <tessel/qappprefs.h>
#include <tessel/qcursor.h>
#include <tessel/qdebug.h>
#include <tessel/qdisplay.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qscale.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Global because the report hooks are plain function pointers that receive just the text. Tests
// clear it midway to look at the reports of a single step.
std::vector<std::string> g_reports;
void Capture(const char* text) {
  g_reports.push_back(text ? text : "");
}

// Catches errors and warnings instead of logging them.
class QXWindowReports : public ::testing::Test {
 protected:
  // Each setter returns the hook it replaces; both are kept so that TearDown can put them back for
  // the tests that follow.
  void SetUp() override {
    g_reports.clear();
    oldErr = qerr_sethook(Capture);
    oldWarn = qwarn_sethook(Capture);
  }
  void TearDown() override {
    qerr_sethook(oldErr);
    qwarn_sethook(oldWarn);
  }
  // True when one captured report contains the text, so callers can leave out prefixes or line
  // ends.
  bool Saw(const std::string& text) const {
    for (const std::string& r : g_reports)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  QReportHook oldErr = nullptr, oldWarn = nullptr;
};
}  // namespace

TEST(QScale, MapsTheVirtualLayoutToTheRealSize) {
  QScale s(800, 600);
  EXPECT_EQ(s.scaleX, 1);
  EXPECT_EQ(s.realValue, 1);
  // The layout is 800 x 600, so 1600 / 800 = 2 across and 600 / 600 = 1 down.
  s.SetRealSize(1600, 600, 1);
  EXPECT_FLOAT_EQ(s.scaleX, 2);
  EXPECT_FLOAT_EQ(s.scaleY, 1);
  int x = 100, y = 50;
  s.ScalePoint(&x, &y);  // both through scale x
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
  int rx = 100, ry = 50, rw = 80, rh = 40;
  // The top, 50, and the height, 40, double as well, although the vertical scale is 1; ScaleY
  // below is the call that uses that scale.
  s.ScaleRect(&rx, &ry, &rw, &rh);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(rw, 160);
  EXPECT_EQ(rh, 40);
  EXPECT_FLOAT_EQ(s.ScaleY(7), 7);
  // Truncation, not rounding.
  s.SetRealSize(1000, 750, 1);  // 1.25
  // 3 x 1.25 = 3.75, which is cut to 3; rounding would give 4.
  x = 3;
  y = 3;
  s.ScalePoint(&x, &y);
  EXPECT_EQ(x, 3);
}

TEST(QXWindowPlaceholders, DisplayCursorAndPrefsDefaults) {
  QDisplay d;
  EXPECT_TRUE(d.Open());
  EXPECT_STREQ(d.ClassName(), "QDisplay");
  // The size is 32 x 32 although the constructor is passed 1, 1.
  QCursor c(1, 1);
  EXPECT_EQ(c.width, 32);
  EXPECT_EQ(c.height, 32);
  QAppPrefs p;
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_EQ(p.bits, 32);
  EXPECT_EQ(p.stencilBits, 8);
  EXPECT_EQ(p.alphaBits, 8);
  EXPECT_EQ(p.depthBits, 24);
  EXPECT_EQ(p.flags, 0);
}

TEST_F(QXWindowReports, WindowBeforeCreateKeepsItsRectAndFlagsAndStubsReport) {
  // The constructor just records the rectangle; the OS window comes with Create, which this test
  // doesn't call.
  QXWindow w(nullptr, 10, 20, 300, 200);
  EXPECT_STREQ(w.ClassName(), "QXWindow");
  EXPECT_FALSE(w.IsCreated());
  EXPECT_TRUE(w.IsNoFrame());
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_EQ(w.GetDepth(), 32);
  EXPECT_EQ(w.GetWidth(), 300);
  EXPECT_EQ(w.GetHeight(), 200);
  // Before Create the preferences are flags: asking for the window manager clears the no-frame
  // state, and full screen starts off.
  w.PrefWM(true);
  w.PrefFullScreen(true);
  EXPECT_FALSE(w.IsNoFrame());
  EXPECT_TRUE(w.IsFullScreen());
  // Without an OS window, Move and Resize still update the stored rectangle that the getters read.
  w.Move(5, 6);
  w.Resize(50, 60);
  QRect r;
  w.GetRect(&r);
  EXPECT_EQ(r, QRect(5, 6, 50, 60));
  EXPECT_EQ(w.GetX(), 5);
  EXPECT_EQ(w.GetY(), 6);
  EXPECT_EQ(w.GetGLContext(), nullptr);
  w.Swap();  // no context: nothing happens

  // Lambdas without captures convert to function pointers, so a plain table can pair each call
  // with its message.
  struct Stub {
    void (*call)(QXWindow&);
    const char* text;
  } stubs[] = {
      {[](QXWindow& q) { q.Destroy(); }, "QXWindow:Destroy NYI"},
      {[](QXWindow& q) { q.SetTitle("x"); }, "QXWindow::SetTitle() nyi on Win32/Mac"},
      {[](QXWindow& q) { q.SetIconName("x"); }, "QXWindow::SetIconName() nyi/win32/Mac"},
      {[](QXWindow& q) { q.Lower(); }, "QXWindow::Lower() nyi/win32"},
      {[](QXWindow& q) { q.FocusKeys(); }, "QXWindow::FocusKeys() nyi/win32"},
      {[](QXWindow& q) { q.Map(); }, "QXWindow::Map() nyi/win32"},
      {[](QXWindow& q) { q.Unmap(); }, "QXWindow::Unmap() nyi/win32"},
  };
  for (const Stub& s : stubs) {
    g_reports.clear();
    s.call(w);
    // Exactly one report per call; the assertion stops the test here because the next line reads
    // element 0.
    ASSERT_EQ(g_reports.size(), 1u) << s.text;
    EXPECT_NE(g_reports[0].find(s.text), std::string::npos) << g_reports[0];
  }
}

TEST_F(QXWindowReports, CursorHideAndShowAlwaysReachTheirState) {
  QXWindow w(nullptr, 0, 0, 10, 10);
  // However many shows came before, one hide hides and one show shows.
  w.ShowCursor();
  EXPECT_TRUE(platform::CursorIsVisible());
  // Two surplus shows: if hides and shows were merely counted, the single HideCursor below would
  // not be enough to hide the cursor.
  platform::CursorShowCall(true);
  platform::CursorShowCall(true);
  w.HideCursor();
  EXPECT_FALSE(platform::CursorIsVisible());
  w.HideCursor();
  EXPECT_FALSE(platform::CursorIsVisible());
  // One more hide on top of the two above, so a single ShowCursor has several to make up for.
  platform::CursorShowCall(false);
  w.ShowCursor();
  EXPECT_TRUE(platform::CursorIsVisible());
  w.ShowCursor();
  EXPECT_TRUE(platform::CursorIsVisible());
}

TEST_F(QXWindowReports, ContextWithoutAWindowWarnsAndReportsEverySelection) {
  // With no window to draw on, the constructor warns and leaves the handle null, but the object
  // can still be used.
  QGLContext c(nullptr, nullptr);
  EXPECT_TRUE(Saw("QGLContext(); wglCreateContext() failed to create OpenGL context; does not look good!"));
  EXPECT_STREQ(c.ClassName(), "QGLContext");
  EXPECT_EQ(c.GetHandle(), nullptr);
  // Drops the constructor's warnings so that the count below covers the two selections.
  g_reports.clear();
  c.Select();
  c.Select();
  int n = 0;
  for (const std::string& r : g_reports)
    if (r.find("QGLContext:Select(); drawable doesn't seem to be a QXWindow") != std::string::npos) n++;
  // A failed selection is not remembered as done: the second Select tries again and reports again,
  // and the context never becomes the current one.
  EXPECT_EQ(n, 2);
  EXPECT_NE(QGLContext::GetCurrent(), &c);
  // Copies start as identity; the viewport as zero.
  for (int i = 0; i < 16; i++) {
    // In a 4 x 4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the indices
    // divisible by 5.
    EXPECT_EQ(c.GetProjectionCopy()[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(c.GetModelViewCopy()[i], (i % 5 == 0) ? 1.0f : 0.0f);
  }
}

TEST(QGLFramebufferStatusText, NamesEveryStatusAndUnknownCodes) {
  // Whole strings are compared, so the line end that closes two of the texts is part of what is
  // expected. The last two codes match no status and get the fallback text.
  struct Case {
    unsigned int code;
    const char* text;
  } cases[] = {
      {GL_FRAMEBUFFER_COMPLETE_EXT, "Framebuffer complete"},
      {0x8CD8, "Framebuffer incomplete, duplicate attachment"},
      {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Framebuffer incomplete, missing attachment"},
      {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT,
       "Framebuffer incomplete, attached images must have same dimensions\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT,
       "Framebuffer incomplete, attached images must have same format\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Framebuffer incomplete, missing draw buffer"},
      {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Framebuffer incomplete, missing read buffer"},
      {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Unsupported framebuffer format"},
      {0, "<qopengl:err_unknown>"},
      {0x1234, "<qopengl:err_unknown>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(QGLFramebufferStatusText(c.code), c.text);
}

TEST(QOpenGL, VersionDecidesTheOpenGL2EntryPointsAndBadNamesAreRefused) {
  // The leading number decides; an empty or null version string counts as too old, so it needs no
  // check by the caller.
  EXPECT_FALSE(QOpenGL::VersionHasGL2("1.5 Mesa"));
  EXPECT_FALSE(QOpenGL::VersionHasGL2(""));
  EXPECT_FALSE(QOpenGL::VersionHasGL2(nullptr));
  EXPECT_TRUE(QOpenGL::VersionHasGL2("2.0"));
  EXPECT_TRUE(QOpenGL::VersionHasGL2("4.5 (Compatibility Profile) Mesa 22.3.6"));
  QOpenGL t;
  EXPECT_EQ(t.flags, 0u);
  EXPECT_FALSE(t.setupDone);
  // An empty name, or one with a space in it, is not a valid extension name.
  EXPECT_FALSE(t.IsExtensionSupported(""));
  EXPECT_FALSE(t.IsExtensionSupported("GL_ARB_multitexture GL_EXT_blend_color"));
  // No context: no extension string.
  EXPECT_FALSE(t.IsExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(QXWindowReports, QCgCheckErrorsReportsTheErrorAndAppendsTheListing) {
  static int pending = 0;
  static QCgErrorSource src = {
      [](void*, bool* compile) -> const char* {
        if (!pending) return nullptr;
        *compile = pending == 1;
        // Reading the error clears it, so one setting yields one error.
        pending = 0;
        return "The compile returned an error.";
      },
      [](void*) -> const char* { return "(3) : error C0000: syntax error"; },
  };
  // The source is installed globally by address; src is static and thus outlives its use, and the
  // null at the end removes it.
  QCgSetErrorSource(&src);
  qstring out;
  pending = 1;
  int ctx = 0;
  // A compile error adds the compiler's listing after a line break in the out string, and as an
  // indented line in the reports.
  QCgCheckErrors("prog", &ctx, &out);
  EXPECT_STREQ(out.cstr(), "The compile returned an error.\n(3) : error C0000: syntax error");
  EXPECT_TRUE(Saw("prog: The compile returned an error."));
  EXPECT_TRUE(Saw("  (3) : error C0000: syntax error"));
  // No error pending: nothing reported, string untouched.
  g_reports.clear();
  QCgCheckErrors("prog", &ctx, &out);
  EXPECT_TRUE(g_reports.empty());
  // A non-compile error without an out string.
  pending = 2;
  // Both the context and the out string may be null. With pending at 2 the compile flag is false,
  // so the listing is not fetched.
  QCgCheckErrors("p2", nullptr, nullptr);
  EXPECT_TRUE(Saw("p2: The compile returned an error."));
  EXPECT_FALSE(Saw("  (3)"));
  QCgSetErrorSource(nullptr);
}

TEST_F(QXWindowReports, CreateWithoutADisplayReportsAndGoesOnWithAContextThatDoesNothing) {
  // A display that does not exist: the window layer fails at once.
  setenv("DISPLAY", ":9999", 1);
  // Both variables have to be out of the way, or the window layer could still find a Wayland
  // display.
  unsetenv("WAYLAND_DISPLAY");
  if (platform::WindowDisplayAvailable()) GTEST_SKIP() << "a video driver works without a display";
  QXWindow w(nullptr, 0, 0, 100, 100);
  // Create returns true even though no OS window was made; IsCreated is what tells the difference.
  EXPECT_TRUE(w.Create());
  EXPECT_FALSE(w.IsCreated());
  EXPECT_TRUE(Saw("Can't register window class"));
  EXPECT_TRUE(Saw("(QXWindow) EnableOpenGL() can't get HDC for window"));
  EXPECT_TRUE(Saw("QGLContext(); wglCreateContext() failed to create OpenGL context; does not look good!"));
  // Callers always find a context on a created window; without a surface it
  // has no handle and its operations reach no OpenGL context.
  QGLContext* c = w.GetGLContext();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetHandle(), nullptr);
  EXPECT_EQ(c->GetDrawable(), &w);
  // These calls have no result to compare; the test is that they return without a context behind
  // them.
  c->Clear(GL_COLOR_BUFFER_BIT);
  c->SetPerspective(1000);
  c->StoreModelView();
  float mvp[16];
  c->GetModelViewProjectionF(mvp);
  for (float f : mvp) EXPECT_EQ(f, 0);
  g_reports.clear();
  // Starts with non-zero values so that the zeros written on failure can be told from an untouched
  // array.
  float o[3] = {1, 2, 3};
  c->UnProjectF(10, 10, 0.5f, o);
  EXPECT_TRUE(Saw("gluUnProject failed"));
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(o[2], 0);
  // Window calls too have to return quietly when there is no OS window.
  w.Swap();
  w.Raise();
  w.HideCursor();
  w.ShowCursor();
  // A second Create keeps the context it has.
  EXPECT_TRUE(w.Create());
  EXPECT_EQ(w.GetGLContext(), c);
}

namespace {
// A stand-in driver: an extension string, a version and a set of entry
// points that do not resolve.
const char* g_fakeExt = "";
const char* g_fakeVersion = "";
// Names the resolver answers with null; empty slots are skipped.
const char* g_missing[4] = {};
// Counts reads of the extension string, which shows whether a name was refused before the driver
// was asked.
int g_extReads = 0;
// Its address stands for a resolved entry point; it can be compared with null but must not be
// called.
char g_procToken;
// The callbacks read the globals at each call, so a test can change the driver's answers without
// installing it again.
const QOpenGL::Driver kFake = {
    []() -> const char* {
      g_extReads++;
      return g_fakeExt;
    },
    []() -> const char* { return "Fake vendor"; },
    []() -> const char* { return "Fake renderer"; },
    []() -> const char* { return g_fakeVersion; },
    [](const char* name) -> void* {
      for (const char* m : g_missing)
        if (m && std::strcmp(m, name) == 0) return nullptr;
      return &g_procToken;
    },
};

// The entry points are globals that outlast a QOpenGL object. Without this reset, a pointer
// fetched in one case would still be set in the next and hide a missing fetch.
void ClearEntryPoints() {
  qglBindBufferARB = nullptr;
  qglMapBufferARB = nullptr;
  qglActiveTextureARB = nullptr;
  qglDrawBuffersARB = nullptr;
  qglVertexAttribPointerARB = nullptr;
  qglLockArraysEXT = nullptr;
  qglBlitFramebufferEXT = nullptr;
  qglTexImage3D = nullptr;
}
}  // namespace

TEST_F(QXWindowReports, ExtensionTableWithAStandInDriver) {
  QOpenGL::SetDriver(&kFake);
  // The first case has three known names and so three bits, 0x2101 together. The second ends with
  // flags 0, yet its lock-arrays entry point is fetched. In the third, GL_ARB_multitextures must
  // not pass for GL_ARB_multitexture, which leaves 0x40 from the fog name.
  struct Case {
    const char *ext, *version;
    const char* missing;
    uint32_t flags;
    bool vbo, gl2, lockArrays;
  } cases[] = {
      // Every listed extension sets its flag; whole names only.
      {"GL_ARB_multitexture GL_EXT_framebuffer_blit GL_ARB_vertex_buffer_object", "1.5", nullptr,
       0x1 | 0x2000 | 0x100, true, false, false},
      // A vertex-buffer entry point missing: flag clear, warning.
      {"GL_ARB_vertex_buffer_object GL_EXT_compiled_vertex_array", "2.1", "glMapBufferARB", 0, false, true,
       true},
      {"GL_ARB_multitextures GL_NV_fog_distance", "4.5 (Compatibility Profile)", nullptr, 0x40, false, true,
       false},
  };
  for (const Case& c : cases) {
    g_fakeExt = c.ext;
    g_fakeVersion = c.version;
    g_missing[0] = c.missing;
    // Has to come before Setup, which fills the pointers checked below.
    ClearEntryPoints();
    g_reports.clear();
    QOpenGL t;
    t.Setup();
    EXPECT_EQ(t.flags, c.flags) << c.ext;
    EXPECT_EQ(t.HasFeature(QOpenGL::VERTEX_BUFFER_OBJECT), c.vbo) << c.ext;
    // The warning is expected exactly in the case that lists a missing entry point.
    EXPECT_EQ(Saw("QOpenGL: ARB_vertex_buffer_object extension found but not all functions resolved"),
              c.missing != nullptr)
        << c.ext;
    // Entry points of the OpenGL 2 set only from version 2 on.
    EXPECT_EQ(qglDrawBuffersARB != nullptr, c.gl2) << c.version;
    EXPECT_EQ(qglVertexAttribPointerARB != nullptr, c.gl2) << c.version;
    EXPECT_EQ(qglLockArraysEXT != nullptr, c.lockArrays) << c.ext;
    EXPECT_NE(qglTexImage3D, nullptr);  // fetched without a test
    // The multitexture entry point follows its extension flag, not the version.
    EXPECT_EQ(qglActiveTextureARB != nullptr, (c.flags & 0x1) != 0);
    EXPECT_STREQ(t.vendor.cstr(), "Fake vendor");
    EXPECT_STREQ(t.version.cstr(), c.version);
  }
  // A name with a space is refused without reading the extension string.
  QOpenGL t;
  g_extReads = 0;
  // This object never ran Setup, so the renderer text checked below was filled in by these calls,
  // before they refused the name.
  EXPECT_FALSE(t.IsExtensionSupported("GL_ARB_multitexture GL_NV_fog_distance"));
  EXPECT_FALSE(t.IsExtensionSupported(""));
  EXPECT_EQ(g_extReads, 0);
  EXPECT_STREQ(t.renderer.cstr(), "Fake renderer");  // strings re-read first
  ClearEntryPoints();
  QOpenGL::SetDriver(nullptr);
}
