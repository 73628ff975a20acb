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
#include <marl/dtexfont.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gl_fuzz.h"
#include "texfont_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  fuzz::OpenGraphics();
  static testkit::TempDir dir;
  static const std::string base = dir.file("font");

  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  testkit::WriteFile(base + ".dtf", parts[0]);
  testkit::WriteFile(base + ".tga", parts[1]);
  testkit::WriteFile(base + "_outline.tga", parts[2]);

  DTexFont tf;
  tf.Load(base.c_str());
  // The description's start as the text, in the style the input's size
  // picks.
  fuzz::UseTexFont(tf, reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size(), size);
  return 0;
}
