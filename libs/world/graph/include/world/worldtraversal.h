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
class WorldTransformationNode;

struct WorldTraversal {
  // The camera being rendered (the scene camera in the post-frame pass).
  DCamera* camera = nullptr;
  // World position of the eye (zero in the post-frame pass).
  DVector3 eye;
  // Elements 8 and 9 of the camera's modelview and element 10 negated (zero
  // in the post-frame pass).
  DVector3 viewDirection;
  // Model to world of the node being visited, and the same for the previous
  // frame (motion blur). While a placement is pending (below) they hold the
  // identity: call Resolve before reading them.
  DMatrix4 model;
  DMatrix4 previousModel;
  // Transformation nodes entered above the node being visited.
  int32_t depth = 0;
  int32_t spare = 0;
  // A placement entered right below the identity, not multiplied in yet:
  // its local matrices are the model (the identity times them). Most
  // placements of a large scene are culled with all they hold, and then
  // their matrices are never needed. The collection resolves before it
  // hands the traversal to any other node.
  const WorldTransformationNode* pending = nullptr;
  // Placements right below the top (depth 0, where model and previousModel
  // are still the identity the traversal started with) may stay pending:
  // set by the scene's own traversals, which never change the matrices
  // otherwise.
  bool lazyPlacements = false;

  // Puts a pending placement's matrices into model and previousModel.
  void Resolve() {
    if (pending) ResolvePending();
  }

 private:
  void ResolvePending();
};
