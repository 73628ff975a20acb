// Small hand-made geobs for the model tests.
#pragma once

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qalloc.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace testgeo {

inline float* Floats(std::initializer_list<float> v) {
  if (v.size() == 0) return nullptr;
  float* p = static_cast<float*>(qcalloc(long(v.size() * sizeof(float))));
  std::memcpy(p, v.begin(), v.size() * sizeof(float));
  return p;
}

inline uint16_t* Indices(std::initializer_list<int> v) {
  uint16_t* p = static_cast<uint16_t*>(qcalloc(long(v.size() * 2) + 2));
  int i = 0;
  for (int x : v) p[i++] = uint16_t(x);
  return p;
}

// Fills a geob with positions (x, y, z triples) and triangle indices, one
// triangle burst over all of them.
inline void Fill(DGeob* g, std::initializer_list<float> pos, std::initializer_list<int> idx) {
  g->FreeArrays();
  g->vertices = int(pos.size() / 3);
  g->vertex = Floats(pos);
  g->indices = int(idx.size());
  g->index = Indices(idx);
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = g->indices * 3;
  g->burstMtlID[0] = 0;
  g->burstVperP[0] = 3;
}

inline std::vector<float> Vec(const float* p, int n) {
  return std::vector<float>(p, p + n);
}

}  // namespace testgeo
