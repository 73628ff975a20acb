// DSkin: the per-vertex bone weights of a skinned model piece. It deforms
// vertex positions on the processor and builds the per-vertex weight and
// bone-index arrays that the skinning shaders read (four floats per vertex
// each; an index is the bone's index times 3, the row of its matrix).
//
// Loaded from the skin section of a model's .anim file ("SKIN" ... "SKIE")
// against the skeleton read just before it.
#pragma once

#include <marl/dskinvertex.h>

#include <cstdint>

class DSkeleton;
class QFile;

class DSkin {
 public:
  // Vertices a skin may hold (a model piece addresses at most this many).
  static constexpr int MAX_VERTICES = 65536;

  DSkin();
  ~DSkin();
  DSkin(const DSkin&) = delete;
  DSkin& operator=(const DSkin&) = delete;

  // Frees the arrays; no vertices.
  void Clear();
  // count zeroed vertices (the arrays freed first). False (reported) for a
  // count out of range or when memory runs out.
  bool Allocate(int count);
  int GetVertexCount() const { return vertexCount; }
  DSkinVertex* GetVertex(int n) const { return (n >= 0 && n < vertexCount) ? vertices + n : nullptr; }

  // The skin section; the bones are found by name in the skeleton. Every
  // failure leaves the skin empty and answers false.
  bool Load(QFile* file, DSkeleton* skeleton);
  bool Save(QFile* file) const;

  void NormalizeWeights();
  void BuildShaderArrays();
  const float* GetShaderWeights() const { return shaderWeights; }
  const float* GetShaderIndices() const { return shaderIndices; }
  // Writes the deformed position of every vertex (three floats each) into
  // out, which holds room for them: the weighted sum over the vertex's bones
  // of world * absBind^-1 * position. A vertex without bones gives 0.
  void Deform(float* out) const;

  void DbgPrint() const;

 private:
  DSkinVertex* vertices;  // qcalloc
  int32_t vertexCount;
  float* shaderWeights;  // 4 per vertex
  float* shaderIndices;  // 4 per vertex
  [[maybe_unused]] int32_t reserved;
};
