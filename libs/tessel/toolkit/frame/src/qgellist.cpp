/*
 * Holds sprites in a singly linked list and repaints those flagged as changed, together with the
 * sprites they overlap. SavePositions has to run before the sprites move, because Paint compares
 * each changed sprite's current rectangle with the saved one. Adding a sprite or changing a depth
 * only marks the order as stale; the next Paint or PaintAll sorts it. The list does not own its
 * sprites.
 */
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qgel.h>
#include <tessel/qgellist.h>

#include <algorithm>
#include <vector>

namespace {
// The intersection; false when it has no positive width and height.
bool Overlap(const QRect& a, const QRect& b, QRect* out) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.wid, b.x + b.wid), y1 = std::min(a.y + a.hgt, b.y + b.hgt);
  // Rectangles that only touch do not overlap: x 0 with width 10 against x 10 gives 10 - 10 = 0.
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
  if (out) *out = QRect(x0, y0, x1 - x0, y1 - y0);
  return true;
}
}  // namespace

QGelList::QGelList() : flags(0), first(nullptr), cv(nullptr), spare(0) {}

QGelList::~QGelList() {
  // The sprites are not owned: they leave the list.
  while (first) {
    QGel* n = first->next;
    first->next = nullptr;
    first->list = nullptr;
    first = n;
  }
}

void QGelList::Add(QGel* g) {
  if (!g) return;
  // Linked anywhere (also as the last sprite of a list, whose next link is
  // empty).
  if (g->next || g->list) {
    qerr("QGelList::Add; %p was already inserted into a list\n", static_cast<void*>(g));
    return;
  }
  // The new sprite goes in front, so among equal depths it is painted before the older ones.
  g->next = first;
  first = g;
  g->list = this;
  flags &= ~SORTED;
}

void QGelList::Remove(QGel* g) {
  for (QGel *p = first, *prev = nullptr; p; prev = p, p = p->next) {
    if (p != g) continue;
    if (prev)
      prev->next = p->next;
    else
      first = p->next;
    // Both links are cleared, since Add refuses a sprite that still has either.
    g->next = nullptr;
    g->list = nullptr;
    return;
  }
  qerr("QGelList::Remove: gel was not found");
}

void QGelList::HideAll() {
  for (QGel* g = first; g; g = g->next) g->Hide();
}

void QGelList::Hide(int group) {
  for (QGel* g = first; g; g = g->next)
    if (g->GetGroup() == group) g->Hide();
}

void QGelList::ShowAll() {
  for (QGel* g = first; g; g = g->next) g->Show();
}

void QGelList::Show(int group) {
  for (QGel* g = first; g; g = g->next)
    if (g->GetGroup() == group) g->Show();
}

void QGelList::InvalidateAll() {
  for (QGel* g = first; g; g = g->next) g->Invalidate();
}

void QGelList::SetCanvas(QCanvas* c) {
  cv = c;
  for (QGel* g = first; g; g = g->next) g->SetCanvas(c);
}

bool QGelList::AnyDirty() const {
  for (QGel* g = first; g; g = g->next)
    if (g->GetFlags() & QGel::REPAINT) return true;
  return false;
}

int QGelList::MaxDepth() const {
  if (!first) return 0;
  // Starting from a real depth instead of 0 keeps the result right when all depths are negative.
  int d = first->depth;
  for (QGel* g = first; g; g = g->next) d = std::max(d, g->depth);
  return d;
}

int QGelList::MinDepth() const {
  if (!first) return 0;
  int d = first->depth;
  for (QGel* g = first; g; g = g->next) d = std::min(d, g->depth);
  return d;
}

QGel* QGelList::FindAt(int x, int y) const {
  QGel* best = nullptr;
  for (QGel* g = first; g; g = g->next) {
    if (g->IsHidden()) continue;
    // The far edges are inclusive: a sprite at x 10 with width 5 is hit from 10 to 14.
    if (x < g->GetX() || y < g->GetY() || x > g->GetX() + g->GetWidth() - 1 ||
        y > g->GetY() + g->GetHeight() - 1)
      continue;
    // The highest depth wins; on a tie the sprite nearer the front of the list stays.
    if (!best || g->depth > best->depth) best = g;
  }
  return best;
}

int QGelList::GetCount() const {
  int n = 0;
  for (QGel* g = first; g; g = g->next) n++;
  return n;
}

void QGelList::Sort() {
  // The same order as bubbling neighbours until no pass swaps: ascending
  // depth, equal depths in their old order.
  std::vector<QGel*> v;
  for (QGel* g = first; g; g = g->next) v.push_back(g);
  std::stable_sort(v.begin(), v.end(), [](const QGel* a, const QGel* b) { return a->depth < b->depth; });
  first = nullptr;
  // Relinking from the back of v, always at the front of the list, leaves the smallest depth
  // first.
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    (*it)->next = first;
    first = *it;
  }
  flags |= SORTED;
}

void QGelList::Paint() {
  if (!(flags & SORTED)) Sort();
  if (cv) cv->SetFlags(QCanvas::BLITQUEUE);
  for (QGel* g = first; g; g = g->next) {
    if (!(g->flags & QGel::REPAINT)) continue;
    const QRect now = g->GetRect(), was = g->last.Rect();
    // A sprite that moved affects two places: where it is now and where it was when positions were
    // last saved.
    for (QGel* o = first; o; o = o->next) {
      if (o == g || o->IsHidden()) continue;
      const QRect r = o->GetRect();
      if (o->depth > g->depth) {
        // A higher depth comes later in the sorted list, so a sprite flagged here is still reached
        // and painted in this same pass, on top of g.
        if (Overlap(r, now, nullptr) || Overlap(r, was, nullptr)) o->flags |= QGel::REPAINT;
      } else {
        QRect part;
        // PaintPart gets the uncovered area relative to the sprite's own corner: an overlap at
        // (15, 12) in a sprite at (10, 10) becomes (5, 2).
        if (Overlap(r, was, &part)) o->PaintPart(QRect(part.x - r.x, part.y - r.y, part.wid, part.hgt));
      }
    }
    g->Paint();
    // A change sets both flags and each paint clears one, so a changed sprite is painted in two
    // passes running.
    if (g->flags & QGel::REPAINT_AGAIN)
      g->flags &= ~QGel::REPAINT_AGAIN;
    else
      g->flags &= ~QGel::REPAINT;
  }
  if (cv) {
    // The queued blits are drawn before the queue is switched off.
    cv->FlushBlits();
    cv->Select();
    cv->ClearFlags(QCanvas::BLITQUEUE);
  }
  // Called for the whole list, including sprites this pass did not paint.
  for (QGel* g = first; g; g = g->next) g->AfterRepaint();
}

void QGelList::PaintAll() {
  if (!cv) {
    qmsg("** cv==0\n");
    return;
  }
  if (!(flags & SORTED)) Sort();
  // Draws without reading or clearing the repaint flags, so pending repaints stay pending for
  // Paint.
  for (QGel* g = first; g; g = g->next) g->Paint();
}

void QGelList::SavePositions() {
  for (QGel* g = first; g; g = g->next) g->SavePosition();
}
