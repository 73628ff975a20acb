// QCheck: a check box: a 16 x 16 box with a check mark and a text to its
// right, flipped on every completed click or shortcut key. Its class name is
// "check".
//
// Input (any mouse button):
//
//   event              | not pressed                     | pressed
//   -------------------+---------------------------------+--------------------------------------------
//   press              | capture, repaint -> pressed     | (not reached: captured)
//   release (anywhere) | not handled                     | flip, uncapture, repaint, post the event
//                      |                                 | type (default CLICK) -> not pressed
//   key == shortcut    | press(1) and release(1): flips and posts; handled
//   other key          | not handled (Tab is left to other windows)
//
// The release point is not tested: a press inside and a release outside
// still flips. The owner reads GetState when it handles the event.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QColor;
class QFont;

class QCheck : public QWindow {
 public:
  static constexpr int BOX = 16;     // the box's size
  static constexpr int TEXT_X = 20;  // where the text starts

  // A text makes the box as wide as the text plus 20 and one font high;
  // an empty text keeps the rectangle's size. Event mask 11.
  QCheck(QWindow* parent, const QRect& r, const char* text = nullptr);
  ~QCheck() override;
  const char* ClassName() const override { return "check"; }

  // Only the low byte counts.
  void SetState(int state);
  int GetState() const { return checked; }
  bool IsPressed() const { return pressed != 0; }
  // The size stays.
  void SetText(const char* text);
  const char* GetText() const { return text.cstr(); }
  void SetTextColor(const QColor& c);
  // value is only kept.
  void SetShortcut(int key, int value = 0);
  int GetShortcut(int* value = nullptr) const;
  // 0 means 100.
  void SetEventType(int type);
  int GetEventType() const { return eventType; }

  void Paint(QRect* r = nullptr) override;
  bool EvButtonPress(int button, int x, int y) override;
  bool EvButtonRelease(int button, int x, int y) override;
  bool EvKeyPress(int key, int x, int y) override;

 private:
  QColor* textColor;
  int32_t pressed;
  int32_t checked;
  qstring text;
  QFont* font;  // not owned
  int32_t shortcutKey, shortcutValue;
  int32_t eventType;
};
