// DFramePort: one viewport rectangle of the window and the director whose
// current camera it shows. The director is not owned.
#pragma once

#include <tessel/qrect.h>

class DDirector;

class DFramePort {
 public:
  DFramePort();
  explicit DFramePort(const QRect& rect);

  void SetDirector(DDirector* d) { director = d; }
  DDirector* GetDirector() const { return director; }
  const QRect& GetRect() const { return rect; }
  void SetRect(const QRect& r) { rect = r; }

 private:
  DDirector* director;
  QRect rect;  // x, y, width, height
};
