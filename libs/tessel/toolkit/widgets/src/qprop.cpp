/*
 * Implements a slider whose knob moves along one axis or both; the arrays hold x at index 0 and y
 * at index 1. A press on the knob captures the pointer and starts a drag, in which EvMotionNotify
 * turns pointer positions into values and posts CHANGE as the knob moves. A press beside the knob
 * moves it by one step instead. Both ways end in Finish, which posts CLICK. Setting a value from
 * code clamps it and asks for a repaint but posts nothing.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qprop.h>
#include <tessel/qwindowmanager.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

// Window flags the slider sets: motion compression and 0x20.
constexpr int kWindowFlags = 0x30;
}  // namespace

QProp::QProp(QWindow* parent_, const QRect& r, int type_, int flags_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      propFlags(flags_),
      drag(0),
      type(type_),
      minimum{0, 0},
      maximum{100, 100},
      knob{50, 50},
      step{25, 25},
      value{0, 0},
      anchor{0, 0},
      pending(0),
      formatter(nullptr),
      knobTexture(nullptr),
      motionSerial(0) {
  SetEventMask(7);
  SetFlags(kWindowFlags);
  Create();
}

QProp::~QProp() {
  // The window manager must not go on holding a pointer to a slider that is gone.
  if (QWindowManager* wm = WM())
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
}

int QProp::Clamp(int v, int axis) const {
  return std::clamp(v, minimum[axis], std::max(minimum[axis], maximum[axis]));
}

void QProp::SetRange(int min, int max, int axis) {
  const int a = Axis(axis);
  minimum[a] = min;
  // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds. The value
  // and a pending value are then pulled into the new range.
  maximum[a] = std::max(min, max);
  value[a] = Clamp(value[a], a);
  if (propFlags & PENDING) pending = std::clamp(pending, minimum[Axis(-1)], maximum[Axis(-1)]);
  Invalidate();
}

void QProp::SetValue(int v, int axis) {
  const int a = Axis(axis);
  value[a] = Clamp(v, a);
  Invalidate();
}

void QProp::SetKnobSize(int visible, int total, int axis) {
  const int a = Axis(axis);
  // The knob size is a percentage: 4 visible of 10 gives 40, if the limits allow it, and a step of
  // 20. A step from an earlier SetStep is overwritten here, so SetStep has to come after. 64 bits
  // keep the product from overflowing.
  int64_t k = total == 0 ? MAX_KNOB : int64_t(visible) * 100 / total;
  k = std::clamp<int64_t>(k, MIN_KNOB, MAX_KNOB);
  knob[a] = int(k);
  step[a] = knob[a] / 2;
  Invalidate();
}

void QProp::SetStep(int s, int axis) {
  const int a = Axis(axis);
  // Only the size counts, as the side of the press sets the direction. Widening first matters for
  // INT_MIN, whose positive doesn't fit an int.
  const int64_t m = std::llabs(int64_t(s));
  step[a] = int(std::min<int64_t>(m, maximum[a]));
}

bool QProp::SetPendingValue(int v) {
  if (drag) return false;
  pending = Clamp(v, Axis(-1));
  propFlags |= PENDING;
  Invalidate();
  return true;
}

void QProp::ClearPendingValue() {
  propFlags &= ~PENDING;
  Invalidate();
}

void QProp::SetLabel(const char* text) {
  label = text ? text : "";
  Invalidate();
}

void QProp::SetTexture(DTexture* t, const QRect& r) {
  knobTexture = t;
  textureRect = r;
  Invalidate();
}

int QProp::KnobOffset(int axis, int track) const {
  const int64_t range = int64_t(maximum[axis]) - minimum[axis];
  if (range <= 0) return 0;
  // With a range of 0 to 6, value 3 on a 60 pixel track lies at 30. ValueAt is the inverse, apart
  // from rounding.
  return int(int64_t(track) * (int64_t(value[axis]) - minimum[axis]) / range);
}

int QProp::ValueAt(int axis, int offset, int track) const {
  const int64_t range = int64_t(maximum[axis]) - minimum[axis];
  // A knob as long as the slider leaves no track; 1 avoids dividing by 0.
  if (track == 0) track = 1;
  const int64_t v = minimum[axis] + range * offset / track;
  return Clamp(int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)), axis);
}

QRect QProp::GetKnobRect() const {
  QRect k(0, 0, rect.wid, rect.hgt);
  if (type == VERTICAL || type == BOTH) {
    k.hgt = rect.hgt * knob[1] / 100;
    k.y = KnobOffset(1, rect.hgt - k.hgt);
  }
  if (type == HORIZONTAL || type == BOTH) {
    k.wid = rect.wid * knob[0] / 100;
    k.x = KnobOffset(0, rect.wid - k.wid);
  }
  return k;
}

qstring QProp::FormatValue(int v, int purpose) {
  if (formatter) return formatter(this, v, purpose);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  return qstring(buf);
}

void QProp::Post(int t, int n, int x, int y) {
  QEvent e;
  e.type = t;
  e.n = n;
  e.x = x;
  e.y = y;
  e.win = this;
  SendEvent(&e);
}

void QProp::Finish() {
  if (QWindowManager* wm = WM())
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
  Invalidate();
  // Cleared before the event goes out, so a CLICK handler can already call SetPendingValue, which
  // refuses during a drag.
  drag = 0;
  Post(QEvent::CLICK, EventValue());
}

bool QProp::EvButtonPress(int button, int x, int y) {
  if (button != 1) return false;
  const QRect k = GetKnobRect();
  if (x >= k.x && x < k.x + k.wid && y >= k.y && y < k.y + k.hgt) {
    drag = 1;
    anchor[0] = x;
    anchor[1] = y;
    if (QWindowManager* wm = WM()) wm->SetCapture(this);
    return true;
  }
  // In the trough: one step towards the press.
  if (type == VERTICAL || type == BOTH) value[1] = Clamp(value[1] + (y < k.y ? -step[1] : step[1]), 1);
  if (type == HORIZONTAL || type == BOTH) value[0] = Clamp(value[0] + (x < k.x ? -step[0] : step[0]), 0);
  Finish();
  return true;
}

bool QProp::EvMotionNotify(int x, int y) {
  if (!drag) return false;
  // Motion positions are in the slider's own coordinates, as the anchor is.
  const QRect before = GetKnobRect();
  if (type == VERTICAL || type == BOTH)
    value[1] = ValueAt(1, y - anchor[1] + before.y, rect.hgt - before.hgt);
  if (type == HORIZONTAL || type == BOTH)
    value[0] = ValueAt(0, x - anchor[0] + before.x, rect.wid - before.wid);
  const QRect after = GetKnobRect();
  if (after.x != before.x || after.y != before.y) {
    Invalidate();
    Post(QEvent::CHANGE, EventValue());
    // The anchor advances by what the knob moved, not the pointer, so leftover pixels count later.
    // On a 60 pixel track with a range of 0 to 6, dragging 12 pixels from value 0 gives value 1 at
    // offset 10; the other 2 pixels stay in hand.
    anchor[0] += after.x - before.x;
    anchor[1] += after.y - before.y;
  }
  if (propFlags & CLICK_ON_DRAG) {
    // Once per motion event, though the window manager offers it twice.
    const QEvent* cur = app ? app->GetCurrentEvent() : nullptr;
    const bool fromFrame = cur && cur->type == QEvent::MOTIONNOTIFY && cur->win == this;
    if (!fromFrame || app->GetEventSerial() != motionSerial) Post(QEvent::CLICK, 0, x, y);
    if (fromFrame) motionSerial = app->GetEventSerial();
  }
  return false;
}

bool QProp::EvProcess(QEvent* e) {
  // CHANGE goes straight to the compound owner, which is how a scroll bar hears of a drag.
  if (e->type == QEvent::CHANGE && e->win == this && compoundOwner) return compoundOwner->EvProcess(e);
  return QWindow::EvProcess(e);
}

bool QProp::EvButtonRelease(int button, int, int) {
  if (button != 1 || !drag) return false;
  Finish();
  return true;
}

void QProp::Show() {
  QWindow::Show();
}

void QProp::PaintPending(const QRect& k) {
  QFont* f = app ? app->GetFont() : nullptr;
  const int a = Axis(-1);
  const int was = value[a];
  // Lending the pending value to GetKnobRect places it with the same rounding as the real knob;
  // the true value is put back at once.
  value[a] = pending;
  const QRect p = GetKnobRect();
  value[a] = was;
  cv->SetColor(QCanvas::PX_WHITE);
  if (type == VERTICAL) {
    // Along y: the bar only.
    if (p.y > k.y)
      cv->Rectfill(k.x, k.y + k.hgt, k.wid, p.y - k.y);
    else
      cv->Rectfill(k.x, p.y, k.wid, k.y - p.y);
    return;
  }
  const qstring text = FormatValue(pending, FORMAT_PENDING);
  const int tw = f ? int(f->GetWidth(text)) : 0, fh = f ? f->GetHeight() : 0;
  const int ty = k.y + (k.hgt - fh) / 2;
  int tx;
  bool white = true;
  if (p.x > k.x) {
    const int barX = k.x + k.wid, barW = p.x - k.x;
    cv->Rectfill(barX, k.y, barW, k.hgt);
    tx = barX + barW + 1;
    // Text goes past the end of the bar in white, or inside it in black when there is no room. For
    // a bar from 50 to 90 in a slider 100 wide, text 20 wide would run from 91 to 111, so it moves
    // to 69.
    if (tx + tw > rect.wid) {
      tx = barX + barW - 1 - tw;
      white = false;
    }
  } else {
    const int barX = p.x, barW = k.x - p.x;
    cv->Rectfill(barX, k.y, barW, k.hgt);
    tx = barX - 1 - tw;
    if (tx < 0) {
      tx = barX + 1;
      white = false;
    }
  }
  if (!f || text.IsEmpty()) return;
  cv->SetFont(f);
  if (white)
    cv->SetColor(QCanvas::PX_WHITE);
  else
    cv->SetColor(0, 0, 0, 255);
  cv->Text(text, tx, ty);
}

void QProp::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  cv->SetColor(QCanvas::PX_GRAY);
  cv->Rectfill(0, 0, rect.wid, rect.hgt);
  const QRect k = GetKnobRect();
  if (propFlags & PENDING) PaintPending(k);
  if (knobTexture) {
    PaintTexture(knobTexture, textureRect, k);
  } else {
    cv->SetColor(212, 208, 200, 255);
    cv->Rectfill(k.x + 2, k.y + 2, k.wid - 4, k.hgt - 4);
    cv->Outline(k);
  }
  // With SHOW_VALUE the label is rewritten at each paint, replacing what SetLabel stored.
  if ((propFlags & SHOW_VALUE) && type != BOTH) label = FormatValue(value[Axis(-1)], FORMAT_LABEL);
  QFont* f = app ? app->GetFont() : nullptr;
  if (label.IsEmpty() || !f) return;
  cv->SetFont(f);
  cv->SetColor(0, 0, 0, 255);
  cv->TextML(label.cstr(), QRect(0, 0, rect.wid, rect.hgt), QCanvas::TEXT_CENTERX | QCanvas::TEXT_CENTERY);
}
