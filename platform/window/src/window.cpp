// SDL2 back end of the window layer.
#include <platform/window.h>

#include "window_internal.h"

#include <platform/window_clipboard.h>
#include <platform/window_events.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {
// Successful calls do not clear this, so the text tells about a call only when that call has just
// failed. Longer messages are cut to 511 characters.
char g_lastError[512] = "";
// Set on the first attempt whatever its result, so the video subsystem is started at most once
// from here.
bool g_videoTried = false, g_videoUp = false;
// Every window this layer opened, so that events find theirs by SDL id.
std::vector<Window*> g_windows;
// The system's cursor display count; the cursor shows while it is >= 0.
int g_cursorCount = 0;
// The handle matching SDL's current context, or null. GLMakeCurrent sets it, and the context
// queries below rely on it.
GLContext* g_current = nullptr;

// Call it right after the failing SDL call, since a later one may replace SDL's error text.
void SetError(const char* what) {
  std::snprintf(g_lastError, sizeof g_lastError, "%s: %s", what, SDL_GetError());
}

// The first call sets the hints and then starts SDL video, in that order because SDL reads them
// while starting. Later calls return the remembered result, so a display that appears after a
// failed start is not noticed.
bool VideoUp() {
  if (!g_videoTried) {
    g_videoTried = true;
    // SIGINT/SIGTERM stay with the process (the OS layer's handlers), not
    // turned into quit events; a full-screen window stays up when it loses
    // the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A real display only: SDL would otherwise fall back to an invisible
    // off-screen surface. An explicit SDL_VIDEODRIVER still wins.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // Without a display the drivers fail at once; nothing here waits.
    g_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!g_videoUp) SetError("SDL video");
  }
  return g_videoUp;
}

// These attributes are global to SDL and must be set before the window is created, as its surface
// is chosen from them then.
void SetFormatAttributes(const PixelFormat& f) {
  // Integer division: 24 gives 8 bits per channel, 16 gives 5.
  int per = f.colorBits / 3;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, per);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, per);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, per);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffer ? 1 : 0);
  // The renderer is written against the fixed-function pipeline.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}
}  // namespace

bool WindowDisplayAvailable() {
  return VideoUp();
}

// Unlike WindowDisplayAvailable, this only reports the state and never starts the video subsystem.
bool VideoIsUp() {
  return g_videoUp;
}

bool WindowMessagesPossible() {
  return g_videoUp && !g_windows.empty();
}

// Null for an id that is not in the list, such as that of a window already closed.
Window* WindowFromSdlId(unsigned id) {
  for (Window* w : g_windows)
    if (w->id == id) return w;
  return nullptr;
}

bool DisplayWorkArea(int* x, int* y, int* width, int* height) {
  SDL_Rect r = {};
  if (!VideoUp() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return true;
}

// Does not start the video subsystem: until something else has, the result is false and the
// position 0, 0.
bool MouseGlobalPosition(int* x, int* y) {
  int a = 0, b = 0;
  bool ok = g_videoUp;
  if (ok) SDL_GetGlobalMouseState(&a, &b);
  if (x) *x = a;
  if (y) *y = b;
  return ok;
}

// Shared body of the two size queries; query is the SDL function to ask, and index 0 is the first
// display.
static bool DisplaySize(int (*query)(int, SDL_DisplayMode*), int* width, int* height) {
  SDL_DisplayMode m = {};
  if (!VideoUp() || query(0, &m) != 0) return false;
  if (width) *width = m.w;
  if (height) *height = m.h;
  return true;
}

bool DisplayDesktopSize(int* width, int* height) {
  return DisplaySize(SDL_GetDesktopDisplayMode, width, height);
}

bool DisplayCurrentSize(int* width, int* height) {
  return DisplaySize(SDL_GetCurrentDisplayMode, width, height);
}

const char* WindowLastError() {
  return g_lastError;
}

// The window is created hidden, switched to its display mode if full screen, and only then shown,
// so the user does not see the steps between. A refused mode is not fatal: the window is still
// returned, and the reason is in WindowLastError.
Window* WindowOpen(const WindowDesc& d, bool* modeFailed) {
  if (modeFailed) *modeFailed = false;
  if (!VideoUp()) return nullptr;
  SetFormatAttributes(d.format);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (d.style == WINDOW_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
  // Only the frame is dropped here; WindowSetFullScreenMode does the real switch later. If that
  // fails, a frameless window of the asked size remains.
  if (d.style == WINDOW_FULLSCREEN) flags |= SDL_WINDOW_BORDERLESS;
  std::string title = Cp1252ToUtf8(d.title);
  SDL_Window* sw = SDL_CreateWindow(title.c_str(), d.x, d.y, d.width > 0 ? d.width : 1,
                                    d.height > 0 ? d.height : 1, flags);
  if (!sw) {
    SetError("SDL_CreateWindow");
    return nullptr;
  }
  Window* w = new Window;
  w->sdl = sw;
  w->id = SDL_GetWindowID(sw);
  g_windows.push_back(w);
  if (d.style == WINDOW_FULLSCREEN) {
    // Set even when the switch below fails, so WindowClose asks SDL to leave full screen in either
    // case.
    w->fullScreen = true;
    if (!WindowSetFullScreenMode(w, d.fullWidth, d.fullHeight, d.fullBits) && modeFailed) *modeFailed = true;
  }
  SDL_ShowWindow(sw);
  return w;
}

// The handle is invalid afterwards. Contexts made for the window are not deleted here; that is
// left to GLContextDelete.
void WindowClose(Window* w) {
  if (!w) return;
  // Taken off the list before it is destroyed, so WindowFromSdlId cannot hand out a freed window.
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), w), g_windows.end());
  if (w->fullScreen) SDL_SetWindowFullscreen(w->sdl, 0);  // gives the desktop mode back
  SDL_DestroyWindow(w->sdl);
  delete w;
}

