// The clipboard of the window layer over SDL2, and the Windows-1252 and
// UTF-8 conversions of the layer.
#include <platform/window.h>
#include <platform/window_clipboard.h>

#include "window_internal.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {
// Code points of the bytes 0x80..0x9F; the five bytes Windows-1252 leaves
// undefined map to U+FFFD.
constexpr uint16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                              0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The clipboard of a process without a display, as UTF-8.
std::string g_local;

bool SystemClipboard() {
  return WindowDisplayAvailable();
}

// The Windows-1252 byte of a code point, or the substitute.
char ToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  for (int i = 0; i < 32; i++)
    if (k80[i] == cp && cp != 0xFFFD) return char(0x80 + i);
  return CLIPBOARD_SUBSTITUTE;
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

std::string Cp1252ToUtf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; p++) {
    unsigned cp = *p;
    if (cp >= 0x80 && cp < 0xA0) cp = k80[cp - 0x80];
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
  return out;
}

int Utf8ToCp1252(const char* utf8, size_t len, char* out, int size) {
  if (!out || size <= 0) return 0;
  int n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  if (!utf8) len = 0;
  size_t i = 0;
  while (i < len && p[i] && n < size - 1) {
    size_t used = 1;
    const int32_t cp = Decode(p + i, len - i, &used);
    out[n++] = cp < 0 ? CLIPBOARD_SUBSTITUTE : ToCp1252(uint32_t(cp));
    i += used;
  }
  out[n] = 0;
  return n;
}

bool ClipboardSetUtf8(const char* utf8) {
  const char* t = utf8 ? utf8 : "";
  if (!SystemClipboard()) {
    g_local = t;
    return true;
  }
  return SDL_SetClipboardText(t) == 0;
}

std::string ClipboardGetUtf8() {
  if (!SystemClipboard()) return g_local;
  std::string out;
  if (SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    if (t) out = t;
    SDL_free(t);
  }
  return out;
}

bool ClipboardSetText(const char* cp1252) {
  return ClipboardSetUtf8(Cp1252ToUtf8(cp1252).c_str());
}

int ClipboardGetText(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  const std::string t = ClipboardGetUtf8();
  return Utf8ToCp1252(t.data(), t.size(), buf, size);
}

}  // namespace platform
