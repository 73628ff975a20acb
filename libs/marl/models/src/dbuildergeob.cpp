/*
 * Collects loose vertices in arrays allocated once, at full capacity, by the constructor. Each
 * added vertex gets an index equal to its own number, so a triangle is simply three vertices in a
 * row and corners are not shared.
 */
#include <marl/dbuildergeob.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <initializer_list>

DBuilderGeob::DBuilderGeob() {
  vertex = static_cast<float*>(qcalloc(long(CAPACITY) * 12));
  index = static_cast<uint16_t*>(qcalloc(long(CAPACITY) * 2));
  normal = static_cast<float*>(qcalloc(long(CAPACITY) * 12));
  tvertex = static_cast<float*>(qcalloc(long(CAPACITY) * 8));
  vcolor = static_cast<float*>(qcalloc(long(CAPACITY) * 12));
}

DBuilderGeob::~DBuilderGeob() {
  for (void* p : {(void*)vertex, (void*)index, (void*)normal, (void*)tvertex, (void*)vcolor})
    if (p) qfree(p);
}

bool DBuilderGeob::AddVertex(const DVector3& p) {
  if (!IsValid()) return false;
  if (vertices >= MAX_VERTICES) {
    qwarn("DBuilderGeob:AddVertex(); max (%d) vertices reached", int(MAX_VERTICES));
    return false;
  }
  int v = vertices;
  vertex[v * 3] = p.x;
  vertex[v * 3 + 1] = p.y;
  vertex[v * 3 + 2] = p.z;
  // Default normal along +y and texture coordinates 0, 0; vcolor is not written here.
  normal[v * 3] = 0;
  normal[v * 3 + 1] = 1;
  normal[v * 3 + 2] = 0;
  tvertex[v * 2] = 0;
  tvertex[v * 2 + 1] = 0;
  index[v] = uint16_t(v);
  vertices++;
  return true;
}

bool DBuilderGeob::AddTriangle(const DVector3& p0, const DVector3& p1, const DVector3& p2) {
  // Room for all three corners is checked first, so a full builder never keeps part of a triangle.
  if (vertices + 3 > MAX_VERTICES) {
    qwarn("DBuilderGeob:AddVertex(); max (%d) vertices reached", int(MAX_VERTICES));
    return false;
  }
  return AddVertex(p0) && AddVertex(p1) && AddVertex(p2);
}
