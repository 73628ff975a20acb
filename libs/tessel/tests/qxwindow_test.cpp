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

#include <string>
#include <vector>

namespace
{
// At namespace scope because the hook is a plain function that receives only the text. Errors and
// warnings land in this one list, so a test can't tell them apart.
std::vector<std::string> gQXWindowReports;
void Capture(const char *text)
{
  // A std::string can't be built from a null pointer, so null is kept as an empty report and still
  // counts.
  gQXWindowReports.push_back(text ? text : "");
}

// Catches errors and warnings instead of logging them.
class QXWindowReports : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The list outlives each test, so reports of the previous one must go first.
    gQXWindowReports.clear();
    oldErr = qerr_sethook(Capture);
    oldWarn = qwarn_sethook(Capture);
  }
  void TearDown() override
  {
    qerr_sethook(oldErr);
    qwarn_sethook(oldWarn);
  }
  bool Saw(const std::string &text) const
  {
    for (const std::string &r : gQXWindowReports)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  QReportHook oldErr = nullptr, oldWarn = nullptr;
};
}  // namespace

TEST(QScale, MapsTheVirtualLayoutToTheRealSize)
{
  QScale s(800, 600);
  EXPECT_EQ(s.scaleX, 1);
  EXPECT_EQ(s.realValue, 1);
  // The scales are real size over virtual size: 1600 / 800 = 2 and 600 / 600 = 1.
  s.SetRealSize(1600, 600, 1);
  EXPECT_FLOAT_EQ(s.scaleX, 2);
  EXPECT_FLOAT_EQ(s.scaleY, 1);
  int x = 100, y = 50;
  // With scaleY at 1, a y of 50 that comes out as 100 shows that scale x was used.
  s.ScalePoint(&x, &y);  // both through scale x
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
  int rx = 100, ry = 50, rw = 80, rh = 40;
  s.ScaleRect(&rx, &ry, &rw, &rh);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(rw, 160);
  EXPECT_EQ(rh, 40);
  // ScaleY alone goes by scaleY, so 7 stays 7 while the calls above doubled their heights.
  EXPECT_FLOAT_EQ(s.ScaleY(7), 7);
  // Truncation, not rounding.
  s.SetRealSize(1000, 750, 1);  // 1.25
  // 3 * 1.25 = 3.75, which rounding would turn into 4.
  x = 3;
  y = 3;
  s.ScalePoint(&x, &y);
  EXPECT_EQ(x, 3);
}

