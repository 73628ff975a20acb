// QRadio: a radio button of a numbered group: a round mark and a text to its
// right. A completed click selects it and clears every other radio of its
// group, found by the class name "QRadio" among all windows of the
// application (a group spans dialogs).
//
// Input (any mouse button):
//
//   event              | not pressed                | pressed
//   -------------------+----------------------------+----------------------------------------------------
//   press              | repaint -> pressed         | repaint, stays pressed
//   release (anywhere) | not handled                | clear the group (this one too), select this one,
//                      |                            | repaint, post the event type (default CLICK)
//                      |                            | -> not pressed
//   key == shortcut    | press(1) and release(1): selects and posts; handled
//   other key          | not handled
//
// Selecting a selected radio keeps it selected and posts again. SetState
// changes only this radio (two of a group may then be selected until one
// is clicked).
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QColor;
class QFont;

class QRadio : public QWindow {
 public:
  static constexpr int TEXT_X = 20;

  // A text makes the radio as wide as the text plus 20 and one font high.
  // Event mask 11.
  QRadio(QWindow* parent, const QRect& r, const char* text, int group);
  ~QRadio() override;
  const char* ClassName() const override { return "QRadio"; }

  // Only the low byte counts; no repaint, the group is not touched.
  void SetState(int state);
  int GetState() const { return selected; }
  bool IsPressed() const { return pressed != 0; }
  // No repaint and no resize.
  void SetText(const char* text);
  const char* GetText() const { return text ? text : ""; }
  void SetTextColor(const QColor& c);
  void SetShortcut(int key, int value = 0);
  int GetShortcut(int* value = nullptr) const;
  // 0 means 100.
  void SetEventType(int type);
  int GetEventType() const { return eventType; }
  int GetGroup() const { return group; }

  void Paint(QRect* r = nullptr) override;
  bool EvButtonPress(int button, int x, int y) override;
  bool EvButtonRelease(int button, int x, int y) override;
  bool EvKeyPress(int key, int x, int y) override;

 private:
  QColor* textColor;
  int32_t pressed;
  int32_t selected;
  char* text;   // owned copy, or null
  QFont* font;  // not owned
  int32_t shortcutKey, shortcutValue;
  int32_t eventType;
  int32_t group;
};
