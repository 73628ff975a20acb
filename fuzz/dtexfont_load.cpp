// Fuzz target: a texture font read from disk (DTexFont::Load): the ".dtf"
// description, its glyph picture and, when the description asks for an
// outline, the outline picture, each a file of the input. The pictures' sizes
// come from their files and reach the texture upload (with a display, the
// driver's; without one, the do-nothing stubs). The font is then measured and
// painted with the start of the description as 8-bit and as 16-bit text, and
// every glyph it holds is looked up by its code.
//
// Input: the description and the glyph picture as parts of a 16-bit length
// and that many bytes, then the outline picture (fuzz::SplitParts).
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gl_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool ready = [] {
    fuzz::OpenGLWindow();
    marlGetDGlobal();
    return true;
  }();
  (void)ready;
  static testkit::TempDir dir;
  static const std::string base = dir.file("font");

  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  testkit::WriteFile(base + ".dtf", parts[0]);
  testkit::WriteFile(base + ".tga", parts[1]);
  testkit::WriteFile(base + "_outline.tga", parts[2]);

  DTexFont tf;
  tf.Load(base.c_str());
  for (int i = 0; i < tf.GetGlyphCount(); i++) {
    const DTexFontGlyph* g = tf.GetGlyph(i);
    if (!g) std::abort();
    if (const DTexFontGlyph* found = tf.FindGlyph(g->code)) (void)found->s1;
    if (const DTexFontGlyph* o = tf.FindOutlineGlyph(g->code)) (void)o->t1;
  }
  tf.HasArabic();

  const std::string& text = parts[0];
  const size_t n = text.size() < 48 ? text.size() : 48;
  const std::string text8(text, 0, n);
  std::vector<uint16_t> text16(n / 2 + 1, 0);
  for (size_t i = 0; i + 1 < n; i += 2)
    text16[i / 2] = uint16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8);
  if (size & 1) tf.flags |= DTexFont::FLAG_DOUBLE;
  tf.GetWidth(text8.c_str());
  tf.GetWidth(text16.data(), int(n % 7) - 1);
  tf.GetHeight();
  tf.Paint(text8.c_str(), 3, 4);
  tf.Paint(text16.data(), 3, 4);
  return 0;
}
