// Bounded reading of a picture file held in memory. Every image reader
// decodes through one of these so that no length, offset or count taken from
// a file can move a read outside the buffer: a read past the end yields 0 and
// sets a sticky failure flag that the reader checks at its decision points.
// Shared by every binary reader of the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class QByteReader {
 public:
  QByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Ok() const { return ok_; }
  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const uint8_t* Here() const { return data_ + (pos_ < size_ ? pos_ : size_); }
  // True when n more bytes can be read from the current position.
  bool Has(size_t n) const { return ok_ && n <= Left(); }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(size_t pos) {
    if (pos > size_) {
      ok_ = false;
      return false;
    }
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) {
      ok_ = false;
      pos_ = size_;
      return false;
    }
    pos_ += n;
    return true;
  }
  bool Read(void* out, size_t n) {
    if (!Has(n)) {
      ok_ = false;
      pos_ = size_;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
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
  int16_t S16BE() { return static_cast<int16_t>(U16BE()); }
  int32_t S32BE() { return static_cast<int32_t>(U32BE()); }
  int32_t S32LE() { return static_cast<int32_t>(U32LE()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};
