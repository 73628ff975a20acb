/*
 * Owns one geometry's vertex and index arrays together with their counts. Allocation replaces what
 * was held, and on failure leaves both pointers null and both counts zero.
 */
#include <marl/dgeob.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

DGeob::DGeob(DGeode* owner) : vertex(nullptr), index(nullptr), indices(0), vertices(0), geode(owner) {}

DGeob::~DGeob() {
  Free();
}

void DGeob::Free() {
  qfree(vertex);
  qfree(index);
  vertex = nullptr;
  index = nullptr;
  indices = vertices = 0;
}

bool DGeob::Allocate(int vertexCount, int indexCount) {
  // Freeing comes before the range check, so even a rejected request discards the old arrays.
  Free();
  if (vertexCount < 0 || vertexCount > MAX_VERTICES || indexCount < 0) {
    qerr("DGeob:Allocate(%d,%d) out of range", vertexCount, indexCount);
    return false;
  }
  // Three floats per vertex: 4 vertices take 4 * 3 * 4 = 48 bytes.
  vertex = static_cast<float*>(qcalloc(long(vertexCount) * 3 * long(sizeof(float))));
  index = static_cast<uint16_t*>(qcalloc(long(indexCount) * long(sizeof(uint16_t))));
  if (!vertex || !index) {
    qerr("DGeob:Allocate(%d,%d) out of memory", vertexCount, indexCount);
    Free();
    return false;
  }
  vertices = vertexCount;
  indices = indexCount;
  return true;
}
