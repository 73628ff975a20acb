/*
 * Draws and runs a check box: an outlined square with an optional text to its right. A button
 * press only marks the box as pressed and takes the capture; the release flips the state, gives
 * the capture back and sends an event of the chosen type with this window as its sender. The
 * shortcut key goes through the same two handlers, whereas SetState changes the state without
 * sending an event.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcheck.h>
#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>
#include <tessel/qwindowmanager.h>

namespace {
QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

// The check mark: (x, y, width, height) in the box.
constexpr int kMark[7][4] = {{4, 6, 2, 6}, {6, 9, 1, 2},  {7, 8, 1, 2}, {8, 7, 1, 2},
                             {9, 6, 1, 2}, {10, 5, 1, 2}, {11, 4, 1, 2}};
}  // namespace

QCheck::QCheck(QWindow* parent_, const QRect& r, const char* text_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      textColor(new QColor(0, 0, 0, 255)),
      pressed(0),
      checked(0),
      text(text_ ? text_ : ""),
      font(app ? app->GetFont() : nullptr),
      shortcutKey(0),
      shortcutValue(0),
      eventType(QEvent::CLICK) {
  // With a text and a font the size follows the text, and the width and height of r are dropped.
  if (text.IsNotEmpty() && font) SetSize(int(font->GetWidth(text)) + TEXT_X, font->GetHeight());
  Create();
  SetEventMask(11);
}

QCheck::~QCheck() {
  if (QWindowManager* wm = WM())
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
  delete textColor;
}

void QCheck::SetState(int state) {
  // Only the low byte counts: 0x100 leaves the box unchecked, 0x101 checks it.
  checked = state & 0xFF;
  Invalidate();
}

void QCheck::SetText(const char* t) {
  text = t ? t : "";
  Invalidate();
}

void QCheck::SetTextColor(const QColor& c) {
  textColor->SetRGBA(c.GetR(), c.GetG(), c.GetB(), c.GetA());
  Invalidate();
}

void QCheck::SetShortcut(int key, int value) {
  shortcutKey = key;
  shortcutValue = value;
}

int QCheck::GetShortcut(int* value) const {
  if (value) *value = shortcutValue;
  return shortcutKey;
}

void QCheck::SetEventType(int type) {
  // Type 0 selects the default, CLICK.
  eventType = type ? type : int(QEvent::CLICK);
}

void QCheck::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  cv->SetColor(212, 208, 200, 255);
  cv->Rectfill(0, 0, BOX, BOX);
  if (pressed)
    cv->OutlinePressed(0, 0, BOX, BOX);
  else
    cv->Outline(0, 0, BOX, BOX);
  if (checked) {
    cv->SetColor(0, 0, 0, 255);
    for (const auto& m : kMark) cv->Rectfill(m[0], m[1], m[2], m[3]);
  }
  if (text.IsEmpty() || !font) return;
  cv->SetFont(font);
  cv->SetColor(*textColor);
  cv->Text(text, TEXT_X, (rect.hgt - font->GetHeight()) / 2);
}

bool QCheck::EvButtonPress(int, int, int) {
  pressed = 1;
  Invalidate();
  if (QWindowManager* wm = WM()) wm->SetCapture(this);
  return true;
}

bool QCheck::EvButtonRelease(int, int, int) {
  // A release without a press before it changes nothing and is left unhandled.
  if (!pressed) return false;
  checked = !checked;
  pressed = 0;
  Invalidate();
  if (QWindowManager* wm = WM())
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
  QEvent e;
  e.type = eventType;
  e.win = this;
  SendEvent(&e);
  return true;
}

bool QCheck::EvKeyPress(int key, int x, int y) {
  // shortcutKey 0 means no shortcut, so it is tested first to keep a key code of 0 from matching.
  if (!shortcutKey || key != shortcutKey) return false;
  EvButtonPress(1, x, y);
  QSleepMicro(1);
  EvButtonRelease(1, x, y);
  return true;
}
