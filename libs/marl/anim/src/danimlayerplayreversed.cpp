/*
 * Runs its state's time backwards, jumping from below 0 to the sequence's end for each repeat.
 */
#include <marl/danimlayerplayreversed.h>
#include <marl/danimstate.h>

DAnimLayerPlayReversed::DAnimLayerPlayReversed(int repeats, float s, DAnimLayer* n)
    : DAnimLayer(n), repeatsLeft(repeats), speed(s) {}

void DAnimLayerPlayReversed::Update(float dt) {
  if (!owner) return;
  float t = owner->GetTime() - speed * dt;
  if (t < 0) {
    if (repeatsLeft == 1) {
      owner->SetTime(0);
      Finish();
      return;
    }
    t = owner->GetDuration();
    // Counts of 0 or less never reach 1, so they repeat for ever.
    if (repeatsLeft > 0) repeatsLeft--;
  }
  owner->SetTime(t);
}
