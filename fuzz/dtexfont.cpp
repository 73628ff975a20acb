// Fuzz target: the texture-font description reader. The input is the
// ".dtf" text; the glyph picture (and, for odd sizes, an outline picture) is
// a fixed blank bitmap whose sides are not powers of two. The font it gives
// is then measured and painted (there is no OpenGL context: the calls reach
// the do-nothing stubs) with the first bytes of the input as 8-bit and as
// 16-bit text, and every code a glyph names is looked up.
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qbitmap.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool ready = [] {
    marlGetDGlobal();
    return true;
  }();
  (void)ready;

  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  QBitMap picture(32, 37, 19), outline(32, 12, 70);
  DTexFont tf;
  tf.LoadFrom(info, "fuzz", &picture, (size & 1) ? &outline : nullptr);

  for (int i = 0; i < tf.GetGlyphCount(); i++) {
    const DTexFontGlyph* g = tf.GetGlyph(i);
    const DTexFontGlyph* found = tf.FindGlyph(g->code);
    if (found) (void)found->s1;
    if (const DTexFontGlyph* o = tf.FindOutlineGlyph(g->code)) (void)o->t1;
  }
  tf.HasArabic();

  const size_t n = size < 48 ? size : 48;
  std::string text8(reinterpret_cast<const char*>(data), n);  // terminated copy
  std::vector<uint16_t> text16(n / 2 + 1, 0);
  for (size_t i = 0; i + 1 < n; i += 2) text16[i / 2] = uint16_t(data[i] | (data[i + 1] << 8));
  tf.SetScale(size & 2 ? 0.5f : 1.0f, 1.5f);
  tf.SetSlant(size & 4 ? 2.0f : 0.0f, 0);
  if (size & 8) tf.flags |= DTexFont::FLAG_DOUBLE;
  tf.spacing = 1;
  tf.GetWidth(text8.c_str());
  tf.GetWidth(text16.data(), int(n % 7) - 1);
  tf.GetHeight();
  tf.Paint(text8.c_str(), 3, 4);
  tf.Paint(text16.data(), 3, 4);
  return 0;
}
