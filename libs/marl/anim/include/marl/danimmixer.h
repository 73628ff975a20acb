// DAnimMixer: plays animation sequences on a skeleton. Each playing sequence
// is a state with its own time, weight and chain of layer controllers; the
// skeleton asks the mixer for each animated bone's local matrix, blended
// from the states by their weights.
//
// Updated and evaluated on its model's simulation or painting thread; no
// locks.
#pragma once

#include <cstdint>
#include <vector>

class DAnimLayer;
class DAnimSequence;
class DAnimState;
class DAnimWeightMap;
class DMatrix4;

class DAnimMixer {
 public:
  DAnimMixer();
  ~DAnimMixer();
  DAnimMixer(const DAnimMixer&) = delete;
  DAnimMixer& operator=(const DAnimMixer&) = delete;

  // Starts playing the sequence with the layer chain (owned from here on)
  // and a weight (below 0: an equal share). A null sequence plays nothing
  // (the chain is deleted).
  void AddLayer(DAnimSequence* sequence, DAnimLayer* first, float weight);
  // Clear, then AddLayer.
  void Play(DAnimSequence* sequence, DAnimLayer* first, float weight);
  // Stops every state; their weights leave the map with them.
  void Clear();
  // Advances every state's current layer by dt seconds; states whose chain
  // has run out are removed (their weight with them).
  void Update(float dt);
  // The blended local matrix of the bones whose track index is slot: the
  // states' rotations slerped and their positions averaged by weight. A
  // state past its sequence's last key holds the last key's pose. Without a
  // track in any state, out is left as it was.
  void EvaluateTrack(int slot, DMatrix4* out) const;

  int GetStateCount() const { return int(states.size()); }
  DAnimState* GetState(int n) const;
  DAnimWeightMap* GetWeightMap() const { return weightMap; }
  // Set by the owner (whether it plays the mixer); not read here.
  bool IsEnabled() const { return enabled != 0; }
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }

 private:
  DAnimWeightMap* weightMap;  // owned
  std::vector<DAnimState*> states;
  int32_t enabled;
};
