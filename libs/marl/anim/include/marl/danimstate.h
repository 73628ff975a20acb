// DAnimState: one playing sequence in a mixer: its time, its weight id in the
// mixer's weight map and the chain of layer controllers that drives it. It
// owns the chain, not the sequence.
#pragma once

class DAnimLayer;
class DAnimSequence;
class DAnimWeightMap;

class DAnimState {
 public:
  explicit DAnimState(DAnimSequence* sequence);
  ~DAnimState();
  DAnimState(const DAnimState&) = delete;
  DAnimState& operator=(const DAnimState&) = delete;

  // Deletes the current chain and takes the new one (first layer first),
  // which becomes the current layer.
  void SetLayers(DAnimLayer* first);
  DAnimLayer* GetCurrentLayer() const { return layer; }
  // Null ends the state; the chain stays owned.
  void SetCurrentLayer(DAnimLayer* l) { layer = l; }

  DAnimSequence* GetSequence() const { return sequence; }
  float GetTime() const { return time; }
  void SetTime(float t) { time = t; }
  // The sequence's duration in seconds; 0 without a sequence.
  float GetDuration() const;
  int GetWeightId() const { return weightId; }
  DAnimWeightMap* GetWeightMap() const { return weightMap; }
  void SetWeightMap(DAnimWeightMap* map, int id) {
    weightMap = map;
    weightId = id;
  }
  // The state's weight in the map (1 without a map).
  float GetWeight() const;

 private:
  DAnimSequence* sequence;
  int weightId;
  DAnimWeightMap* weightMap;
  float time;         // seconds
  DAnimLayer* layer;  // current layer
  DAnimLayer* chain;  // first layer of the owned chain
};
