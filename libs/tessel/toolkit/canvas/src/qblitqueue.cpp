/*
 * Collects bitmap blits in a fixed array and hands them to the canvas in one pass. Adding to a
 * full array first flushes it, so the new blit takes slot 0.
 */
#include <tessel/qblitqueue.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>

QBlitQueue::QBlitQueue(QCanvas* canvas_) : canvas(canvas_), entries(), count(0) {}

void QBlitQueue::Add(QBitMap* bm, int sx, int sy, int w, int h, int dx, int dy, int flags) {
  if (count >= CAPACITY) {
    qwarn("QBlitQueue: overflow; executing current list");
    Flush();
  }
  entries[count++] = Entry{bm, sx, sy, w, h, dx, dy, flags};
}

void QBlitQueue::Flush() {
  if (canvas) canvas->DrawBlitQueue(this);
  // Cleared only after drawing, because DrawBlitQueue reads the entries back through this queue.
  count = 0;
}

int QBlitQueue::GetArea() const {
  int area = 0;
  for (int i = 0; i < count; i++)
    if (!(entries[i].flags & SKIP)) area += entries[i].wid * entries[i].hgt;
  return area;
}

QBlitQueue::Entry* QBlitQueue::GetEntry(int index) {
  if (index < 0 || index >= count) return nullptr;
  return &entries[index];
}
