#include <wirra/qnmac.h>

#include <cstdio>
#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool QNMAC::Parse(const char* text, bool strict) {
  if (!text) return false;
  // Never look past the terminator: the length is known before any pair is
  // read (the text may come from an ini file and be shorter than 17).
  size_t len = strnlen(text, TEXT_LEN + 1);
  if (strict ? len != size_t(TEXT_LEN) : len < size_t(TEXT_LEN)) return false;
  uint8_t out[6];
  for (int i = 0; i < 6; i++) {
    int hi = HexDigit(text[i * 3]), lo = HexDigit(text[i * 3 + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi * 16 + lo);
  }
  std::memcpy(b, out, 6);
  return true;
}

const char* QNMAC::ToString(char* buffer, int size) const {
  if (!buffer || size <= 0) return "";
  std::snprintf(buffer, size_t(size), "%02x-%02x-%02x-%02x-%02x-%02x", unsigned(b[0]), unsigned(b[1]),
                unsigned(b[2]), unsigned(b[3]), unsigned(b[4]), unsigned(b[5]));
  return buffer;
}

bool QNMAC::operator==(const QNMAC& o) const {
  return std::memcmp(b, o.b, 6) == 0;
}
