/*
 * Implements a push button that turns a mouse press and release, or a shortcut key, into one event
 * for the program. A press takes focus and capture, motion switches between PRESSED_IN and
 * PRESSED_OUT, and a release inside sends the event; the shortcut runs through the same two
 * handlers. The handlers change state and invalidate, and Paint picks the look from state,
 * buttonFlags and the textures that are set. The window manager is fetched through app at each use
 * and may be null.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>
#include <tessel/qwindowmanager.h>

#include <cstring>
#include <string>

namespace {
QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

constexpr int kEventMask = 11;
}  // namespace

QButton::QButton(QWindow* parent_, const QRect& r, const char* text_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt) {
  Init(text_);
}

QButton::QButton(QWindow* parent_, const QRect& r, const qstring& text_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt) {
  Init(text_.cstr());
}

// Shared by both constructors. Create comes last, when the fields that painting and the handlers
// read have their values. Without an application font is null, and PaintText then leaves the
// canvas font as it is.
void QButton::Init(const char* text_) {
  shadowColor = new QColor(40, 40, 40, 255);
  lightShadowColor = new QColor(70, 70, 70, 255);
  textColor = new QColor(0, 0, 0, 255);
  selectedColor = new QColor(0, 0, 0, 255);
  state = IDLE;
  alignment = 0;
  buttonFlags = NO_SHADOW | ENABLED;
  text = text_ ? text_ : "";
  font = app ? app->GetFont() : nullptr;
  shortcutKey = shortcutValue = 0;
  eventType = QEvent::CLICK;
  normalTexture = activeTexture = nullptr;
  inDispatch = false;
  SetTabOrder(-2);
  SetEventMask(kEventMask);
  Create();
}

QButton::~QButton() {
  // The window manager must not keep a pointer to a deleted button.
  if (QWindowManager* wm = WM()) {
    if (wm->GetFocus() == this) wm->SetFocus(nullptr);
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
  }
  delete shadowColor;
  delete lightShadowColor;
  delete textColor;
  delete selectedColor;
}

void QButton::SetText(const char* t) {
  text = t ? t : "";
  Invalidate();
}

void QButton::SetTextColor(const QColor& c) {
  textColor->SetRGBA(c.GetR(), c.GetG(), c.GetB(), c.GetA());
}

void QButton::SetShadowColor(const QColor& c) {
  shadowColor->Set(c);
}

void QButton::SetLightShadowColor(const QColor& c) {
  lightShadowColor->Set(c);
}

void QButton::SetSelectedColor(const QColor& c) {
  selectedColor->Set(c);
}

// EvKeyPress compares the whole key code, so modifier bits in key must match too. The value plays
// no part in the match.
void QButton::SetShortcut(int key, int value) {
  shortcutKey = key;
  shortcutValue = value;
}

int QButton::GetShortcut(int* value) const {
  if (value) *value = shortcutValue;
  return shortcutKey;
}

void QButton::SetEventType(int type) {
  eventType = type ? type : int(QEvent::CLICK);
}

void QButton::SetTextures(DTexture* normal, const QRect& nr, DTexture* active, const QRect& ar) {
  normalTexture = normal;
  activeTexture = active;
  normalRect = nr;
  activeRect = ar;
  Invalidate();
}

void QButton::SetButtonFlag(int flag, bool on) {
  const int was = buttonFlags;
  if (on)
    buttonFlags |= flag;
  else
    buttonFlags &= ~flag;
  if (buttonFlags != was) Invalidate();
}

// Fills out with the corners of the icon that t names and returns the number of triangles; 0 means
// t is ordinary text or an unknown name, and is drawn as written. Icons take half the button's
// width and height, centred: $PLAY on 40 x 40 with d 0 gives 10,10 30,20 10,30.
int QButton::IconTriangles(const char* t, int x, int y, int w, int h, int d, int out[2][6]) {
  if (!t || t[0] != '$') return 0;
  auto set = [&](int i, int x1, int y1, int x2, int y2, int x3, int y3) {
    out[i][0] = x1;
    out[i][1] = y1;
    out[i][2] = x2;
    out[i][3] = y2;
    out[i][4] = x3;
    out[i][5] = y3;
  };
  const int tw = (2 * w) / 4, th = (2 * h) / 4;
  const int left = x + (w - tw - d) / 2, top = y + (h - th - d) / 2;
  if (!std::strcmp(t, "$PLAY")) {
    set(0, left, top, left + tw, top + th / 2, left, top + th);
    return 1;
  }
  if (!std::strcmp(t, "$RIGHT")) {
    set(0, left, top, left + tw - 1, top + th / 2, left, top + th - 1);
    return 1;
  }
  if (!std::strcmp(t, "$LEFT") || !std::strcmp(t, "$REVERSE")) {
    set(0, left + tw, top, left, top + th / 2, left + tw, top + th);
    return 1;
  }
  if (!std::strcmp(t, "$REWIND")) {
    set(0, left + tw / 2, top, left + tw / 2, top + th, left, top + th / 2);
    set(1, left + tw, top, left + tw, top + th, left + tw / 2, top + th / 2);
    return 2;
  }
  if (!std::strcmp(t, "$FORWARD")) {
    set(0, left, top, left + tw / 2, top + th / 2, left, top + th);
    set(1, left + tw / 2, top, left + tw, top + th / 2, left + tw / 2, top + th);
    return 2;
  }
  // The vertical arrows are flatter, half the width but a quarter of the height: 20 x 10 on a 40 x
  // 40 button.
  const int bw = (2 * w + 2) / 4, bh = h / 4;
  const int bTop = y + (h - bh - d) / 2, bLeft = x + (w - bw - d) / 2;
  if (!std::strcmp(t, "$UP")) {
    const int l = bLeft + 1;
    set(0, l, bTop + bh, l + bw - 1, bTop + bh, l + bw / 2 - 1, bTop);
    return 1;
  }
  if (!std::strcmp(t, "$DOWN")) {
    set(0, bLeft, bTop, bLeft + bw, bTop, bLeft + bw / 2, bTop + bh);
    return 1;
  }
  return 0;
}

// Cuts each line by itself until it fits maxWidth, then turns its last three characters into dots:
// a line cut to "Settin" becomes "Set...". What is left of three characters or fewer gets no dots.
// Lines after MAX_LINES are dropped, and without a font nothing is shortened.
qstring QButton::ShortenLines(const char* t, QFont* f, int maxWidth) {
  std::string out;
  const char* p = t ? t : "";
  for (int line = 0; line < MAX_LINES; line++) {
    const char* nl = std::strchr(p, '\n');
    std::string s = nl ? std::string(p, size_t(nl - p)) : std::string(p);
    if (f && f->GetWidth(s.c_str()) > float(maxWidth)) {
      while (!s.empty() && f->GetWidth(s.c_str()) > float(maxWidth)) s.pop_back();
      if (s.size() > 3) s.replace(s.size() - 3, 3, "...");
    }
    if (line) out += '\n';
    out += s;
    if (!nl) break;
    p = nl + 1;
  }
  return qstring(out.c_str());
}

void QButton::PaintText(int x, int y, int d) {
  if (text.IsEmpty() || !cv) return;
  int tri[2][6];
  const int n = IconTriangles(text.cstr(), x, y, rect.wid, rect.hgt, d, tri);
  if (n > 0) {
    // Icons keep the text colour, also on a disabled button.
    for (int i = 0; i < n; i++)
      cv->Triangle(tri[i][0], tri[i][1], tri[i][2], tri[i][3], tri[i][4], tri[i][5], textColor, textColor,
                   textColor);
    return;
  }
  // A pressed flat button has no outline to show it, so its text changes colour: black text turns
  // to red 255, and text with red 255 turns black.
  if (!IsButtonEnabled())
    cv->SetColor(128, 128, 128, 255);
  else if ((buttonFlags & FLAT) && state == PRESSED_IN)
    cv->SetColor(255 - textColor->GetR(), 0, 0, 255);
  else
    cv->SetColor(*textColor);
  if (font) cv->SetFont(font);
  QRect r(x, y, rect.wid - d, rect.hgt - d);
  // This pixel adds to the one by which Paint moves a pressed button with a shadow, so there the
  // text moves two pixels and the face one.
  if (state == PRESSED_IN) {
    r.x++;
    r.y++;
  }
  const int ml = alignment == 0 ? (QCanvas::TEXT_CENTERX | QCanvas::TEXT_CENTERY) : QCanvas::TEXT_CENTERY;
  if (buttonFlags & MULTI_LINE) {
    qstring s = ShortenLines(text.cstr(), font, rect.wid - 5);
    cv->TextML(s.cstr(), r, ml);
  } else {
    cv->TextML(text.cstr(), r, ml);
  }
}

void QButton::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const int w = rect.wid, h = rect.hgt;
  if (texture) {
    // A skinned button: its texture cell, pushed in while pressed.
    if (state == PRESSED_IN) SetTextureCell(texCell, 1, 1);
    PaintTexture();
    if (state == PRESSED_IN) SetTextureCell(texCell, 0, 0);
    return;
  }
  // PRESSED_OUT counts as pressed here, so the active texture stays while the pointer is dragged
  // off the button. The skinned and the drawn looks test for PRESSED_IN and pop up again.
  const bool pressed = state != IDLE, selected = (buttonFlags & SELECTED) != 0;
  // With only one of the two textures set, the other condition falls through to the drawn look.
  if (normalTexture && !pressed && !selected) {
    PaintTexture(normalTexture, normalRect, QRect(0, 0, w, h));
    PaintText(0, 0, 0);
    return;
  }
  if (activeTexture && (pressed || selected)) {
    PaintTexture(activeTexture, activeRect, QRect(0, 0, w, h));
    PaintText(0, 0, 0);
    return;
  }
  int x = 0, y = 0;
  PaintBackground();
  cv->SetColor(0, 0, 0, 255);
  cv->Rectfill(0, 0, w, h);
  int d = 0;
  // With a shadow the face no longer fills the rectangle, so the background goes over the black
  // once more.
  if (!(buttonFlags & NO_SHADOW)) {
    d = SHADOW;
    PaintBackground();
  }
  if (buttonFlags & FLAT) {
    cv->SetColor(QCanvas::PX_FACE);
    cv->Rectfill(x, y, w, h);
  } else {
    if (state == PRESSED_IN && d) {
      x++;
      y++;
    }
    cv->SetColor(212, 208, 200, 255);
    cv->Rectfill(x + 2, y + 4, w - d - 4, h - d - 6);
    if (state == PRESSED_IN)
      cv->OutlinePressed(x, y, w - d, h - d);
    else
      cv->Outline(x, y, w - d, h - d);
    if (buttonFlags & FILLED) {
      cv->SetColor(QCanvas::PX_FACE);
      cv->Rectfill(x + 2, y + 4, w - 4, h);
    }
    if (HasFocus()) cv->DottedRect(x + 4, y + 4, w - d - 8, h - d - 8);
    if (selected) {
      cv->SetColor(*selectedColor);
      cv->Rectfill(x + 4, y + 4, w - d - 8, h - d - 8);
    }
    if (d == SHADOW) {
      // The pressed button sits one pixel lower and further right, so its shadow strips must be
      // shorter to stay inside the window: at height 30 the right strip ends at row 29 instead of
      // 31.
      const int shorter = state == PRESSED_IN ? 2 : 0;
      cv->SetColor(state == PRESSED_IN ? *lightShadowColor : *shadowColor);
      cv->Rectfill(x + w - d, y + d, 2, h - d - shorter);
      cv->Rectfill(x + d, y + h - d, w - d - shorter, 2);
      if (state != PRESSED_IN) {
        cv->SetColor(*lightShadowColor);
        cv->Rectfill(x + w - 2, y + d, 2, h - d);
        cv->Rectfill(x + d, y + h - 2, w - d, 2);
      }
    }
  }
  PaintText(x, y, d);
}

bool QButton::EvButtonPress(int button, int, int) {
  if (button != 1 || !IsButtonEnabled()) return false;
  QWindowManager* wm = WM();
  if (wm) wm->SetFocus(this);
  state = PRESSED_IN;
  Invalidate();
  // Capture brings the release here even when the pointer has left the button; without it the
  // button could stay pressed.
  if (wm) wm->SetCapture(this);
  return true;
}

bool QButton::EvMotionNotify(int x, int y) {
  if (state != IDLE) {
    const int now = Inside(x, y) ? PRESSED_IN : PRESSED_OUT;
    if (now != state) {
      state = now;
      Invalidate();
    }
  }
  return false;
}

bool QButton::EvButtonRelease(int button, int x, int y) {
  if (button != 1 || state == IDLE) return false;
  // State and capture are cleared before the event goes out, so a handler that runs its own event
  // loop finds the pointer free. A release outside is consumed but sends nothing.
  state = IDLE;
  Invalidate();
  QWindowManager* wm = WM();
  if (wm && wm->GetCapture() == this) wm->SetCapture(nullptr);
  if (Inside(x, y)) {
    QEvent e;
    e.win = this;
    // The event carries the shortcut key and is marked SYNTHETIC_KEY, which EvKeyPress checks to
    // keep one button from setting off another. Without a shortcut key there is nothing to send as
    // a key press, so it becomes a CLICK.
    if (eventType == QEvent::KEYPRESS && shortcutKey) {
      e.type = QEvent::KEYPRESS;
      e.n = shortcutKey;
      e.reserved = QEvent::SYNTHETIC_KEY;
    } else if (eventType == QEvent::KEYPRESS) {
      e.type = QEvent::CLICK;
    } else {
      e.type = eventType;
    }
    SendEvent(&e);
  }
  return true;
}

bool QButton::EvProcess(QEvent* e) {
  // The window manager offers a key press to the focus window, to every
  // shortcut window and to the target window: a button that passes its key
  // on takes it only as a shortcut window.
  if (e->type != QEvent::KEYPRESS || !(buttonFlags & PASS_KEY)) return QWindow::EvProcess(e);
  // While this is set EvKeyPress ignores the shortcut, so one key press offered by several routes
  // fires the button once.
  inDispatch = true;
  const bool handled = QWindow::EvProcess(e);
  inDispatch = false;
  return handled;
}

bool QButton::EvKeyPress(int key, int x, int y) {
  // A key press that a button made never fires another button.
  const QEvent* current = app ? app->GetCurrentEvent() : nullptr;
  if (current && current->type == QEvent::KEYPRESS && current->reserved == QEvent::SYNTHETIC_KEY)
    return false;
  // Plays a full click. The release is given 0, 0, the button's own corner, to count as inside
  // wherever the pointer is. A disabled idle button refuses the press, so the release does
  // nothing, yet the key is still consumed unless PASS_KEY is set.
  if (shortcutKey && key == shortcutKey && !inDispatch) {
    EvButtonPress(1, x, y);
    QSleepMicro(1);
    EvButtonRelease(1, 0, 0);
    return (buttonFlags & PASS_KEY) == 0;
  }
  return QWindow::EvKeyPress(key, x, y);
}

// Sets the flag directly, since SetButtonFlag would repaint the button at each crossing of the
// pointer.
bool QButton::EvEnter() {
  buttonFlags |= POINTER_OVER;
  return true;
}

bool QButton::EvLeave() {
  buttonFlags &= ~POINTER_OVER;
  return true;
}
