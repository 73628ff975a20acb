// DBuilderGeob: one piece of a model being built from triangles added one
// by one (DGeodeBuilder). Its buffers are allocated zeroed for their full
// capacity at creation, so adding never reallocates.
//
// Main thread only.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

class DBuilderGeob {
 public:
  // Buffer capacity (vertices).
  enum { CAPACITY = 200000 };
  // 16-bit indices name at most this many vertices.
  enum { MAX_VERTICES = 65536 };

  int vertices = 0;
  float* vertex;    // three floats per vertex
  uint16_t* index;  // one per vertex
  float* normal;    // three floats per vertex
  float* tvertex;   // two floats per vertex
  float* vcolor;    // three floats per vertex (never written: black)

  DBuilderGeob();
  ~DBuilderGeob();
  DBuilderGeob(const DBuilderGeob&) = delete;
  DBuilderGeob& operator=(const DBuilderGeob&) = delete;

  bool IsValid() const { return vertex && index && normal && tvertex && vcolor; }
  // A vertex with normal (0, 1, 0), texture coordinates (0, 0) and the index
  // of its own number. False (with a report) once 65,536 vertices are held,
  // the most 16-bit indices can name.
  bool AddVertex(const DVector3& p);
  // Three vertices; triangles share none. False when they do not fit.
  bool AddTriangle(const DVector3& p0, const DVector3& p1, const DVector3& p2);
};
