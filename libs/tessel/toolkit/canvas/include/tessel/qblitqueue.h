// QBlitQueue: bitmap blits that a canvas collects (its flag BLITQUEUE) and
// draws in one pass. The bitmaps are not owned: they must live until the
// queue is flushed.
//
// Main thread only.
#pragma once

#include <cstdint>

class QBitMap;
class QCanvas;

class QBlitQueue {
 public:
  static constexpr int CAPACITY = 500;
  enum EntryFlags { BLEND = 1, SKIP = 2 };
  // Rows count from the bottom (OpenGL's), after clipping.
  struct Entry {
    QBitMap* bm;
    int32_t sx, sy, wid, hgt, dx, dy;
    int32_t flags;
  };

  explicit QBlitQueue(QCanvas* canvas);

  // A full queue is drawn (with a warning) before the entry is added.
  void Add(QBitMap* bm, int sx, int sy, int w, int h, int dx, int dy, int flags);
  // Draws the entries through the canvas and empties the queue.
  void Flush();
  int GetCount() const { return count; }
  // Sum of width x height of the entries that are not skipped.
  int GetArea() const;
  // Null outside the queue.
  Entry* GetEntry(int index);
  // Forgets the entries without drawing them.
  void Clear() { count = 0; }

 private:
  QCanvas* canvas;
  Entry entries[CAPACITY];
  int count;
};
