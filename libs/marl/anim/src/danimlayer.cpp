#include <marl/danimlayer.h>
#include <marl/danimstate.h>

DAnimLayer::DAnimLayer(DAnimLayer* n) : previous(nullptr), next(nullptr), owner(nullptr) {
  if (n) SetNext(n);
}

DAnimLayer::~DAnimLayer() {
  DAnimLayer* p = previous;
  previous = nullptr;
  if (p) {
    p->next = nullptr;
    delete p;
  }
}

void marlDeleteAnimLayerChain(DAnimLayer* first) {
  if (!first) return;
  DAnimLayer* last = first;
  while (last->GetNext()) last = last->GetNext();
  delete last;  // each layer deletes the one before it
}

void DAnimLayer::SetNext(DAnimLayer* layer) {
  if (layer == next) return;
  if (next) {
    // Cut the old rest of the chain loose from this layer before deleting it.
    next->previous = nullptr;
    marlDeleteAnimLayerChain(next);
  }
  next = layer;
  if (layer) {
    layer->previous = this;
    layer->owner = owner;
  }
}

void DAnimLayer::Finish() {
  if (owner) owner->SetCurrentLayer(next);
}
