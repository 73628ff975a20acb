// QWindow: a rectangle of the user interface with a parent, a canvas to
// draw with, flags, an event mask and a tab order; the base of every widget
// and dialog.
//
// Almost every window is soft: it has no OS window of its own and draws
// with OpenGL into the OS window of its nearest ancestor that has one. A
// window without a parent that asks to be real (MakeRealX, as the shell
// does) gets its own OS window (QXWindow). This platform has one OS window
// per program: a window with a parent that asks to be real stays soft.
//
// Coordinates: the rectangle's x and y are absolute (in the client area of
// the OS window the window is drawn in), the relative position is the one
// given to SetPos (in the parent). y grows downward.
//
// Lifecycle: constructed (not yet known to the window manager), preferences,
// Create (added on top of the window manager's stack), shown, hidden, moved
// and enabled any number of times, destroyed (removed from the window
// manager, its queued events cancelled). Windows are deleted by their
// creators.
//
// Main thread only.
#pragma once

#include <tessel/qdrawable.h>
#include <tessel/qrect.h>

#include <cstdint>

class DTexture;
class QXWindow;
struct QEvent;

class QWindow : public QDrawable {
 public:
  enum Flags : int32_t {
    HIDDEN = 1,
    DISABLED = 2,
    REALX = 4,  // has its own OS window
    CREATED = 8,
    MOTION_COMPRESSION = 0x10,
    NO_BACKGROUND_IMAGE = 0x40,
    PREF_WM = 0x80,  // OS window: a window-manager frame wanted
    PREF_FULLSCREEN = 0x100,
    NO_BACKGROUND = 0x400,  // paints no background
    DIALOG = 0x800,
    // Bits from 0x1000 up are the widgets' own.
  };
  // Event mask bits; the widgets use further ones.
  enum EventMask : int32_t {
    EM_SHORTCUT = 8,  // receives every key press before the focused window does
  };

  // parent null: a top-level window (the shell). The window gets a canvas
  // copied from the parent's (or one on itself without a parent) and its
  // position through SetPos.
  QWindow(QWindow* parent, int x, int y, int width, int height);
  ~QWindow() override;
  const char* ClassName() const override { return "QWindow"; }

  // A soft window needs an ancestor with an OS window (false and an error
  // without one); a real window opens its OS window. Then the window joins
  // the window manager on top.
  bool Create() override;
  void Destroy() override;
  int GetWidth() const override { return rect.wid; }
  int GetHeight() const override { return rect.hgt; }

  virtual void Hide();
  virtual void Show();
  // r: the part to paint in window coordinates, null for all. Does nothing
  // in the base.
  virtual void Paint(QRect* r = nullptr);
  // Calls the handler of the event's type; the handler's answer (true:
  // consumed). Types without a handler give false.
  virtual bool EvProcess(QEvent* e);
  virtual bool EvButtonPress(int button, int x, int y);
  virtual bool EvButtonRelease(int button, int x, int y);
  // Tab and Shift+Tab move the focus (unless the window manager's navigation
  // is off).
  virtual bool EvKeyPress(int key, int x, int y);
  virtual bool EvKeyRelease(int key, int x, int y);
  virtual bool EvMotionNotify(int x, int y);
  virtual bool EvExpose(int x, int y, int width, int height);
  virtual bool EvResize(int width, int height);
  virtual bool EvFocusIn();
  virtual bool EvFocusOut();
  virtual bool EvEnter();
  virtual bool EvLeave();

  // Creation preferences; refused (with a warning) after Create.
  void MakeRealX();
  void MakeSoftWindow();
  void PrefWM(bool on);
  void PrefFullScreen(bool on = true);
  void SetIcon(void* osIcon) { icon = osIcon; }