bool WindowSetFullScreenMode(Window* w, int width, int height, int bits) {
  if (!w) return false;
  SDL_DisplayMode want = {}, got = {};
  want.w = width;
  want.h = height;
  // 24 and 32 bits ask for the same format; anything lower asks for 16-bit 5-6-5.
  want.format = bits >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  int display = SDL_GetWindowDisplayIndex(w->sdl);
  if (display < 0) display = 0;
  // SDL may offer a larger mode as the closest one, so the size must match exactly: asking for
  // 123x45 where 640x480 is the nearest fails. The pixel format is not compared.
  if (!SDL_GetClosestDisplayMode(display, &want, &got) || got.w != width || got.h != height) {
    std::snprintf(g_lastError, sizeof g_lastError, "no display mode %dx%dx%d", width, height, bits);
    return false;
  }
  // The mode is stored in the window first, because going full screen then switches the display to
  // it.
  if (SDL_SetWindowDisplayMode(w->sdl, &got) != 0 ||
      SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0) {
    SetError("SDL_SetWindowFullscreen");
    return false;
  }
  return true;
}

void WindowMove(Window* w, int x, int y) {
  if (w) SDL_SetWindowPosition(w->sdl, x, y);
}

void WindowResize(Window* w, int width, int height) {
  if (w) SDL_SetWindowSize(w->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
}

// A null window gives zeros, and null outputs are skipped.
void WindowGetRect(Window* w, int* x, int* y, int* width, int* height) {
  int a = 0, b = 0, c = 0, d = 0;
  if (w) {
    SDL_GetWindowPosition(w->sdl, &a, &b);
    SDL_GetWindowSize(w->sdl, &c, &d);
  }
  if (x) *x = a;
  if (y) *y = b;
  if (width) *width = c;
  if (height) *height = d;
}

void WindowRaise(Window* w) {
  if (!w) return;
  SDL_RaiseWindow(w->sdl);
}

void WindowSetTitle(Window* w, const char* title) {
  if (w) SDL_SetWindowTitle(w->sdl, Cp1252ToUtf8(title).c_str());
}

// The text belongs to SDL; copy it if it must outlive a title change or the window.
const char* WindowGetTitleUtf8(Window* w) {
  return w ? SDL_GetWindowTitle(w->sdl) : "";
}

void WindowSetBoxes(Window* w, bool minimise, bool maximise) {
  if (!w) return;
  w->minimiseBox = minimise;
  w->maximiseBox = maximise;
}

void WindowGetBoxes(Window* w, bool* minimise, bool* maximise) {
  if (minimise) *minimise = w && w->minimiseBox;
  if (maximise) *maximise = w && w->maximiseBox;
}

// Calls must balance: from 0, two hides give -2, and the cursor returns only after two shows. The
// count is kept even while video is down.
int CursorShowCall(bool show) {
  g_cursorCount += show ? 1 : -1;
  if (g_videoUp) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursorCount;
}

bool CursorIsVisible() {
  return g_cursorCount >= 0;
}

// Creating a context makes it current, as does preparing to share, so the previous window and
// context are saved first and restored before returning.
GLContext* GLContextCreate(Window* w, GLContext* share) {
  if (!w) return nullptr;
  SDL_Window* prevWin = SDL_GL_GetCurrentWindow();
  SDL_GLContext prev = SDL_GL_GetCurrentContext();
  if (share) {
    // SDL shares with the context that is current at creation.
    SDL_GL_MakeCurrent(w->sdl, share->sdl);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  } else {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  }
  SDL_GLContext c = SDL_GL_CreateContext(w->sdl);
  // The attribute is global to SDL, so it is reset to keep later contexts from sharing by
  // accident.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // Recorded before the restore below, which could overwrite SDL's error text.
  if (!c) SetError("SDL_GL_CreateContext");
  // Leave the previously current context current.
  SDL_GL_MakeCurrent(prevWin, prev);
  if (!c) return nullptr;
  GLContext* gc = new GLContext;
  gc->sdl = c;
  // Keeps g_current only if it still wraps the context just restored.
  if (g_current && g_current->sdl != prev) g_current = nullptr;
  return gc;
}

void GLContextDelete(GLContext* c) {
  if (!c) return;
  // A current context is released first, so that g_current does not point at freed memory.
  if (g_current == c) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    g_current = nullptr;
  }
  SDL_GL_DeleteContext(c->sdl);
  delete c;
}

