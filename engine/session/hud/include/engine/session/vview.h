// VView: one HUD view, a name and up to 100 elements painted in list order.
// Paint2D paints the flat elements over the picture (a 2-D projection of
// window pixels in force); Paint3D paints the cockpit elements inside the
// world, with the car body's matrix in force. Main thread.
#pragma once

#include <tessel/qstring.h>

class QInfo;
class VViewElt;
class VViewSet;

class VView {
 public:
  static constexpr int MAX_ELEMENTS = 100;

  explicit VView(VViewSet* owner);
  ~VView();
  VView(const VView&) = delete;
  VView& operator=(const VView&) = delete;

  // Reads the name and the elements "<path>.elt0", "<path>.elt1", ... up to
  // the first missing index, keeping at most MAX_ELEMENTS. Returns true.
  bool Load(QInfo* info, const char* path);
  void Paint2D();
  void Paint3D();

  VViewSet* GetViewSet() const { return set; }
  const char* GetName() const { return name.cstr() ? name.cstr() : ""; }
  int GetElementCount() const { return count; }
  VViewElt* GetElement(int i) const { return i >= 0 && i < count ? elements[i] : nullptr; }

 private:
  VViewSet* set;
  qstring name;
  VViewElt* elements[MAX_ELEMENTS] = {};
  int count = 0;
};
