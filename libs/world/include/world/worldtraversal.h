// WorldTraversal: the record a traversal of the scene graph hands to every
// node it visits (WorldNode::Enter, Leave and the post-frame visits): the
// camera of the view, where the eye is and where it looks, and the model
// matrices that transformation nodes multiply in on the way down and
// restore on the way up.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>

#include <cstdint>

class DCamera;

struct WorldTraversal {
  // The camera being rendered (the scene camera in the post-frame pass).
  DCamera* camera = nullptr;
  // World position of the eye (zero in the post-frame pass).
  DVector3 eye;
  // Elements 8 and 9 of the camera's modelview and element 10 negated (zero
  // in the post-frame pass).
  DVector3 viewDirection;
  // Model to world of the node being visited, and the same for the previous
  // frame (motion blur).
  DMatrix4 model;
  DMatrix4 previousModel;
  // Transformation nodes entered above the node being visited.
  int32_t depth = 0;
  int32_t spare = 0;
};
