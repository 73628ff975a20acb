// Builds .anim file bytes by hand for the skeleton, skin and animation
// tests: chunk headers (length 0), little-endian numbers, names as a 16-bit
// length and the bytes, matrices as sixteen floats.
#pragma once

#include <marl/dmatrix4.h>
#include <tessel/qfile.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testanim {

class Bytes {
 public:
  Bytes& Chunk(const char* id, int32_t length = 0) {
    data.insert(data.end(), id, id + 4);
    return I32(length);
  }
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; i++) data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return I32(int32_t(v));
  }
  Bytes& Str(const std::string& s) {
    data.push_back(uint8_t(s.size()));
    data.push_back(uint8_t(s.size() >> 8));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Mat(const DMatrix4& m) {
    for (float f : m.m) F32(f);
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
  }
  // A whole bone record.
  Bytes& Bone(const std::string& name, const std::string& parent, int track, const DMatrix4& abs,
              const DMatrix4& rel, float length) {
    Chunk("BONE").Str(name).Str(parent).I32(track).Mat(abs).Mat(rel).F32(length);
    return Chunk("BOEE");
  }
  // A read-only memory file over the bytes (valid while this object lives).
  std::unique_ptr<QFile> File() {
    data.reserve(1);  // a real buffer also for no bytes
    return std::make_unique<QFile>("test.anim", data.data(), int(data.size()));
  }

  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
  std::fclose(f);
  return out;
}

}  // namespace testanim
