// QButton: a push button that shows a text, one of eight drawn icons or a
// texture, and posts an event when it is clicked or its shortcut key is
// pressed. Composite widgets (combo box, spinner, scroll bar, tab control)
// and the dialogs are built from buttons.
//
// Pointer and key input, by pressed state (0 idle, 1 pressed with the
// pointer inside, 2 pressed with the pointer outside); "inside" counts the
// left and top edges in, the right and bottom edges out:
//
//   event                          | 0 idle                   | 1 pressed inside         | 2 pressed outside
//   -------------------------------+--------------------------+--------------------------+--------------------------
//   press button 1, enabled        | focus, capture -> 1      | (not reached: captured)  | (not reached: captured)
//   press, other button / disabled | not handled              | not handled              | not handled
//   motion inside                  | not handled              | not handled              | repaint -> 1
//   motion outside                 | not handled              | repaint -> 2             | not handled
//   release button 1 inside        | not handled              | uncapture, CLICK -> 0    | uncapture, CLICK -> 0
//   release button 1 outside       | not handled              | uncapture -> 0           | uncapture -> 0
//   key == shortcut                | press(1), release(1, 0, 0): a CLICK when enabled; handled unless PASS_KEY
//                                  | (a PASS_KEY button fires only when offered the key as a shortcut window,
//                                  | so once per key press, not again as focus or target window)
//   key marked SYNTHETIC_KEY       | not handled (a key a button made never fires another button)
//   other key                      | QWindow's keys (Tab, Shift+Tab move the focus)
//   enter / leave                  | set / clear POINTER_OVER, handled (in every state)
//
// Motion is always reported as not handled. The CLICK is an event of the
// button's event type (default 100) with window = the button; with event
// type 2 (key press) and a shortcut key it is a key press of the shortcut
// with the reserved field QEvent::SYNTHETIC_KEY (type 100 without a
// shortcut).
//
// Icons: a text of "$PLAY", "$RIGHT", "$LEFT", "$REVERSE", "$REWIND",
// "$FORWARD", "$UP" or "$DOWN" draws triangles instead of the text; any other
// text starting with "$" is drawn as it stands.
//
// Textures: the button's own window texture (QWindow::SetTexture) is drawn
// in the cell form instead of anything else; SetTextures gives a normal and
// an active texture drawn over the whole button. Both draw through the
// texture binder that the graphics library registers with QWindow; until it
// does, they draw nothing.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>

class DTexture;
class QColor;
class QFont;

class QButton : public QWindow {
 public:
  // Button flags (GetButtonFlags); not the window's flags.
  enum ButtonFlags : int32_t {
    FLAT = 0x02,      // plain face colour, no frame
    PASS_KEY = 0x04,  // a shortcut press is reported as not handled
    NO_SHADOW = 0x08,
    ENABLED = 0x10,
    FILLED = 0x20,  // face colour filled down over the bottom frame
    MULTI_LINE = 0x40,
    SELECTED = 0x80,
    POINTER_OVER = 0x200,
  };
  enum State : int32_t { IDLE = 0, PRESSED_IN = 1, PRESSED_OUT = 2 };
  // Multi-line texts show at most this many lines.
  static constexpr int MAX_LINES = 5;
  // Shadow depth in pixels when the shadow is on.
  static constexpr int SHADOW = 4;

  // A null text is empty. The button takes the next tab order, event mask
  // 11 (shortcut keys reach it) and is created at once.
  QButton(QWindow* parent, const QRect& r, const char* text = nullptr);
  QButton(QWindow* parent, const QRect& r, const qstring& text);
  ~QButton() override;
  const char* ClassName() const override { return "QButton"; }

  void SetText(const char* text);
  const char* GetText() const { return text.cstr(); }
  void SetTextColor(const QColor& c);
  const QColor& GetTextColor() const { return *textColor; }
  void SetShadowColor(const QColor& c);
  void SetLightShadowColor(const QColor& c);
  void SetSelectedColor(const QColor& c);
  void SetFont(QFont* f) { font = f; }
  QFont* GetFont() const { return font; }
  // 0 centres the text; 1 and 2 align it left (centred vertically).
  void SetAlignment(int a) { alignment = a; }
  int GetAlignment() const { return alignment; }

  // key: a key code with modifier bits (0: none); value is only kept.
  void SetShortcut(int key, int value = 0);
  int GetShortcut(int* value = nullptr) const;
  // 0 means 100.
  void SetEventType(int type);
  int GetEventType() const { return eventType; }
  // Sub-rectangles in texels; either texture may be null.
  void SetTextures(DTexture* normal, const QRect& normalRect, DTexture* active, const QRect& activeRect);

  void SetFlat(bool on = true) { SetButtonFlag(FLAT, on); }
  void SetPassKey(bool on) { SetButtonFlag(PASS_KEY, on); }
  void ShadowOn() { SetButtonFlag(NO_SHADOW, false); }
  void ShadowOff() { SetButtonFlag(NO_SHADOW, true); }
  void Enable() { SetButtonFlag(ENABLED, true); }
  void Disable() { SetButtonFlag(ENABLED, false); }
  bool IsButtonEnabled() const { return (buttonFlags & ENABLED) != 0; }
  void SetFilled(bool on) { SetButtonFlag(FILLED, on); }
  void SetMultiLine(bool on) { SetButtonFlag(MULTI_LINE, on); }
  void Select() { SetButtonFlag(SELECTED, true); }
  void Deselect() { SetButtonFlag(SELECTED, false); }
  bool IsSelected() const { return (buttonFlags & SELECTED) != 0; }
  int GetButtonFlags() const { return buttonFlags; }
  int GetState() const { return state; }

  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;
  bool EvButtonPress(int button, int x, int y) override;
  bool EvButtonRelease(int button, int x, int y) override;
  bool EvKeyPress(int key, int x, int y) override;
  bool EvMotionNotify(int x, int y) override;
  bool EvEnter() override;
  bool EvLeave() override;

  // The triangles of an icon text in a button of size w x h whose face
  // starts at (x, y) with shadow depth d: corners x1, y1, x2, y2, x3, y3 per
  // triangle. The number of triangles, 0 when the text names no icon.
  static int IconTriangles(const char* text, int x, int y, int w, int h, int d, int out[2][6]);
  // A multi-line text as drawn: split at "\n" into at most five lines, each
  // cut to maxWidth in the font (ending in "..." when it had to be cut and
  // keeps more than three characters), joined again with "\n".
  static qstring ShortenLines(const char* text, QFont* font, int maxWidth);

 private:
  void Init(const char* text);
  void SetButtonFlag(int flag, bool on);
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < rect.wid && y < rect.hgt; }
  // The text or icon over the face (step 4 of painting).
  void PaintText(int x, int y, int d);

  QColor* shadowColor;
  QColor* lightShadowColor;
  QColor* textColor;
  QColor* selectedColor;
  int32_t state;
  int32_t alignment;
  int32_t buttonFlags;
  qstring text;
  QFont* font;  // not owned
  int32_t shortcutKey, shortcutValue;
  int32_t eventType;
  DTexture* normalTexture;  // not owned
  DTexture* activeTexture;  // not owned
  QRect normalRect, activeRect;
  bool inDispatch;  // EvKeyPress called from EvProcess
};
