// DDirectorGoodShot: keeps its camera while the camera reports a good shot;
// otherwise tries random cameras of a random rail until one does. Every
// camera tried is activated. A rail in which no camera has a good shot ends
// the search after MAX_TRIES draws, leaving the last camera tried current.
#pragma once

#include <marl/ddirector.h>

class DDirectorGoodShot : public DDirector {
 public:
  // Draws per step, times the rail's camera count.
  static constexpr int TRIES_PER_CAMERA = 4;

  DDirectorGoodShot();
  ~DDirectorGoodShot() override;
  void Step(float dt) override;
};
