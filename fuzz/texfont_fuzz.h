// What the texture-font fuzz targets do with a font once it is read: every
// glyph it holds is looked up by its code, and the start of the input is
// measured and painted as 8-bit and as 16-bit text (without a display the
// drawing reaches the do-nothing stubs).
#pragma once

#include <marl/dtexfont.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// style: bit 1 half the scale, bit 2 a slant, bit 3 every glyph doubled.
inline void UseTexFont(DTexFont& tf, const uint8_t* text, size_t size, size_t style) {
  for (int i = 0; i < tf.GetGlyphCount(); i++) {
    const DTexFontGlyph* g = tf.GetGlyph(i);
    if (const DTexFontGlyph* found = tf.FindGlyph(g->code)) (void)found->s1;
    if (const DTexFontGlyph* o = tf.FindOutlineGlyph(g->code)) (void)o->t1;
  }
  tf.HasArabic();

  const size_t n = size < 48 ? size : 48;
  const std::string text8(reinterpret_cast<const char*>(text), n);  // terminated copy
  std::vector<uint16_t> text16(n / 2 + 1, 0);
  for (size_t i = 0; i + 1 < n; i += 2) text16[i / 2] = uint16_t(text[i] | (text[i + 1] << 8));
  tf.SetScale(style & 2 ? 0.5f : 1.0f, 1.5f);
  tf.SetSlant(style & 4 ? 2.0f : 0.0f, 0);
  if (style & 8) tf.flags |= DTexFont::FLAG_DOUBLE;
  tf.spacing = 1;
  tf.GetWidth(text8.c_str());
  tf.GetWidth(text16.data(), int(n % 7) - 1);
  tf.GetHeight();
  tf.Paint(text8.c_str(), 3, 4);
  tf.Paint(text16.data(), 3, 4);
}

}  // namespace fuzz
