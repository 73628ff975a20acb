// The headless frame of appfixture.h with a default font whose metrics are
// known: every character 8 pixels wide, lines 16 pixels high (a texture font
// through stand-in hooks, so no display is needed). The texts the widgets
// draw are logged with their colour and position (window coordinates of the
// shell: x from the left, y of the top of the text).
//
// Events that no window takes reach the program's event procedure, which
// keeps them in `posted`; Run() steps the frame until the ring is empty.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qrect.h>

#include "support/appfixture.h"

#include <string>
#include <vector>

class QFont;
class QWindow;

namespace widgetfix {

constexpr int kCharWidth = 8, kLineHeight = 16;

struct DrawnText {
  std::string text;
  int x, y;
  uint32_t rgba;
};

// A key typed as a keyboard does it: the modifier keys go down first (the
// frame keeps the modifier state from them), then the key, then all up.
void Chord(int vk, int mods = 0);

class WidgetApp : public appfix::HeadlessApp {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps the frame until no event waits (at most 10,000 steps).
  void Run();
  // The events that reached the program's event procedure since the last
  // call, and forgets them.
  std::vector<QEvent> Posted();
  // The texts drawn since the last call, and forgets them.
  std::vector<DrawnText> Drawn();
  // Events of one type (and window, when given) among those.
  static std::vector<QEvent> OfType(const std::vector<QEvent>& ev, int type, const QWindow* w = nullptr);

  QFont* font = nullptr;
};

}  // namespace widgetfix

namespace widgetfix {
// A window's rectangle relative to its parent.
QRect RelRect(const QWindow* w);
}  // namespace widgetfix
