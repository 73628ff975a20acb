// QXWindow: an OS window with its OpenGL context. A program has one, the
// shell's. A window with an owner makes no OS window of its own (this
// platform has no child OS windows): it draws into its owner's surface with
// a context that shares the owner's display lists and textures.
#pragma once

#include <tessel/qdrawable.h>
#include <tessel/qrect.h>

#include <cstdint>

class QGLContext;
struct QAppPrefs;
namespace platform {
struct Window;
}

class QXWindow : public QDrawable {
 public:
  enum Flags {
    FLAG_WM_FRAME = 1,  // a window-manager frame was requested
    FLAG_INITIAL = 4,   // set at construction, consulted nowhere
    FLAG_FULLSCREEN = 8,
  };

  QXWindow(QXWindow* owner, int x, int y, int width, int height);
  ~QXWindow() override;
  const char* ClassName() const override { return "QXWindow"; }

  // Opens the OS window and its context, sets the default projections and
  // clears the picture. Failures are reported and creation goes on.
  bool Create() override;
  void Destroy() override;
  int GetWidth() const override { return rect.wid; }
  int GetHeight() const override { return rect.hgt; }
  virtual void Swap();

  void Move(int x, int y);
  void Resize(int width, int height);
  void Raise();
  void SetFullScreenMode();
  void AddMinimizeButton();
  void RemoveMinimizeButton();
  void AddMaximizeButton();
  void RemoveMaximizeButton();
  // Hide lowers the cursor's display count until the cursor is hidden, show
  // raises it until it is visible.
  void HideCursor();
  void ShowCursor();

  int GetX() const { return rect.x; }
  int GetY() const { return rect.y; }
  void GetRect(QRect* r) const { *r = rect; }
  int GetDepth() const { return 32; }
  bool IsCreated() const { return win != nullptr; }
  bool IsNoFrame() const { return (flags & FLAG_WM_FRAME) == 0; }
  bool IsFullScreen() const { return (flags & FLAG_FULLSCREEN) != 0; }
  void PrefWM(bool on);
  void PrefFullScreen(bool on);
  void SetIcon(void* osIcon) { icon = osIcon; }

  void SetTitle(const char* title);
  void SetIconName(const char* name);
  void Lower();
  void FocusKeys();
  void Map();
  void Unmap();

  QGLContext* GetGLContext() const { return glContext; }
  QXWindow* GetOwner() const { return owner; }
  // The OS surface this window draws into (its owner's for a child).
  platform::Window* GetPlatformWindow() const;

  // The application frame hands over its display preferences and title
  // (both stay the frame's). Without them the defaults of QAppPrefs and the
  // title "Tessel" are used.
  static void SetAppInfo(const QAppPrefs* prefs, const char* title);

 private:
  platform::Window* win;  // own OS window, or null (child, or not created)
  QXWindow* owner;
  QGLContext* glContext;
  int32_t flags;
  void* icon;
  QRect rect;
  bool modeSwitched;
};
