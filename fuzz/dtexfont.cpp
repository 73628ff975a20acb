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

#include "fuzz_support.h"
#include "texfont_fuzz.h"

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

  fuzz::UseTexFont(tf, data, size, size);
  return 0;
}
