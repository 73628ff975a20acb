// Chunk headers and values of the .anim file, shared by the skeleton, skin
// and animation readers and writers: a header is four ASCII characters and
// a 32-bit little-endian length, which writers store as 0 and readers
// ignore; matrices are sixteen floats in OpenGL order.
#pragma once

#include <cstring>

class DMatrix4;
class QFile;

namespace marlanim {

struct ChunkId {
  char id[4];
  bool Is(const char* name) const { return std::memcmp(id, name, 4) == 0; }
  bool IsZero() const { return id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0; }
};

// False (and a zero id) when the file ends before the eight bytes.
bool ReadChunk(QFile* f, ChunkId* out);
bool WriteChunk(QFile* f, const char* id);
// False when the file ran short (the missing values are 0).
bool ReadMatrix(QFile* f, DMatrix4* m);
bool WriteMatrix(QFile* f, const DMatrix4& m);

}  // namespace marlanim
