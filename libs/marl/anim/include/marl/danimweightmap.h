// DAnimWeightMap: the blend weights of a mixer's playing states by id,
// always normalised to a sum of 1. Ids are positive and never reused while
// the map lives.
#pragma once

#include <cstdint>
#include <map>

class DAnimWeightMap {
 public:
  DAnimWeightMap();

  // A new entry; a weight below 0 stands for an equal share, 1 / (entries +
  // 1). Answers its id.
  int Add(float weight);
  // The entry gets w (below 0 taken as 0); the others share 1 - w in their
  // former proportions (equally when they all were 0). w of 1 or more gives
  // every other entry 0. An entry alone in the map holds 1.
  void SetWeight(int id, float w);
  // 0 for an id not in the map.
  float GetWeight(int id) const;
  // Erases the entry and normalises the rest.
  void Remove(int id);
  // Divides every weight by the sum; equal shares when the sum is 0.
  void Normalize();
  int GetCount() const { return int(weights.size()); }
  bool Has(int id) const { return weights.count(id) != 0; }

 private:
  std::map<int32_t, float> weights;
  int32_t lastId;
};
