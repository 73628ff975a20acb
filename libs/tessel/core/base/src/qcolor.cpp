/*
 * Sets a packed RGBA colour from components or from hexadecimal text.
 */
#include <tessel/qcolor.h>

#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <cstring>
#include <string>

QColor::QColor(int r, int g, int b, int a) : value(Pack(r, g, b, a)) {}

void QColor::DbgPrint() const {
  qdbg("@%p %s (class %s), RGBA=0x%08x\n", static_cast<const void*>(this), GetName(), ClassName(),
       unsigned(value));
}

void QColor::SetRGBA(int r, int g, int b, int a) {
  value = Pack(r, g, b, a);
}

// Reads two digits per component: "FF8000" gives 255, 128, 0 and leaves alpha at 255. A single
// digit left over is ignored, and null gives opaque black.
void QColor::SetHex(const char* text) {
  int c[4] = {0, 0, 0, 255};
  size_t len = text ? std::strlen(text) : 0;
  for (int i = 0; i < 4 && size_t(i * 2 + 1) < len; i++) {
    std::string e = "0x";
    e.append(text + i * 2, 2);
    c[i] = Eval(e.c_str()) & 0xFF;
  }
  value = Pack(c[0], c[1], c[2], c[3]);
}
