/*
 * Keeps blend weights by id and rescales them to a sum of 1 after changes, so raising one lowers
 * the others in proportion.
 */
#include <marl/danimweightmap.h>

DAnimWeightMap::DAnimWeightMap() : lastId(0) {}

int DAnimWeightMap::Add(float weight) {
  // A negative weight asks for an equal share: 0.25 beside three others.
  if (weight < 0) weight = 1.0f / float(weights.size() + 1);
  do {
    lastId = lastId < INT32_MAX ? lastId + 1 : 1;
  } while (weights.count(lastId));
  weights[lastId] = weight;
  SetWeight(lastId, weight);
  return lastId;
}

void DAnimWeightMap::SetWeight(int id, float w) {
  if (w < 0) w = 0;
  if (w >= 1) {
    for (auto& e : weights) e.second = 0;
    weights[id] = 1;
    return;
  }
  float others = 0;
  for (const auto& e : weights)
    if (e.first != id) others += e.second;
  // With all others at 0 there is nothing to scale, so they get equal small weights first.
  if (others == 0) {
    bool any = false;
    for (auto& e : weights)
      if (e.first != id) {
        e.second = 0.1f;
        others += 0.1f;
        any = true;
      }
    if (!any) {
      // Alone in the map: it holds everything.
      weights[id] = 1;
      return;
    }
  }
  // Chosen so that normalising yields w: with others = 1 and w = 0.25 it stores 0.333, and 0.333 /
  // 1.333 is 0.25.
  weights[id] = w * others / (1 - w);
  Normalize();
}

float DAnimWeightMap::GetWeight(int id) const {
  auto it = weights.find(id);
  return it != weights.end() ? it->second : 0;
}

void DAnimWeightMap::Remove(int id) {
  weights.erase(id);
  Normalize();
}

void DAnimWeightMap::Normalize() {
  if (weights.empty()) return;
  float sum = 0;
  for (const auto& e : weights) sum += e.second;
  for (auto& e : weights) e.second = sum != 0 ? e.second / sum : 1.0f / float(weights.size());
}
