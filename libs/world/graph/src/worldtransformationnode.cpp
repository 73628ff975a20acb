#include <world/worldtransformationnode.h>
#include <world/worldtraversal.h>

namespace {
bool IsAffine(const float* m) {
  return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
}

// a = a x b, as DMatrix4::Multiply, with the terms that are known to be 0
// or 1 left out when both matrices are affine (placements almost always
// are): the sums keep their order, so the result is the same.
void MultiplyInto(DMatrix4& a, const DMatrix4& b) {
  if (!IsAffine(a.m) || !IsAffine(b.m)) {
    a.Multiply(b);
    return;
  }
  const float* x = a.m;
  const float* y = b.m;
  float rot[12], trans[3];
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++)
      rot[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2];
  for (int r = 0; r < 3; r++) trans[r] = x[r] * y[12] + x[4 + r] * y[13] + x[8 + r] * y[14] + x[12 + r];
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) a.m[4 * c + r] = rot[4 * c + r];
  for (int r = 0; r < 3; r++) a.m[12 + r] = trans[r];
}
}  // namespace

void WorldTraversal::ResolvePending() {
  // The identity times the local matrices is the local matrices, to the
  // bit (MultiplyInto adds zeros and multiplies by ones).
  model = pending->local;
  previousModel = pending->previousLocal;
  pending = nullptr;
}

WorldTransformationNode::WorldTransformationNode(WorldScene* scene_, const char* name_)
    : WorldNode(scene_, name_, "transformation") {
  flags |= FLAG_POST_FRAME | FLAG_PLACEMENT;
}

void WorldTransformationNode::SetOwnFlags(uint32_t f) {
  if (f & FOLLOW_EYE)
    flags |= FLAG_FOLLOW_EYE;
  else
    flags &= ~FLAG_FOLLOW_EYE;
}

int WorldTransformationNode::Enter(WorldTraversal* t) {
  if (flags & FLAG_FOLLOW_EYE) {
    local.SetIdentity();
    local.m[12] = t->eye.x;
    local.m[13] = t->eye.y;
    local.m[14] = t->eye.z;
  }
  const bool top = t->depth++ == 0;
  if (top && t->lazyPlacements) {
    flags |= FLAG_PENDING;
    t->pending = this;
    return 0;
  }
  flags &= ~FLAG_PENDING;
  // A pending placement above goes in first.
  t->Resolve();
  savedModel = t->model;
  MultiplyInto(t->model, local);
  savedPreviousModel = t->previousModel;
  MultiplyInto(t->previousModel, previousLocal);
  return 0;
}

int WorldTransformationNode::Leave(WorldTraversal* t) {
  t->depth--;
  if (flags & FLAG_PENDING) {
    if (t->pending == this) {
      t->pending = nullptr;
    } else {
      // Resolved below: back to the identity this node started from.
      t->model.SetIdentity();
      t->previousModel.SetIdentity();
    }
    return 0;
  }
  t->model = savedModel;
  t->previousModel = savedPreviousModel;
  return 0;
}

int WorldTransformationNode::PostFrameEnter(WorldTraversal* t) {
  Enter(t);
  // The model below holds this frame's previous-frame matrix, as if it had
  // been multiplied in now.
  if (t->pending == this) t->Resolve();
  previousLocal = local;
  // A node without children gets no leave visit: it leaves at once, so
  // that the nodes after it find the traversal as it was before it.
  if (!GetFirstChild()) Leave(t);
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
