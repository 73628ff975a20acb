#include <tessel/qappprefs.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qos.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
const QAppPrefs* g_prefs = nullptr;
const char* g_title = nullptr;

const QAppPrefs& Prefs() {
  static const QAppPrefs defaults;
  return g_prefs ? *g_prefs : defaults;
}
}  // namespace

void QXWindow::SetAppInfo(const QAppPrefs* prefs, const char* title) {
  g_prefs = prefs;
  g_title = title;
}

QXWindow::QXWindow(QXWindow* _owner, int _x, int _y, int _width, int _height)
    : win(nullptr),
      owner(_owner),
      glContext(nullptr),
      flags(FLAG_INITIAL),
      icon(nullptr),
      rect(_x, _y, _width, _height),
      modeSwitched(false) {}

QXWindow::~QXWindow() {
  delete glContext;
  glContext = nullptr;
  // Closing the OS window gives a switched display mode back.
  platform::WindowClose(win);
  win = nullptr;
}

platform::Window* QXWindow::GetPlatformWindow() const {
  if (win) return win;
  return owner ? owner->GetPlatformWindow() : nullptr;
}

bool QXWindow::Create() {
  // A second Create keeps what the first one made (the OS window and the
  // context would otherwise be lost without being closed).
  if (glContext) return true;
  const QAppPrefs& p = Prefs();
  if (!owner) {
    // The window layer holds the screen saver off once asked (QPowerSavingWakeUp).
    QSetPowerSavingHook([] { platform::InhibitScreenSaver(); });
    platform::WindowDesc d;
    d.title = g_title ? g_title : "Tessel";
    d.x = rect.x;
    d.y = rect.y;
    d.width = rect.wid;
    d.height = rect.hgt;
    if (IsFullScreen()) {
      d.style = platform::WINDOW_FULLSCREEN;
      if (p.flags & QAppPrefs::FULLSCREEN_ONE_ROW_SHORTER) d.height = rect.hgt - 1;
      d.fullWidth = p.width;
      d.fullHeight = p.height;
      d.fullBits = p.bits;
    } else if (p.flags & QAppPrefs::BORDERLESS_TOPMOST) {
      d.style = platform::WINDOW_BORDERLESS;
    } else {
      d.style = platform::WINDOW_FRAMED;
    }
    d.format.colorBits = 24;
    d.format.alphaBits = p.alphaBits;
    d.format.depthBits = p.depthBits;
    d.format.stencilBits = p.stencilBits;
    d.format.doubleBuffer = true;
    bool modeFailed = false;
    if (!platform::WindowDisplayAvailable()) {
      // No windowing system to register with (no display, headless run).
      qerr("Can't register window class");
      qerr("(QXWindow) %s", platform::WindowLastError());
    } else if (!(win = platform::WindowOpen(d, &modeFailed))) {
      // The surface could not get a matching pixel format.
      qerr("(QXWindow) ChoosePixelFormat() failed");
      qerr("(QXWindow) %s", platform::WindowLastError());
    } else if (IsFullScreen()) {
      if (modeFailed)
        qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", p.width, p.height, p.bits);
      else
        modeSwitched = true;
      // A full-screen window shows the cursor.
      ShowCursor();
    }
  }
  // Creation goes on without a surface: the context then has no handle, its
  // selections fail quietly and the window paints nothing, but callers always
  // find a context on a created window.
  if (!GetPlatformWindow()) qerr("(QXWindow) EnableOpenGL() can't get HDC for window");

  glContext = new QGLContext(this, owner ? owner->glContext : nullptr);
  glContext->Select(this);

  if (win) {
    Raise();
    // Default projection over the client area.
    glViewport(0, 0, rect.wid, rect.hgt);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(rect.wid) / double(rect.hgt ? rect.hgt : 1), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  glContext->Select(this);
  glContext->Set2D();
  // "Clear the front buffer": the back buffer here, presented with the
  // frame's next present.
  glContext->SetDrawBuffer(GL_FRONT);
  glContext->Clear(GL_COLOR_BUFFER_BIT);
  glContext->SetDrawBuffer(GL_BACK);
  return true;
}

void QXWindow::Destroy() {
  qerr("QXWindow:Destroy NYI");
}

void QXWindow::Swap() {
  if (!glContext) return;
  if (QGLContext::GetCurrent() != glContext) glContext->Select(this);
  glContext->Swap();
}

void QXWindow::Move(int nx, int ny) {
  rect.SetXY(nx, ny);
  if (win) platform::WindowMove(win, nx, ny);
}

void QXWindow::Resize(int w, int h) {
  rect.SetSize(w, h);
  if (win) platform::WindowResize(win, w, h);
}

void QXWindow::Raise() {
  if (win) platform::WindowRaise(win);
}

void QXWindow::SetFullScreenMode() {
  if (!IsFullScreen() || !win) return;
  const QAppPrefs& p = Prefs();
  if (platform::WindowSetFullScreenMode(win, p.width, p.height, p.bits))
    modeSwitched = true;
  else
    qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", p.width, p.height, p.bits);
}

static void SetBoxes(platform::Window* w, int minimise, int maximise) {
  bool mn, mx;
  platform::WindowGetBoxes(w, &mn, &mx);
  if (minimise >= 0) mn = minimise != 0;
  if (maximise >= 0) mx = maximise != 0;
  platform::WindowSetBoxes(w, mn, mx);
}

void QXWindow::AddMinimizeButton() {
  if (win) SetBoxes(win, 1, -1);
}
void QXWindow::RemoveMinimizeButton() {
  if (win) SetBoxes(win, 0, -1);
}
void QXWindow::AddMaximizeButton() {
  if (win) SetBoxes(win, -1, 1);
}
void QXWindow::RemoveMaximizeButton() {
  if (win) SetBoxes(win, -1, 0);
}

void QXWindow::HideCursor() {
  // Each call lowers the system's display count by one; the cursor is
  // hidden once it is below 0, however many shows came before. (Stopping at
  // a count below 1 would leave a count of 0, which still shows the cursor.)
  while (platform::CursorShowCall(false) >= 0) {
  }
}

void QXWindow::ShowCursor() {
  while (platform::CursorShowCall(true) < 0) {
  }
}

void QXWindow::PrefWM(bool on) {
  if (on)
    flags |= FLAG_WM_FRAME;
  else
    flags &= ~FLAG_WM_FRAME;
}

void QXWindow::PrefFullScreen(bool on) {
  if (on)
    flags |= FLAG_FULLSCREEN;
  else
    flags &= ~FLAG_FULLSCREEN;
}

void QXWindow::SetTitle(const char*) {
  qerr("QXWindow::SetTitle() nyi on Win32/Mac");
}

void QXWindow::SetIconName(const char*) {
  qerr("QXWindow::SetIconName() nyi/win32/Mac");
}

void QXWindow::Lower() {
  qerr("QXWindow::Lower() nyi/win32");
}

void QXWindow::FocusKeys() {
  qerr("QXWindow::FocusKeys() nyi/win32");
}

void QXWindow::Map() {
  qerr("QXWindow::Map() nyi/win32");
}

void QXWindow::Unmap() {
  qerr("QXWindow::Unmap() nyi/win32");
}
