// DRail: an ordered list of cameras from which a director picks. The rail
// does not own its cameras; a camera may sit in several rails.
#pragma once

#include <vector>

class DCamera;

class DRail {
 public:
  DRail();
  ~DRail();

  // Appends; always true.
  bool AddCamera(DCamera* camera);
  // The camera at index; an index outside 0..count-1 is reported and gives
  // null.
  DCamera* GetCamera(int index) const;
  int GetCameraCount() const { return int(cameras.size()); }

 private:
  std::vector<DCamera*> cameras;
};
