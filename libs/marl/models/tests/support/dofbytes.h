// Hand-built .dof bytes for the reader's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testdof {

class Bytes {
 public:
  std::vector<uint8_t> b;

  Bytes& Tag(const char* id) {
    b.insert(b.end(), id, id + 4);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
  Bytes& U16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
  }
  Bytes& Floats(std::initializer_list<float> v) {
    for (float f : v) F32(f);
    return *this;
  }
  Bytes& Str(const std::string& s) {
    U16(uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A chunk: id, the length of the body, the body.
  Bytes& Chunk(const char* id, const Bytes& body) {
    Tag(id);
    U32(uint32_t(body.b.size()));
    b.insert(b.end(), body.b.begin(), body.b.end());
    return *this;
  }
  Bytes& Raw(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
};

// A geob body ("GHDR" to "GEND" without the GOB1 header) of a triangle.
inline Bytes TriangleGeobBody(bool texcoords = true) {
  Bytes g;
  g.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  g.Chunk("INDI", Bytes().I32(3).U16(0).U16(1).U16(2));
  g.Chunk("VERT", Bytes().I32(3).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0}));
  if (texcoords) g.Chunk("TVER", Bytes().I32(3).Floats({0, 0, 0, 1, 1, 0}));
  g.Chunk("BRST", Bytes().I32(1).I32(0).I32(9).I32(0).I32(3));
  g.Tag("GEND");
  return g;
}

inline Bytes Geob(const Bytes& body) {
  return Bytes().Chunk("GOB1", body);
}

// A whole file: no materials, the given geob chunks.
inline Bytes File(std::initializer_list<Bytes> geobs, int32_t count = -1) {
  Bytes inner;
  inner.Chunk("MATS", Bytes().I32(0));
  Bytes gs;
  gs.I32(count >= 0 ? count : int32_t(geobs.size()));
  for (const Bytes& g : geobs) gs.Raw(g);
  inner.Chunk("GEOB", gs);
  inner.Tag("EDOF");
  return Bytes().Chunk("DOF1", inner);
}

}  // namespace testdof
