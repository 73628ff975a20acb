// Bounded reading of binary data held in memory: fixed-width integers in
// little- or big-endian order. Every binary reader of the tree (pictures,
// archives, network messages, binary files) decodes through one of these, so
// no length, offset or count taken from outside input can move a read past
// the buffer: a read past the end yields 0 and sets a failure flag that
// sticks, which the caller checks at its decision points. The matching
// writer is QByteWriter. Any thread; one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class QByteReader {
 public:
  QByteReader(const uint8_t* data_, size_t size_) : data(data_), size(size_) {}

  bool Ok() const { return ok; }
  size_t Pos() const { return pos; }
  size_t Size() const { return size; }
  size_t Left() const { return pos < size ? size - pos : 0; }
  const uint8_t* Here() const { return data + (pos < size ? pos : size); }
  // True when n more bytes can be read from the current position.
  bool Has(size_t n) const { return ok && n <= Left(); }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(size_t pos_) {
    if (pos_ > size) {
      ok = false;
      return false;
    }
    pos = pos_;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) {
      ok = false;
      pos = size;
      return false;
    }
    pos += n;
    return true;
  }
  bool Read(void* out, size_t n) {
    if (!Has(n)) {
      ok = false;
      pos = size;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }

  uint8_t U8() {
    uint8_t b[1];
    Read(b, 1);
    return b[0];
  }
  uint16_t U16LE() {
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint16_t U16BE() {
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
  }
  uint32_t U32LE() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  uint32_t U32BE() {
    uint8_t b[4];
    Read(b, 4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
  }
  int16_t S16LE() { return static_cast<int16_t>(U16LE()); }
  int16_t S16BE() { return static_cast<int16_t>(U16BE()); }
  int32_t S32BE() { return static_cast<int32_t>(U32BE()); }
  int32_t S32LE() { return static_cast<int32_t>(U32LE()); }
  // IEEE single precision stored as a 32-bit integer in that order.
  float F32LE() { return FloatFromBits(U32LE()); }
  float F32BE() { return FloatFromBits(U32BE()); }

  // The value at p without a reader, for bytes the caller has already
  // checked are there.
  static uint16_t U16LE(const uint8_t* p) { return QByteReader(p, 2).U16LE(); }
  static uint16_t U16BE(const uint8_t* p) { return QByteReader(p, 2).U16BE(); }
  static uint32_t U32LE(const uint8_t* p) { return QByteReader(p, 4).U32LE(); }
  static uint32_t U32BE(const uint8_t* p) { return QByteReader(p, 4).U32BE(); }

 private:
  static float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
  }

  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ok = true;
};
