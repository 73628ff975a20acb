/*
 * Joins two buttons and a slider into one scroll bar, with the slider holding the position.
 * EvProcess takes the events of these parts and posts them again with the bar as win, so an owner
 * compares win with the bar alone and reads the position from the slider.
 */
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>

QScrollBar::QScrollBar(QWindow* parent_, const QRect& r, int type_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt), type(type_ == VERTICAL ? VERTICAL : HORIZONTAL) {
  SetEventMask(1);
  Create();
  const int w = r.wid, h = r.hgt;
  if (type == VERTICAL) {
    first = new QButton(this, QRect(0, 0, w, BUTTON_HEIGHT), "$UP");
    second = new QButton(this, QRect(0, h - BUTTON_HEIGHT, w, BUTTON_HEIGHT), "$DOWN");
    prop = new QProp(this, QRect(0, BUTTON_HEIGHT, w, h - 2 * BUTTON_HEIGHT), QProp::VERTICAL,
                     QProp::CLICK_ON_DRAG);
  } else {
    first = new QButton(this, QRect(0, 0, BUTTON_WIDTH, h), "$LEFT");
    second = new QButton(this, QRect(w - BUTTON_WIDTH, 0, BUTTON_WIDTH, h), "$RIGHT");
    prop = new QProp(this, QRect(BUTTON_WIDTH, 0, w - 2 * BUTTON_WIDTH, h), QProp::HORIZONTAL,
                     QProp::CLICK_ON_DRAG);
  }
  prop->SetCompoundOwner(this);
}

QScrollBar::~QScrollBar() {
  delete prop;
  delete second;
  delete first;
}

void QScrollBar::MoveTo(int x, int y) {
  // The bar has to move first, as the parts take their new places from it.
  SetPos(x, y);
  // The parts keep their places in the bar.
  first->UpdatePos();
  prop->UpdatePos();
  second->UpdatePos();
}

void QScrollBar::Hide() {
  QWindow::Hide();
  first->Hide();
  second->Hide();
  prop->Hide();
}

void QScrollBar::Show() {
  QWindow::Show();
  first->Show();
  second->Show();
  prop->Show();
}

void QScrollBar::Post(int eventType, int n) {
  QEvent e;
  e.type = eventType;
  e.n = n;
  e.win = this;
  SendEvent(&e);
}

bool QScrollBar::EvProcess(QEvent* e) {
  const bool click = e->type == QEvent::CLICK || e->type == QEvent::DOUBLECLICK;
  if (click && (e->win == first || e->win == second)) {
    // SetValue clamps and posts nothing, so the bar sends CLICK itself, even when the value was
    // already at its end.
    prop->SetValue(prop->GetValue() + (e->win == first ? -1 : 1));
    Post(QEvent::CLICK, e->n);
    return true;
  }
  if ((e->type == QEvent::CLICK || e->type == QEvent::CHANGE) && e->win == prop) {
    Post(e->type, e->n);
    return true;
  }
  // The bar's own CHANGE, posted above, goes on to the compound owner; a list box scrolls by it
  // during a drag.
  if (e->type == QEvent::CHANGE && e->win == this && compoundOwner) return compoundOwner->EvProcess(e);
  return false;
}
