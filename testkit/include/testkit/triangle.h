// Geometry for tests: a piece holding one textured triangle, with the
// arrays allocated as the model readers allocate them (the piece frees
// them). Header only: the tests link the graphics library anyway.
#pragma once

#include <marl/dgeob.h>
#include <tessel/qalloc.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace testkit {

inline float* AllocFloats(std::initializer_list<float> v) {
  float* p = static_cast<float*>(qcalloc(long(v.size() * sizeof(float))));
  std::memcpy(p, v.begin(), v.size() * sizeof(float));
  return p;
}

// The three corners (x, y, z each) become the piece's only triangle, with
// texture coordinates (0, 0), (1, 0), (0.5, 1) and material 0.
inline void FillTriangle(DGeob* g, std::initializer_list<float> corners) {
  g->vertices = 3;
  g->vertex = AllocFloats(corners);
  g->tvertex = AllocFloats({0, 0, 1, 0, 0.5f, 1});
  g->indices = 3;
  g->index = static_cast<uint16_t*>(qcalloc(8));
  g->index[0] = 0;
  g->index[1] = 1;
  g->index[2] = 2;
  g->bursts = 1;
  g->burstCount[0] = 9;
  g->burstVperP[0] = 3;
  g->materialRef = 0;
}

}  // namespace testkit