  // Geometry. repaint: invalidate the old and the new area.
  void SetPos(int x, int y, bool repaint = true);
  void Move(int dx, int dy, bool repaint = true);
  // Re-applies the relative position after the parent moved.
  void UpdatePos(bool repaint = true);
  void SetSize(int width, int height);
  void GetRect(QRect* r) const { *r = rect; }
  const QRect& GetRect() const { return rect; }
  void GetRelRect(QRect* r) const { *r = QRect(relX, relY, rect.wid, rect.hgt); }
  int GetX() const { return rect.x; }
  int GetY() const { return rect.y; }
  int GetRelX() const { return relX; }
  int GetRelY() const { return relY; }
  // The window's own OS window, else its nearest ancestor's; null when none
  // has one.
  QXWindow* GetQXWindow() const;
  // The rectangle moved by the stored positions of its OS window and that
  // window's owners (on the desktop for windows drawn in the shell).
  void GetOSPosition(QRect* r) const;

  bool IsVisible() const { return (flags & HIDDEN) == 0; }
  // Not disabled, and its dialog (when another window) enabled.
  bool IsEnabled() const;
  bool IsRealX() const { return (flags & REALX) != 0; }
  bool IsCreated() const { return (flags & CREATED) != 0; }
  bool IsDialog() const { return (flags & DIALOG) != 0; }
  // Not hidden, not disabled, and the mask shares a bit with the event mask.
  bool WantsEvents(int mask) const;
  bool HasFocus() const;
  bool IsDescendantOf(const QWindow* w) const;
  void Enable();
  void Disable();

  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags |= f; }
  void ClearFlags(int f) { flags &= ~f; }
  void SetEventMask(int mask) { eventMask = mask; }
  int GetEventMask() const { return eventMask; }
  // -2: one above the highest tab order of all windows; -1: none.
  void SetTabOrder(int n);
  void ClearTabOrder() { tabOrder = -1; }
  int GetTabOrder() const { return tabOrder; }
  void SetMotionCompression(bool on = true);
  bool HasMotionCompression() const { return (flags & MOTION_COMPRESSION) != 0; }
  void SetCompoundOwner(QWindow* w) { compoundOwner = w; }
  QWindow* GetCompoundOwner() const { return compoundOwner; }
  void SetUserValue(int v) { userValue = v; }
  int GetUserValue() const { return userValue; }
  QWindow* GetParent() const { return parent; }
  QWindow* GetDialog() const { return dialog; }
  // A dialog makes itself its own dialog (and its children copy it).
  void SetDialog(QWindow* d) { dialog = d; }
  QXWindow* GetOwnQXWindow() const { return xws; }

  // Asks for a repaint of r (window coordinates; null: all) by an expose
  // event, which the ring drops: painting is the program's paint pass.
  void Invalidate(QRect* r = nullptr);
  void PaintBackground();
  // Posts the event through the window manager.
  void SendEvent(QEvent* e);

  // Textures drawn into the window. The texture module registers how a
  // texture is bound and how large it is; until it does, painting a
  // texture draws nothing.
  typedef bool (*TextureBinder)(DTexture* t, int* width, int* height);
  static void SetTextureBinder(TextureBinder bind);
  // grid: x, y, cell width, cell height (null keeps the grid).
  void SetTexture(DTexture* t, const QRect* grid = nullptr);
  DTexture* GetTexture() const { return texture; }
  void SetTextureCell(int index, int offsetX = 0, int offsetY = 0);
  // The source rectangle of the texture to the destination rectangle of
  // the window.
  void PaintTexture(DTexture* t, const QRect& src, const QRect& dst);
  // The current cell of the window's own texture over the window.
  void PaintTexture();

 protected:
  QRect rect;
  int32_t relX, relY;
  void* icon;
  QXWindow* xws;  // own OS window (real windows), owned
  QWindow* parent;
  QWindow* dialog;
  QWindow* compoundOwner;
  int32_t flags;
  int32_t eventMask;
  int32_t tabOrder;
  int32_t userValue;
  DTexture* texture;
  QRect texGrid;
  int32_t texCell;
  int32_t texOffsetX, texOffsetY;

 private:
  void SetCanvasOrigin();
};
