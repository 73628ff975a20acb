// QGel: a sprite of the frame's sprite list: a depth (higher is in front)
// and the two positions last painted, so that the list repaints only what
// moved. A new sprite joins the front of the application's sprite list (when
// there is one) and paints on the shell's canvas; it leaves the list when
// deleted.
//
// Main thread only.
#pragma once

#include <tessel/qbasicgel.h>
#include <tessel/qrect.h>

class QGelList;

class QGel : public QBasicGel {
 public:
  // A painted position: x, y, third value, width, height.
  struct Place {
    int32_t x = 0, y = 0, z = 0, wid = 0, hgt = 0;
    QRect Rect() const { return QRect(x, y, wid, hgt); }
  };
  enum Param { PARAM_X = 0, PARAM_Y = 1 };

  explicit QGel(int flags = 0);
  ~QGel() override;
  const char* ClassName() const override { return "QGel"; }

  // Nothing for a hidden sprite; the base kinds draw nothing either.
  void Paint() override;
  // PARAM_X and PARAM_Y move the sprite (and mark it for repainting) when
  // the value differs; other indices do nothing.
  virtual void SetParam(int index, int value);
  virtual int GetParam(int index) const;
  // Called after every repaint of the list.
  virtual void AfterRepaint() {}
  // Repainting part of a sprite is not implemented (a message on the
  // console).
  virtual void PaintPart(const QRect& r);

  void Show();
  void Hide();
  // Marks for repainting on this pass and the next.
  void Invalidate();
  void SetDepth(int d);
  int GetDepth() const { return depth; }
  void SavePosition();
  const Place& GetLastPlace() const { return last; }
  const Place& GetPlaceBefore() const { return before; }
  QRect GetRect() const { return QRect(x, y, wid, hgt); }
  bool NeedsRepaint() const { return (flags & REPAINT) != 0; }

  QGelList* GetList() const { return list; }
  QGel* GetNext() const { return next; }

 private:
  friend class QGelList;
  int32_t depth;
  Place last, before;
  QGelList* list;
  QGel* next;
};
