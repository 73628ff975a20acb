// Helpers of the movable-object fuzz targets: one process-wide set-up (a
// working folder with a box model and a skinned model with its .anim file,
// the graphics globals without GPU programs, a scene, the physics world and
// an engine stand-in whose simulated time the target advances).
#pragma once

#include <dynel/pnewtonworld.h>
#include <engine/track/vanimated.h>
#include <engine/track/vmovablelist.h>
#include <marl/dglobal.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <cstdlib>

#include "support/memorytrack.h"
#include "support/movablefiles.h"

namespace fuzz {

class MovableEngine : public tracktest::Engine {
 public:
  int GetSimTimeMs() const override { return simTime; }
  int simTime = 0;
};

struct MovableWorld {
  MovableWorld() {
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    if (!tracktest::WriteBox("trk/crate.dof", DVector3(2, 0, 2), DVector3(4, 2, 6)) ||
        !tracktest::WriteBox("trk/doll.dof", DVector3(0, 0, 0), DVector3(1, 1, 1)))
      std::abort();
    testkit::WriteFile("trk/doll.anim", tracktest::AnimFile());
    engine.world = &world;
    context.scene = &scene;
    context.folder = "trk";
  }
  // A list of the engine and the set-up's models.
  void Prepare(VMovableList* list) {
    list->SetEngine(&engine);
    list->SetContext(context);
  }

  testkit::TempDir tmp{true};
  WorldScene scene;
  PNewtonWorld world;
  MovableEngine engine;
  VAnimated::Context context;
};

inline MovableWorld& GetMovableWorld() {
  static MovableWorld* w = new MovableWorld();  // lives for the process
  return *w;
}

}  // namespace fuzz
