// Builds expected datagrams word by word for the motion-platform wire
// tests: 4-byte integers and floats, little- or big-endian.
#pragma once

#include <tessel/qbytewriter.h>

#include <cstdint>
#include <vector>

namespace standin {

class WireWords {
 public:
  explicit WireWords(bool bigEndian_) : bigEndian(bigEndian_) {}
  WireWords& I(int32_t v) {
    QByteWriter w(&bytes);
    bigEndian ? w.S32BE(v) : w.S32LE(v);
    return *this;
  }
  WireWords& F(float v) {
    QByteWriter w(&bytes);
    bigEndian ? w.F32BE(v) : w.F32LE(v);
    return *this;
  }
  WireWords& Zeros(int count) {
    for (int i = 0; i < count; i++) F(0.0f);
    return *this;
  }
  WireWords& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<uint8_t> bytes;

 private:
  bool bigEndian;
};

}  // namespace standin
