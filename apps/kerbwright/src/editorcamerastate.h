// EditorCameraState: the editor's view: the free-fly camera, the orbit
// around a model, and the matrices of the last painted frame (picking
// unprojects with them). Main thread only, as the whole editor.
#pragma once

#include "orbit.h"

class FlyCamera;

struct EditorCameraState {
  FlyCamera* camera = nullptr;
  OrbitState orbit;
  float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float visibility = 0;  // far plane (m, gfx.visibility), read on first use
};
