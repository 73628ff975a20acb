/*
 * Draws a radio button and keeps one selected per group. A press only marks the radio as pressed;
 * the release deselects the radios with the same group number among the window manager's windows,
 * selects this one and then sends its event. A shortcut key runs the same press and release. The
 * mark is built from filled rectangles, with the text to its right.
 */
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>
#include <tessel/qradio.h>
#include <tessel/qwindowmanager.h>

#include <cstring>

namespace {
// The round mark as filled rectangles (x, y, width, height), drawn 2 pixels
// down.
struct Part {
  int rgb;  // grey level
  int r[4];
};
// Painted in array order, so later entries cover earlier ones. The last three, in white, fill the
// inside, which also wipes the dot of a radio that is no longer selected.
constexpr Part kRing[] = {
    {80, {4, 0, 4, 1}},   {80, {2, 1, 1, 3}},   {80, {1, 2, 3, 1}},   {80, {0, 4, 1, 4}},
    {80, {1, 9, 1, 1}},   {80, {2, 10, 2, 1}},  {80, {4, 11, 5, 1}},  {80, {9, 1, 1, 1}},
    {80, {10, 2, 1, 2}},  {80, {11, 4, 1, 5}},  {80, {9, 9, 1, 1}},   {80, {10, 9, 1, 1}},
    {0, {3, 1, 6, 1}},    {0, {2, 2, 1, 1}},    {0, {9, 2, 1, 1}},    {0, {1, 3, 1, 6}},
    {0, {2, 9, 1, 1}},    {255, {4, 12, 5, 1}}, {255, {9, 11, 2, 1}}, {255, {11, 9, 1, 2}},
    {255, {12, 4, 1, 5}}, {255, {4, 2, 5, 9}},  {255, {3, 3, 7, 7}},  {255, {2, 4, 9, 5}},
};
// Lies within the white inside of kRing. The black square comes last and covers the middle of the
// two grey bars.
constexpr Part kDot[] = {{80, {5, 3, 3, 7}}, {80, {3, 5, 7, 3}}, {0, {4, 4, 5, 5}}};
constexpr int kDown = 2;
}  // namespace

QRadio::QRadio(QWindow* parent_, const QRect& r, const char* text_, int group_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      textColor(new QColor(0, 0, 0, 255)),
      pressed(0),
      selected(0),
      text(text_ ? qstrdup(text_) : nullptr),
      font(app ? app->GetFont() : nullptr),
      shortcutKey(0),
      shortcutValue(0),
      eventType(QEvent::CLICK),
      group(group_) {
  if (text && font) SetSize(int(font->GetWidth(text)) + TEXT_X, font->GetHeight());
  Create();
  SetEventMask(11);
}

QRadio::~QRadio() {
  delete textColor;
  qfree(text);
}

void QRadio::SetState(int state) {
  // Keeps the low byte, so 256 counts as off. The rest of the group isn't touched, and no repaint
  // is asked for here.
  selected = state & 0xFF;
}

void QRadio::SetText(const char* t) {
  qfree(text);
  text = t ? qstrdup(t) : nullptr;
}

void QRadio::SetTextColor(const QColor& c) {
  textColor->Set(c);
}

void QRadio::SetShortcut(int key, int value) {
  shortcutKey = key;
  shortcutValue = value;
}

int QRadio::GetShortcut(int* value) const {
  if (value) *value = shortcutValue;
  return shortcutKey;
}

void QRadio::SetEventType(int type) {
  eventType = type ? type : int(QEvent::CLICK);
}

void QRadio::Paint(QRect*) {
  if (!cv) return;
  auto fill = [this](const Part& p) {
    cv->SetColor(p.rgb, p.rgb, p.rgb, 255);
    cv->Rectfill(p.r[0], p.r[1] + kDown, p.r[2], p.r[3]);
  };
  for (const Part& p : kRing) fill(p);
  if (selected)
    for (const Part& p : kDot) fill(p);
  if (!text || !font) return;
  cv->SetFont(font);
  cv->SetColor(*textColor);
  cv->Text(text, TEXT_X, (rect.hgt - font->GetHeight()) / 2);
}

bool QRadio::EvButtonPress(int, int, int) {
  pressed = 1;
  Invalidate();
  return true;
}

bool QRadio::EvButtonRelease(int, int, int) {
  // A release counts only after a press on this radio.
  if (!pressed) return false;
  pressed = 0;
  // Every radio of the group in the application, this one too.
  if (QWindowManager* wm = app ? app->GetWindowManager() : nullptr) {
    for (int i = 0; i < wm->GetCount(); i++) {
      QWindow* w = wm->GetWindow(i);
      if (std::strcmp(w->ClassName(), "QRadio") != 0) continue;
      QRadio* r = dynamic_cast<QRadio*>(w);
      if (!r || r->group != group) continue;
      r->selected = 0;
      r->Invalidate();
    }
  }
  // Has to follow the loop, which clears this radio as well. The event comes last so that its
  // handler finds the group settled.
  selected = 1;
  Invalidate();
  QEvent e;
  e.type = eventType;
  e.win = this;
  SendEvent(&e);
  return true;
}

bool QRadio::EvKeyPress(int key, int x, int y) {
  if (!shortcutKey || key != shortcutKey) return false;
  EvButtonPress(1, x, y);
  QSleepMicro(1);
  EvButtonRelease(1, x, y);
  return true;
}
