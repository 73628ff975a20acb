// DGeob: one piece of a model: vertex positions and a list of 16-bit vertex
// indices, three per triangle. This is the geometry that the bounding-box
// tree reads; materials, bursts, the other vertex arrays and drawing belong
// to the model classes around it.
#pragma once

#include <cstdint>

class DGeode;

class DGeob {
 public:
  // With 16-bit indices a geob addresses at most this many vertices.
  static constexpr int MAX_VERTICES = 65536;

  explicit DGeob(DGeode* owner);
  ~DGeob();
  DGeob(const DGeob&) = delete;
  DGeob& operator=(const DGeob&) = delete;

  // Frees the arrays and allocates both zeroed for the given counts. False
  // (reported) for a count out of range or when memory runs out; the geob is
  // then empty.
  bool Allocate(int vertexCount, int indexCount);
  void Free();

  DGeode* GetGeode() const { return geode; }

  float* vertex;     // positions, three floats per vertex (owned)
  uint16_t* index;   // vertex indices (owned)
  int32_t indices;   // index count
  int32_t vertices;  // vertex count
  DGeode* geode;     // owning model (not owned)
};
