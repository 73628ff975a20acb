// QColor: a named 32-bit colour packed red (top byte), green, blue, alpha
// (low byte).
#pragma once

#include <tessel/qobject.h>
#include <cstdint>

// Keeps a colour in one unsigned integer, which the inline getters take apart by shifting and
// masking; copying and assigning carry over that integer but not the QObject name.
class QColor : public QObject {
 public:
  QColor() : value(0) {}
  QColor(int r, int g, int b, int a = 255);
  explicit QColor(uint32_t rgba) : value(rgba) {}
  // QObject's copy constructor is deleted, so the base must be default-constructed here.
  QColor(const QColor& o) : QObject(), value(o.value) {}
  QColor& operator=(const QColor& o) {
    value = o.value;
    return *this;
  }

  const char* ClassName() const override { return "QColor"; }
  void DbgPrint() const override;

  uint32_t GetRGBA() const { return value; }
  // Drops alpha: 0x11223344 gives 0x112233.
  uint32_t GetRGB() const { return value >> 8; }
  void SetRGBA(int r, int g, int b, int a);
  void SetRGBA(uint32_t rgba) { value = rgba; }
  void Set(const QColor& o) { value = o.value; }
  void SetAlpha(int a) { value = (value & 0xFFFFFF00u) | (uint32_t(a) & 0xFFu); }
  int GetR() const { return int(value >> 24); }
  int GetG() const { return int((value >> 16) & 0xFF); }
  int GetB() const { return int((value >> 8) & 0xFF); }
  int GetA() const { return int(value & 0xFF); }
  void SetHex(const char* text);

  // Channels wrap instead of clamping: 256 becomes 0 and -1 becomes 255. The unsigned casts keep
  // red's shift by 24 out of the sign bit of an int.
  static uint32_t Pack(int r, int g, int b, int a) {
    return (uint32_t(r & 0xFF) << 24) | (uint32_t(g & 0xFF) << 16) | (uint32_t(b & 0xFF) << 8) |
           uint32_t(a & 0xFF);
  }

 private:
  uint32_t value;
};
