/*
 * Reads and writes the chunk headers and matrices of the animation file, and reports short reads
 * and failed writes through the result.
 */
#include "danimchunk.h"

#include <marl/dmatrix4.h>
#include <tessel/qfile.h>

#include <cstdint>

namespace marlanim {

bool ReadChunk(QFile* f, ChunkId* out) {
  uint8_t b[8] = {};
  int got = f->Read(b, 8);
  std::memcpy(out->id, b, 4);
  if (got < 8) {
    std::memset(out->id, 0, 4);
    return false;
  }
  return true;
}

bool WriteChunk(QFile* f, const char* id) {
  if (f->Write(id, 4) != 4) return false;
  return f->Write(int32_t(0));
}

bool ReadMatrix(QFile* f, DMatrix4* m) {
  bool ok = true;
  // Read stands before ok so that a failure does not skip the remaining elements.
  for (float& v : m->m) ok = f->Read(&v) && ok;
  return ok;
}

bool WriteMatrix(QFile* f, const DMatrix4& m) {
  bool ok = true;
  for (float v : m.m) ok = f->Write(v) && ok;
  return ok;
}

}  // namespace marlanim
