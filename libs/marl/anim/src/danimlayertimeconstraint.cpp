/*
 * Holds its state at timeValue plus the current dt, within 0..duration; nothing accumulates and
 * Update never finishes the layer.
 */
#include <marl/danimlayertimeconstraint.h>
#include <marl/danimstate.h>

DAnimLayerTimeConstraint::DAnimLayerTimeConstraint(float t, DAnimLayer* n) : DAnimLayer(n), timeValue(t) {}

void DAnimLayerTimeConstraint::Update(float dt) {
  if (!owner) return;
  float d = owner->GetDuration();
  float t = timeValue + dt;
  if (t > d) t = d;
  if (t < 0) t = 0;
  owner->SetTime(t);
}
