/*
 * Keeps a sprite's position, depth and repaint flags for the list that draws it. A sprite joins
 * the application's list on construction and leaves its list on destruction; in between, moving,
 * showing and hiding only set flags, which the list's paint pass acts on and clears.
 */
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qgel.h>
#include <tessel/qgellist.h>
#include <tessel/qshell.h>

QGel::QGel(int flags_)
    : QBasicGel(flags_ | HISTORY | REPAINT | REPAINT_AGAIN), depth(0), list(nullptr), next(nullptr) {
  if (app && app->GetShell()) cv = app->GetShell()->GetCanvas();
  if (app && app->GetGelList()) app->GetGelList()->Add(this);
}

QGel::~QGel() {
  if (list) list->Remove(this);
}

void QGel::Paint() {
  if (flags & HIDDEN) return;
  QBasicGel::Paint();
}

void QGel::SetParam(int index, int value) {
  // An index other than the two positions leaves v null and is ignored.
  int32_t* v = index == PARAM_X ? &x : index == PARAM_Y ? &y : nullptr;
  if (!v || *v == value) return;
  *v = value;
  flags |= REPAINT | REPAINT_AGAIN;
}

int QGel::GetParam(int index) const {
  return index == PARAM_X ? x : index == PARAM_Y ? y : 0;
}

void QGel::PaintPart(const QRect&) {
  qmsg("** QGel::PaintPart NYI!\n");
}

void QGel::Show() {
  flags &= ~HIDDEN;
  flags |= REPAINT | REPAINT_AGAIN;
}

void QGel::Hide() {
  if (flags & HIDDEN) return;
  // Hiding asks for a repaint too, so that the list still handles the area the sprite covered.
  flags |= HIDDEN | REPAINT | REPAINT_AGAIN;
}

void QGel::Invalidate() {
  flags |= REPAINT | REPAINT_AGAIN;
}

void QGel::SetDepth(int d) {
  depth = d;
  if (list) list->MarkUnsorted();
}

void QGel::SavePosition() {
  if (!(flags & HISTORY)) return;
  // The order matters: before takes the old value of last, then last takes the current rectangle.
  before = last;
  last.x = x;
  last.y = y;
  last.z = z;
  last.wid = GetWidth();
  last.hgt = GetHeight();
}
