// WorldRenderLight: a light that a light node registers for one view while
// the scene collects (WorldScene::ReserveRenderLight); the renderer's light
// pass draws the view's blocks once more per render light.
#pragma once

#include <marl/dmatrix4.h>

class WorldNode;

struct WorldRenderLight {
  WorldNode* node = nullptr;  // the owning light node (not owned)
  DMatrix4 matrix;            // identity when reserved
};
