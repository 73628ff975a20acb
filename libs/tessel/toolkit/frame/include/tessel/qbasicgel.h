// QBasicGel: the base of sprites: a position (x, y and a third value), a
// size, flags, a group (for showing and hiding sets of sprites) and the
// canvas it paints on.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class QCanvas;

class QBasicGel : public QObject {
 public:
  enum Flags : int32_t {
    HISTORY = 1,  // keep the painted positions
    HIDDEN = 2,
    REPAINT = 8,
    REPAINT_AGAIN = 0x10,  // repaint on the next pass too
  };

  explicit QBasicGel(int flags = 0);
  ~QBasicGel() override;
  const char* ClassName() const override { return "QBasicGel"; }

  virtual void SetPosition(int x, int y, int z = 0);
  virtual int GetWidth() const { return wid; }
  virtual int GetHeight() const { return hgt; }
  virtual int Query() { return 0; }
  // Draws nothing in the base.
  virtual void Paint();
  void Update() { Paint(); }

  int GetX() const { return x; }
  int GetY() const { return y; }
  int GetZ() const { return z; }
  void SetSize(int width, int height) {
    wid = width;
    hgt = height;
  }
  int GetFlags() const { return flags; }
  bool IsHidden() const { return (flags & HIDDEN) != 0; }
  int GetGroup() const { return group; }
  void SetGroup(int g) { group = g; }
  QCanvas* GetCanvas() const { return cv; }
  void SetCanvas(QCanvas* c) { cv = c; }

  // Group given to sprites made from now on.
  static void SetDefaultGroup(int g);
  static int GetDefaultGroup();

 protected:
  int32_t x, y, z;
  int32_t wid, hgt;
  int32_t flags;
  int32_t group;
  QCanvas* cv;  // not owned
};
