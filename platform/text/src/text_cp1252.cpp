#include <platform/text_cp1252.h>

namespace platform {
namespace {

// Code points of the bytes 0x80..0x9F; an undefined byte holds itself.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at p (n bytes left, n >= 1): the code point,
// or -1 for a byte that starts no valid sequence; *used gets the bytes taken
// (1 for an invalid byte).
int32_t Decode(const unsigned char* p, size_t n, size_t* used) {
  *used = 1;
  const unsigned c = p[0];
  if (c < 0x80) return int32_t(c);
  int len;
  uint32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return -1;
  }
  if (n < size_t(len)) return -1;
  for (int i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are invalid.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  *used = size_t(len);
  return int32_t(cp);
}

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t byte, Cp1252Undefined undefined) {
  if (byte < 0x80 || byte > 0x9F) return byte;
  const uint32_t cp = kHigh[byte - 0x80];
  return cp == byte && undefined == Cp1252Undefined::REPLACEMENT ? 0xFFFD : cp;
}

char Cp1252FromUnicode(uint32_t codePoint, char substitute) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return char(codePoint);
  // The typographic marks; the C1 controls (the undefined bytes' own code
  // points included) have no byte.
  if (codePoint >= 0x100)
    for (int i = 0; i < 32; i++)
      if (kHigh[i] == codePoint) return char(0x80 + i);
  return substitute;
}

std::string Cp1252ToUtf8(const char* cp1252, Cp1252Undefined undefined) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp1252 ? cp1252 : ""); *p; p++)
    AppendUtf8(out, Cp1252ToUnicode(*p, undefined));
  return out;
}

int Utf8ToCp1252(const char* utf8, size_t len, char* out, int size, char substitute) {
  if (!out || size <= 0) return 0;
  int n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  if (!utf8) len = 0;
  size_t i = 0;
  while (i < len && p[i] && n < size - 1) {
    size_t used = 1;
    const int32_t cp = Decode(p + i, len - i, &used);
    out[n++] = cp < 0 ? substitute : Cp1252FromUnicode(uint32_t(cp), substitute);
    i += used;
  }
  out[n] = 0;
  return n;
}

}  // namespace platform
