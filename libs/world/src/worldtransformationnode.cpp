/*
 * Applies a node's matrix to whatever is visited beneath it. Enter saves the traversal's current
 * and previous-frame model matrices in the node and multiplies its own in; Leave restores them.
 * Each Enter therefore needs its Leave before the node is entered again.
 */
#include <world/worldtransformationnode.h>
#include <world/worldtraversal.h>

WorldTransformationNode::WorldTransformationNode(WorldScene* scene_, const char* name_)
    : WorldNode(scene_, name_, "transformation"), ownFlags(0) {
  flags |= FLAG_POST_FRAME;
}

int WorldTransformationNode::Enter(WorldTraversal* t) {
  if (ownFlags & FOLLOW_EYE) {
    local.SetIdentity();
    local.m[12] = t->eye.x;
    local.m[13] = t->eye.y;
    local.m[14] = t->eye.z;
  }
  savedModel = t->model;
  t->model.Multiply(local);
  savedPreviousModel = t->previousModel;
  t->previousModel.Multiply(previousLocal);
  t->depth++;
  return 0;
}

int WorldTransformationNode::Leave(WorldTraversal* t) {
  t->model = savedModel;
  t->previousModel = savedPreviousModel;
  t->depth--;
  return 0;
}

int WorldTransformationNode::PostFrameEnter(WorldTraversal* t) {
  Enter(t);
  // Copied after Enter, so an eye-following node stores this frame's eye position for the next
  // frame's previous matrix.
  previousLocal = local;
  return 0;
}

void WorldTransformationNode::PostFrameLeave(WorldTraversal* t) {
  Leave(t);
}

void WorldTransformationNode::SetTranslation(const DVector3& p) {
  local.SetIdentity();
  local.m[12] = p.x;
  local.m[13] = p.y;
  local.m[14] = p.z;
}