TEST(QXWindowPlaceholders, DisplayCursorAndPrefsDefaults)
{
  QDisplay d;
  EXPECT_TRUE(d.Open());
  EXPECT_STREQ(d.ClassName(), "QDisplay");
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

TEST_F(QXWindowReports, WindowBeforeCreateKeepsItsRectAndFlagsAndStubsReport)
{
  QXWindow w(nullptr, 10, 20, 300, 200);
  EXPECT_STREQ(w.ClassName(), "QXWindow");
  EXPECT_FALSE(w.IsCreated());
  EXPECT_TRUE(w.IsNoFrame());
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_EQ(w.GetDepth(), 32);
  EXPECT_EQ(w.GetWidth(), 300);
  EXPECT_EQ(w.GetHeight(), 200);
  // Asking for a window-manager frame is what clears IsNoFrame.
  w.PrefWM(true);
  w.PrefFullScreen(true);
  EXPECT_FALSE(w.IsNoFrame());
  EXPECT_TRUE(w.IsFullScreen());
  w.Move(5, 6);
  w.Resize(50, 60);
  int x, y, wd, ht;
  w.GetRect(&x, &y, &wd, &ht);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(wd, 50);
  EXPECT_EQ(ht, 60);
  EXPECT_EQ(w.GetGLContext(), nullptr);
  w.Swap();  // no context: nothing happens

  // Lambdas without captures convert to plain function pointers, so each stub's call can sit in a
  // table beside the text it must report.
  struct Stub {
    void (*call)(QXWindow &);
    const char *text;
  } stubs[] = {
    {[](QXWindow &q) { q.Destroy(); }, "QXWindow:Destroy NYI"},
    {[](QXWindow &q) { q.SetTitle("x"); }, "QXWindow::SetTitle() nyi on Win32/Mac"},
    {[](QXWindow &q) { q.SetIconName("x"); }, "QXWindow::SetIconName() nyi/win32/Mac"},
    {[](QXWindow &q) { q.Lower(); }, "QXWindow::Lower() nyi/win32"},
    {[](QXWindow &q) { q.FocusKeys(); }, "QXWindow::FocusKeys() nyi/win32"},
    {[](QXWindow &q) { q.Map(); }, "QXWindow::Map() nyi/win32"},
    {[](QXWindow &q) { q.Unmap(); }, "QXWindow::Unmap() nyi/win32"},
  };
  for (const Stub &s : stubs) {
    // Emptied for each stub so that the count below covers a single call.
    gQXWindowReports.clear();
    s.call(w);
    // Must be an ASSERT: the next line reads element 0, which an empty list doesn't have.
    ASSERT_EQ(gQXWindowReports.size(), 1u) << s.text;
    EXPECT_NE(gQXWindowReports[0].find(s.text), std::string::npos) << gQXWindowReports[0];
  }
}

TEST_F(QXWindowReports, CursorHideAndShowAlwaysReachTheirState)
{
  QXWindow w(nullptr, 0, 0, 10, 10);
  // However many shows came before, one hide hides and one show shows.
  w.ShowCursor();
  EXPECT_TRUE(plat::CursorIsVisible());
  // Two surplus shows, after which a single HideCursor must still hide.
  plat::CursorShowCall(true);
  plat::CursorShowCall(true);
  w.HideCursor();
  EXPECT_FALSE(plat::CursorIsVisible());
  w.HideCursor();
  EXPECT_FALSE(plat::CursorIsVisible());
  // The reverse case: a surplus hide, after which a single ShowCursor must still show.
  plat::CursorShowCall(false);
  w.ShowCursor();
  EXPECT_TRUE(plat::CursorIsVisible());
  w.ShowCursor();
  EXPECT_TRUE(plat::CursorIsVisible());
}

TEST_F(QXWindowReports, ContextWithoutAWindowWarnsAndQXWindowReportsEverySelection)
{
  QGLContext c(nullptr, nullptr);
  EXPECT_TRUE(Saw("QGLContext(); wglCreateContext() failed to create OpenGL context; does not look good!"));
  EXPECT_STREQ(c.ClassName(), "QGLContext");
  EXPECT_EQ(c.GetHandle(), nullptr);
  // Drops the constructor's reports, leaving only those of Select.
  gQXWindowReports.clear();
  c.Select();
  // Selected twice on purpose: the warning has to come on every call, not just the first, hence
  // the count of 2 below.
  c.Select();
  int n = 0;
  for (const std::string &r : gQXWindowReports)
    if (r.find("QGLContext:Select(); drawable doesn't seem to be a QXWindow") != std::string::npos) n++;
  EXPECT_EQ(n, 2);
  // A selection that failed must not make the context the current one.
  EXPECT_NE(QGLContext::GetCurrent(), &c);
  // Copies start as identity; the viewport as zero.
  for (int i = 0; i < 16; i++) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
    EXPECT_EQ(c.GetProjectionCopy()[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(c.GetModelViewCopy()[i], (i % 5 == 0) ? 1.0f : 0.0f);
  }
}

TEST(QGLFramebufferStatusText, NamesEveryStatusAndUnknownCodes)
{
  struct Case {
    unsigned int code;
    const char *text;
  } cases[] = {
    {GL_FRAMEBUFFER_COMPLETE_EXT, "Framebuffer complete"},
    {0x8CD8, "Framebuffer incomplete, duplicate attachment"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Framebuffer incomplete, missing attachment"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "Framebuffer incomplete, attached images must have same dimensions\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "Framebuffer incomplete, attached images must have same format\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Framebuffer incomplete, missing draw buffer"},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Framebuffer incomplete, missing read buffer"},
    {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Unsupported framebuffer format"},
    {0, "<qopengl:err_unknown>"},
    {0x1234, "<qopengl:err_unknown>"},
  };
  // The comparison is exact, so the line break that ends two of the texts is part of what is
  // checked.
  for (const Case &c : cases) EXPECT_STREQ(QGLFramebufferStatusText(c.code), c.text);
}

TEST(QOpenGL, VersionDecidesTheOpenGL2EntryPointsAndBadNamesAreRefused)
{
  EXPECT_FALSE(QOpenGL::VersionHasGL2("1.5 Mesa"));
  EXPECT_FALSE(QOpenGL::VersionHasGL2(""));
  EXPECT_FALSE(QOpenGL::VersionHasGL2(nullptr));
  EXPECT_TRUE(QOpenGL::VersionHasGL2("2.0"));
  EXPECT_TRUE(QOpenGL::VersionHasGL2("4.5 (Compatibility Profile) Mesa 22.3.6"));
  QOpenGL t;
  EXPECT_EQ(t.flags, 0u);
  EXPECT_FALSE(t.setupDone);
  EXPECT_FALSE(t.IsExtensionSupported(""));
  // Two names in one string are refused, since a blank separates the names in an extension string.
  EXPECT_FALSE(t.IsExtensionSupported("GL_ARB_multitexture GL_EXT_blend_color"));
  // No context: no extension string.
  EXPECT_FALSE(t.IsExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(QXWindowReports, QCgCheckErrorsQXWindowReportsTheErrorAndAppendsTheListing)
{
  // Static because the captureless lambdas below can reach only variables with static storage. 0
  // means no error, 1 a compile error, 2 an error of another kind.
  static int pending = 0;
  static QCgErrorSource src = {
    [](void *, bool *compile) -> const char * {
      if (!pending) return nullptr;
      *compile = pending == 1;
      // Reading the error clears it, so each value set in pending is delivered once.
      pending = 0;
      return "The compile returned an error.";
    },
    [](void *) -> const char * { return "(3) : error C0000: syntax error"; },
  };
  QCgSetErrorSource(&src);
  qstring out;
  pending = 1;
  int ctx = 0;
  QCgCheckErrors("prog", &ctx, &out);
  // A compile error appends the message, a line break and then the listing.
  EXPECT_STREQ(out.cstr(), "The compile returned an error.\n(3) : error C0000: syntax error");
  EXPECT_TRUE(Saw("prog: The compile returned an error."));
  EXPECT_TRUE(Saw("  (3) : error C0000: syntax error"));
  // No error pending: nothing reported, string untouched.
  gQXWindowReports.clear();
  QCgCheckErrors("prog", &ctx, &out);
  EXPECT_TRUE(gQXWindowReports.empty());
  // A non-compile error without an out string.
  pending = 2;
  // Null is accepted for both the context and the string; the error is still reported.
  QCgCheckErrors("p2", nullptr, nullptr);
  EXPECT_TRUE(Saw("p2: The compile returned an error."));
  // The listing belongs to compile errors only, so with pending at 2 it must not appear.
  EXPECT_FALSE(Saw("  (3)"));
  // Takes the fake source out again so that later tests don't get its errors.
  QCgSetErrorSource(nullptr);
}