bool GLMakeCurrent(Window* w, GLContext* c) {
  if (!g_videoUp) return false;
  if (SDL_GL_MakeCurrent(w ? w->sdl : nullptr, c ? c->sdl : nullptr) != 0) {
    SetError("SDL_GL_MakeCurrent");
    // After a failure no context counts as current, so the queries below report none until a later
    // call succeeds.
    g_current = nullptr;
    return false;
  }
  g_current = c;
  return true;
}

GLContext* GLGetCurrentContext() {
  return g_current;
}

void WindowSwap(Window* w) {
  if (w) SDL_GL_SwapWindow(w->sdl);
}

bool GLGetCurrentPixelFormat(PixelFormat* out) {
  if (!g_current) return false;
  int r = 0, g = 0, b = 0, a = 0, d = 0, s = 0, db = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &s);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &db);
  // Sums the channels, the reverse of the split in SetFormatAttributes: 8 + 8 + 8 gives 24.
  out->colorBits = r + g + b;
  out->alphaBits = a;
  out->depthBits = d;
  out->stencilBits = s;
  out->doubleBuffer = db != 0;
  return true;
}

bool GLIsCompatibilityProfile() {
  if (!g_current) return false;
  int mask = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
  // Only an explicit core profile fails; a mask of 0, with no profile named, passes.
  return mask != SDL_GL_CONTEXT_PROFILE_CORE;
}

bool GLSetSwapInterval(int interval) {
  return g_current && SDL_GL_SetSwapInterval(interval) == 0;
}

int GLGetSwapInterval() {
  return g_current ? SDL_GL_GetSwapInterval() : 0;
}

const SwapControl* GetSwapControl() {
  // X11 and Wayland drivers offer no frame lock or swap groups through SDL:
  // only the interval is there.
  static const SwapControl control = {GLSetSwapInterval, GLGetSwapInterval, nullptr, nullptr, nullptr,
                                      nullptr,           nullptr,           nullptr, nullptr, nullptr,
                                      nullptr,           nullptr,           nullptr};
  return &control;
}
bool InhibitScreenSaver() {
  // SDL's video layer holds the screen saver off for its own windows (X11
  // screen-saver suspension and the desktop's inhibit call) as long as this
  // hint says so; the hint is read when the video subsystem starts.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // With video down, only the hint is set; it takes effect when VideoUp starts the subsystem.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_DisableScreenSaver();
  // Reads the state back from SDL rather than assuming the request worked.
  return SDL_IsScreenSaverEnabled() == SDL_FALSE;
}

bool ScreenSaverInhibited() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsScreenSaverEnabled() == SDL_FALSE;
}

}  // namespace platform
