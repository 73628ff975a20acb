// VPaintState: what a painter of the race frame changes of the drawing state
// is given back when it ends. While it lives the OpenGL switches, depth,
// colour, polygon, texture and current state and the client arrays are
// saved (glPushAttrib, glPushClientAttrib) and so is the scene graph's state
// cache (DPipe); at the end OpenGL gets its state back and the cache its
// values, so that the next painter finds the state the cache claims,
// whether the painter changed it through the cache or behind it.
//
// Main thread, with the GL context current; scopes nest.
#pragma once

#include <marl/dpipe.h>

#include <memory>

class VPaintState {
 public:
  // pipe: the scene graph's state cache (null: only OpenGL is saved).
  explicit VPaintState(DPipe* pipe);
  ~VPaintState();
  VPaintState(const VPaintState&) = delete;
  VPaintState& operator=(const VPaintState&) = delete;

  // The cache of the manager's scene graph (null without one).
  static DPipe* ManagerPipe();

 private:
  DPipe* pipe;
  std::unique_ptr<DPipe> saved;
};
