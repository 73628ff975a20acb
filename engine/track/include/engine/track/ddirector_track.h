// DDirector_Track: the track's director, which chooses among the track
// cameras of its rail. Its step asks the scene to pick the track camera for
// the focused car; the scene connects that request (SetChooser) and itself
// does nothing in the camera modes that show no track camera (0, 2, 3).
//
// Stepped where the scene graph steps its directors (see DDirector).
#pragma once

#include <marl/ddirector.h>

#include <functional>

class DDirector_Track : public DDirector {
 public:
  using Chooser = std::function<void()>;

  DDirector_Track();
  ~DDirector_Track() override;

  void Step(float dt) override;

  // The one scene's choice of track camera, shared by every track's
  // director; an empty function disconnects. Main thread, before stepping.
  static void SetChooser(Chooser chooser);

  // Makes the rail the director's only rail and forgets the current camera
  // (the track's cameras were replaced).
  void SetRail(DRail* rail);
};
