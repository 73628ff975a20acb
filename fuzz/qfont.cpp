// Fuzz target: the font and canvas text paths that take outside text
// without a display: the 16-bit text helpers, widths and glyphs of any code
// point through the fonts layer, multi-line text splitting (through the
// X-style context, which draws nothing) and blits into a bitmap with any
// source and destination rectangle.
//
// Input: byte 0 the helpers' destination size, bytes 1..16 the blit's
// parameters, the rest the text.
#include <tessel/qalloc.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qrect.h>

#include <platform/fonts_face.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 17 || size > 8192) return 0;
  const int dstSize = data[0] % 72;
  const int8_t* p = reinterpret_cast<const int8_t*>(data + 1);
  std::string text(reinterpret_cast<const char*>(data + 17), size - 17);  // terminated copy

  // Exactly sized destinations, so that a write past them shows.
  std::vector<char> hex(size_t(dstSize ? dstSize : 1));
  QFontASCII2QC(text.c_str(), dstSize ? hex.data() : nullptr, dstSize);
  std::vector<uint16_t> wide(size_t(dstSize / 2 + 1));
  QFontQC2Unicode(text.c_str(), wide.data(), dstSize);
  uint16_t* w = QFontWiden(text.c_str());
  if (w) {
    std::vector<uint16_t> copy(text.size() + 1);
    QFontWideCopy(w, copy.data());
    qfree(w);
  }

  // Widths and glyphs of any code point.
  static platform::Font* font = platform::FontOpen("ms sans serif", 12, 0, nullptr);
  if (font) {
    platform::FontGlyph g;
    for (size_t i = 0; i + 1 < text.size() && i < 64; i += 2) {
      uint32_t cp = uint8_t(text[i]) | (uint32_t(uint8_t(text[i + 1])) << 8);
      if (i & 2) cp |= uint32_t(uint8_t(text[i]) & 0x1F) << 16;
      platform::FontABC abc;
      platform::FontGetABC(font, cp, &abc);
      if (platform::FontRenderGlyph(font, cp, &g) && g.width > 0) {
        volatile uint8_t last = g.bits[size_t(g.pitch) * size_t(g.rows) - 1];
        (void)last;
      }
    }
  }

  // Multi-line text, split and placed without drawing.
  QBitMap drawable(32, 24, 16);
  QFont sys("ms sans serif", 10);
  QCanvas cv(&drawable);
  cv.SetFont(&sys);
  cv.UseX();
  cv.TextML(text.c_str(), QRect(p[0], p[1], p[2], p[3]), p[4] & 3);

  // A blit of any rectangle into a bitmap, and alpha written into it.
  QBitMap src(32, 7, 5), target(32, 11, 9);
  QCanvas into(&target);
  into.DrawIntoBitmap(&target);
  into.SetOffset(p[5], p[6]);
  if (p[7] & 1) {
    into.SetFlags(QCanvas::CLIP);
    into.SetClipRect(p[8], p[9], p[10], p[11]);
  }
  into.DrawPixels(&src, p[12], p[13], p[14], p[15], p[0] ^ p[4], p[1] ^ p[5]);
  into.SetAlphaRect(p[2], p[12], p[13], p[14] * 8, p[15] * 8, &target);
  return 0;
}
