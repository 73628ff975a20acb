/*
 * Ties a sequence to a play time, a weight in a map and the chain of layers that drives it.
 */
#include <marl/danimlayer.h>
#include <marl/danimsequence.h>
#include <marl/danimstate.h>
#include <marl/danimweightmap.h>

DAnimState::DAnimState(DAnimSequence* s)
    : sequence(s), weightId(0), weightMap(nullptr), time(0), layer(nullptr), chain(nullptr) {}

DAnimState::~DAnimState() {
  marlDeleteAnimLayerChain(chain);
}

void DAnimState::SetLayers(DAnimLayer* first) {
  // Passing the current chain again keeps it and only returns to its first layer.
  if (first != chain) marlDeleteAnimLayerChain(chain);
  chain = layer = first;
  for (DAnimLayer* l = first; l; l = l->next) l->owner = this;
}

float DAnimState::GetDuration() const {
  return sequence ? sequence->GetDuration() : 0;
}

float DAnimState::GetWeight() const {
  return weightMap ? weightMap->GetWeight(weightId) : 1;
}
