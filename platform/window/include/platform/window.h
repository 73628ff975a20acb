// The window layer: the program's one OS window (the shell) with its OpenGL
// compatibility context, over SDL2. Callers never see SDL; a window and a
// context are opaque handles. Nothing here blocks: without a display every
// open fails at once and says why through WindowLastError().
//
// Text given to this layer (titles) is Windows-1252 and is converted to
// UTF-8 here.
#pragma once

namespace platform {
struct Window;
struct GLContext;

// Framebuffer asked for (and, after creation, obtained). Colour bits are
// split evenly over red, green and blue (24 gives RGB8).
struct PixelFormat {
  int colorBits = 24;
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
  bool doubleBuffer = true;
};

enum WindowStyle {
  WINDOW_FRAMED = 0,      // caption and system menu, no sizing border
  WINDOW_BORDERLESS = 1,  // no frame, kept above other windows
  WINDOW_FULLSCREEN = 2,  // covers the display, display mode switched
};

struct WindowDesc {
  const char* title = "";         // Windows-1252
  int x = 0, y = 0;               // top-left corner on the desktop
  int width = 640, height = 480;  // client area in pixels
  WindowStyle style = WINDOW_FRAMED;
  // Display mode for WINDOW_FULLSCREEN.
  int fullWidth = 640, fullHeight = 480, fullBits = 32;
  PixelFormat format;
};

// Whether a display can be reached (initialises the video subsystem once;
// never blocks). False on a headless machine.
bool WindowDisplayAvailable();
// Size of the first display's desktop mode; false without a display.
bool DisplayDesktopSize(int* width, int* height);
// Size of the display mode the first display shows now (a full-screen
// window may have switched it); false without a display.
bool DisplayCurrentSize(int* width, int* height);
// The first display's desktop area without task bars and docks; false
// without a display.
bool DisplayWorkArea(int* x, int* y, int* width, int* height);
// The pointer's position on the desktop; false (and 0, 0) without a display.
bool MouseGlobalPosition(int* x, int* y);
// Text of the last failure of this layer ("" when none).
const char* WindowLastError();

// Opens a visible window with an OpenGL-capable surface of the asked pixel
// format; null on failure. A full-screen window whose display mode cannot be
// set stays open at the asked size and sets *modeFailed (when given).
Window* WindowOpen(const WindowDesc& desc, bool* modeFailed = nullptr);
// Restores the display mode of a full-screen window and closes it.
void WindowClose(Window* w);

void WindowMove(Window* w, int x, int y);
void WindowResize(Window* w, int width, int height);
void WindowGetRect(Window* w, int* x, int* y, int* width, int* height);
// Brings the window to the top with the keyboard focus.
void WindowRaise(Window* w);
void WindowSetTitle(Window* w, const char* title);
// The title as the system holds it (UTF-8).
const char* WindowGetTitleUtf8(Window* w);
// Switches the display to a mode of width x height x bits while the window
// is full screen; false when no such mode can be set.
bool WindowSetFullScreenMode(Window* w, int width, int height, int bits);
// The minimise box cannot be removed on this platform; the maximise box
// follows whether the window may be resized, which it never is. These keep
// the asked state so that callers can read it back.
void WindowSetBoxes(Window* w, bool minimise, bool maximise);
void WindowGetBoxes(Window* w, bool* minimise, bool* maximise);

// Cursor with a display count as the system keeps it: every hide call lowers
// the count, every show call raises it, and the cursor is visible while the
// count is 0 or more. Returns the new count.
int CursorShowCall(bool show);
bool CursorIsVisible();

// Creates an OpenGL compatibility-profile context for the window, sharing
// display lists and textures with share when given. The context that was
// current before stays current. Null on failure.
GLContext* GLContextCreate(Window* w, GLContext* share);
void GLContextDelete(GLContext* c);
// Makes c current on w (both may be null to release the current context).
bool GLMakeCurrent(Window* w, GLContext* c);
GLContext* GLGetCurrentContext();
// Presents the back buffer of w.
void WindowSwap(Window* w);
// The pixel format the current context obtained.
bool GLGetCurrentPixelFormat(PixelFormat* out);
// Whether the current context has the compatibility profile (fixed-function
// calls work).
bool GLIsCompatibilityProfile();
// Sets the swap interval of the current context (0 off, 1 vertical sync).
bool GLSetSwapInterval(int interval);
// The swap interval of the current context; 0 without one.
int GLGetSwapInterval();

// Swap timing beyond the interval: hardware frame lock and swap groups with
// barriers, which some professional cards offer for multi-display set-ups.
// Every entry may be null (absent on this display); on Linux only the swap
// interval is present.
struct SwapControl {
  bool (*setSwapInterval)(int interval);
  int (*getSwapInterval)();
  bool (*getFrameUsage)(float* usage);
  bool (*enableFrameLock)();
  bool (*disableFrameLock)();
  bool (*isEnabledFrameLock)(bool* enabled);
  bool (*queryFrameLockMaster)(bool* master);
  bool (*joinSwapGroup)(unsigned group);
  bool (*bindSwapBarrier)(unsigned group, unsigned barrier);
  bool (*querySwapGroup)(unsigned* group, unsigned* barrier);
  bool (*queryMaxSwapGroups)(unsigned* maxGroups, unsigned* maxBarriers);
  bool (*queryFrameCount)(unsigned* count);
  bool (*resetFrameCount)();
};
// The entries this platform offers (process-wide, never null).
const SwapControl* GetSwapControl();
// Keeps the screen saver and display power saving away while this program
// runs (released when it ends); nothing system-wide is changed and the
// pointer is not moved. Takes effect at once when the display is up, else
// when it opens. Returns true when in effect now.
bool InhibitScreenSaver();
// Whether the screen saver is held off for this program right now.
bool ScreenSaverInhibited();

}  // namespace platform
