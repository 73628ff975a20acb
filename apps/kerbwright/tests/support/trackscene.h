// A scene graph for loading editor tracks in tests without a display: the
// models go into it, and shader files attach no GPU programs. Declare it
// before the tracks it holds, so that they go first.
#pragma once

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <world/worldscene.h>

#include <memory>

#include "edittrack.h"

class TrackScene {
 public:
  TrackScene() {
    DGlobalCleanup();
    marlSetCleanupRegistrar(TakeCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    scene = std::make_unique<WorldScene>();
  }
  ~TrackScene() {
    scene.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  TrackScene(const TrackScene&) = delete;
  TrackScene& operator=(const TrackScene&) = delete;

  // Makes the track load into this scene.
  EditTrack& Hold(EditTrack& track) {
    track.SetScene(scene.get());
    track.SetCanvasCheck([] { return true; });
    return track;
  }
  WorldScene* Get() const { return scene.get(); }

 private:
  static bool TakeCleanup(void (*)()) { return true; }
  std::unique_ptr<WorldScene> scene;
};
