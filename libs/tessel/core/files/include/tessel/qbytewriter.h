// Bounded writing of binary data: fixed-width integers in little- or
// big-endian order, into a buffer of fixed size or at the end of a growing
// byte vector. Every binary writer of the tree (picture headers, archives,
// network messages, binary files) encodes through one of these. A write that
// does not fit writes nothing and sets a failure flag that sticks, so a
// caller may write a whole record and check Ok() once. The matching reader is
// QByteReader. Any thread; one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class QByteWriter {
 public:
  // Writes into the size bytes at data, from its start.
  QByteWriter(uint8_t* data_, size_t size_) : data(data_), size(size_) {}
  // Writes at the end of *out (from its current size), which grows as needed.
  explicit QByteWriter(std::vector<uint8_t>* out_) : out(out_), pos(out_ ? out_->size() : 0) {}

  bool Ok() const { return ok; }
  size_t Pos() const { return pos; }
  // Room in a fixed buffer; the bytes held so far when writing to a vector.
  size_t Size() const { return out ? out->size() : size; }
  // True when n more bytes fit at the current position.
  bool Fits(size_t n) const { return ok && (out || (pos <= size && n <= size - pos)); }

  // Moves to an absolute offset inside what the buffer holds (to fill in a
  // length or an offset written earlier); an offset past it fails.
  bool Seek(size_t pos_) {
    if (pos_ > Size()) {
      ok = false;
      return false;
    }
    pos = pos_;
    return true;
  }
  bool Write(const void* src, size_t n) {
    uint8_t* p;
    if (!Room(n, &p)) return false;
    if (n) std::memcpy(p, src, n);
    return true;
  }
  bool Fill(uint8_t value, size_t n) {
    uint8_t* p;
    if (!Room(n, &p)) return false;
    if (n) std::memset(p, value, n);
    return true;
  }

  bool U8(uint8_t v) { return Write(&v, 1); }
  bool U16LE(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
  }
  bool U16BE(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Write(b, 2);
  }
  bool U32LE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
  }
  bool U32BE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Write(b, 4);
  }
  bool S16LE(int16_t v) { return U16LE(static_cast<uint16_t>(v)); }
  bool S16BE(int16_t v) { return U16BE(static_cast<uint16_t>(v)); }
  bool S32LE(int32_t v) { return U32LE(static_cast<uint32_t>(v)); }
  bool S32BE(int32_t v) { return U32BE(static_cast<uint32_t>(v)); }
  // IEEE single precision stored as a 32-bit integer in that order.
  bool F32LE(float v) { return U32LE(BitsOfFloat(v)); }
  bool F32BE(float v) { return U32BE(BitsOfFloat(v)); }

  // The value stored at p without a writer, for room the caller has already
  // checked is there.
  static void U16LE(uint8_t* p, uint16_t v) { QByteWriter(p, 2).U16LE(v); }
  static void U16BE(uint8_t* p, uint16_t v) { QByteWriter(p, 2).U16BE(v); }
  static void U32LE(uint8_t* p, uint32_t v) { QByteWriter(p, 4).U32LE(v); }
  static void U32BE(uint8_t* p, uint32_t v) { QByteWriter(p, 4).U32BE(v); }

 private:
  static uint32_t BitsOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
  }
  // Where n bytes go (*p), with the position moved past them; false, and
  // failed for good, when they do not fit.
  bool Room(size_t n, uint8_t** p) {
    if (!Fits(n)) {
      ok = false;
      return false;
    }
    if (out) {
      if (out->size() < pos + n) out->resize(pos + n);
      *p = out->data() + pos;
    } else {
      *p = data + pos;
    }
    pos += n;
    return true;
  }

  uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t>* out = nullptr;
  size_t pos = 0;
  bool ok = true;
};
