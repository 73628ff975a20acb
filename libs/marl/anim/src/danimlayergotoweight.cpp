/*
 * Moves its state's weight towards a target by |rate * dt| per update and finishes on arrival.
 */
#include <marl/danimlayergotoweight.h>
#include <marl/danimstate.h>
#include <marl/danimweightmap.h>

#include <cmath>

DAnimLayerGotoWeight::DAnimLayerGotoWeight(float t, float r, DAnimLayer* n)
    : DAnimLayer(n), rate(r), target(t) {}

void DAnimLayerGotoWeight::Update(float dt) {
  if (!owner) return;
  DAnimWeightMap* map = owner->GetWeightMap();
  // A lone state holds the full weight anyway, so there is nothing to fade.
  if (!map || map->GetCount() <= 1) {
    Finish();
    return;
  }
  int id = owner->GetWeightId();
  float step = std::fabs(rate * dt);
  float c = map->GetWeight(id);
  if (c > target) {
    float w = c - step;
    map->SetWeight(id, w);
    if (w <= target) {
      // Undoes an overshoot: 0.5 less a step of 0.2 gives 0.3, which becomes the target 0.4.
      map->SetWeight(id, target);
      Finish();
    }
  } else if (c == target) {
    Finish();
  } else {
    float w = c + step;
    map->SetWeight(id, w);
    if (w >= target) {
      map->SetWeight(id, target);
      Finish();
    }
  }
}
