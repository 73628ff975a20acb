// DDirector: decides which camera is current. It holds a list of rails (not
// owned) and remembers the current rail, camera and index. The plain
// director never switches by itself; its kinds do (DDirectorSimple,
// DDirectorGoodShot), as do the track's and the engine's directors.
//
// Stepped on the thread that updates the scene and read on the painting
// thread; no locks.
#pragma once

#include <cstddef>
#include <vector>

class DCamera;
class DRail;

class DDirector {
 public:
  DDirector();
  // Frees the rail list, not the rails.
  virtual ~DDirector();
  // Chooses the current camera; dt in seconds.
  virtual void Step(float dt) { (void)dt; }

  void AddRail(DRail* rail);
  // Makes camera index of the rail current and activates it. The index must
  // lie within the rail.
  void SelectCamera(DRail* rail, int index);

  int GetRailCount() const { return int(rails.size()); }
  DRail* GetRail(int n) const { return (n >= 0 && n < GetRailCount()) ? rails[std::size_t(n)] : nullptr; }
  DRail* GetCurrentRail() const { return currentRail; }
  DCamera* GetCurrentCamera() const { return currentCamera; }
  int GetCurrentCameraIndex() const { return currentIndex; }

 protected:
  // Draws a camera index of the rail from the library's random sequence:
  // when the rail is the current one and holds more than one camera, a draw
  // that names the current camera is drawn again. Answers -1 for an empty
  // rail.
  int DrawCameraIndex(DRail* rail) const;

  std::vector<DRail*> rails;
  DRail* currentRail;
  DCamera* currentCamera;
  int currentIndex;
};
