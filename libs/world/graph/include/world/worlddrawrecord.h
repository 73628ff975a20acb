// WorldDrawRecord: what a node hands the renderer to draw for one render
// block: the primitive mode, the counts, the client arrays and the buffer
// objects that hold them. The renderer copies it word for word before it
// draws the block. Arrays are not owned (they belong to the node's geometry).
#pragma once

#include <cstdint>

struct WorldDrawRecord {
  // OpenGL primitive modes the nodes use.
  enum : uint32_t { MODE_TRIANGLES = 4, MODE_TRIANGLE_STRIP = 5, MODE_TRIANGLES_ADJACENCY = 12 };

  uint32_t mode = MODE_TRIANGLES;
  int32_t indices = 0;
  int32_t vertices = 0;
  const uint16_t* index = nullptr;
  const float* vertex = nullptr;    // 3 floats per vertex
  const float* normal = nullptr;    // 3 floats per vertex
  const float* texCoord = nullptr;  // 2 floats per vertex
  const float* color = nullptr;     // 3 floats per vertex
  const float* tangent = nullptr;   // 4 floats per vertex
  // Buffer-object names; 0 when the array is not in a buffer object.
  uint32_t vboVertex = 0, vboIndex = 0, vboNormal = 0, vboTexCoord = 0, vboColor = 0, vboTangent = 0;
  // Where the arrays start in buffers that several pieces share: the first
  // vertex's index in each vertex buffer (every array at its own stride) and
  // the first index's byte offset in the index buffer. The indices count
  // from the piece's own first vertex.
  uint32_t vboFirstVertex = 0, vboIndexOffset = 0;
};
