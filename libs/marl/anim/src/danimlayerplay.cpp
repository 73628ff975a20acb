#include <marl/danimlayerplay.h>
#include <marl/danimstate.h>

DAnimLayerPlay::DAnimLayerPlay(int repeats, float s, DAnimLayer* n)
    : DAnimLayer(n), repeatsLeft(repeats), speed(s) {}

void DAnimLayerPlay::Update(float dt) {
  if (!owner) return;
  float d = owner->GetDuration();
  float t = owner->GetTime() + speed * dt;
  if (t > d) {
    if (repeatsLeft == 1) {
      owner->SetTime(d);
      Finish();
      return;
    }
    t = 0;
    // Counts of 0 or less repeat for ever and stay as they are.
    if (repeatsLeft > 0) repeatsLeft--;
  }
  owner->SetTime(t);
}
