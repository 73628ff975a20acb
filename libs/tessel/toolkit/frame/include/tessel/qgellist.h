// QGelList: sprites sorted by depth (behind first) that repaints only the
// sprites that changed, and those in front of them that they overlap. The
// list does not own its sprites.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class QCanvas;
class QGel;

class QGelList : public QObject {
 public:
  enum Flags : int32_t { SORTED = 1 };

  QGelList();
  ~QGelList() override;
  const char* ClassName() const override { return "QGelList"; }

  // At the front; an error when the sprite is already in a list.
  void Add(QGel* g);
  // An error when it is not in this list.
  void Remove(QGel* g);
  void HideAll();
  void Hide(int group);
  void ShowAll();
  void Show(int group);
  void InvalidateAll();
  // Also every sprite's canvas.
  void SetCanvas(QCanvas* c);
  QCanvas* GetCanvas() const { return cv; }
  bool AnyDirty() const;
  // 0 for an empty list.
  int MaxDepth() const;
  int MinDepth() const;
  // The visible sprite with the greatest depth that holds the point; among
  // equal depths the first in list order; null when none.
  QGel* FindAt(int x, int y) const;
  // Ascending depth; equal depths keep their order.
  void Sort();
  bool IsSorted() const { return (flags & SORTED) != 0; }
  void MarkUnsorted() { flags &= ~SORTED; }
  // Repaints the sprites that must be (see the class note).
  void Paint();
  void PaintAll();
  void SavePositions();
  QGel* GetFirst() const { return first; }
  int GetCount() const;

 private:
  int32_t flags;
  QGel* first;
  QCanvas* cv;  // not owned
  int32_t spare;
};
