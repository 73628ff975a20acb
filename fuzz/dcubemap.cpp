// Fuzz target: a cube map read from its six face pictures (DCubeMap::Load:
// "<base>_lt.tga", "_rt", "_up", "_dn", "_fw", "_bw"). The sizes come from
// the files: the first face sets the cube's, a face of another size is
// refused, and each face is uploaded with its mipmaps (with a display, by
// the driver). The cube map is then let go as its holders do.
//
// Input: the six faces, each but the last a 16-bit length and that many
// bytes (fuzz::SplitParts).
#include <marl/dcubemap.h>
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
  fuzz::OpenGraphics();
  static testkit::TempDir dir;
  static const std::string base = dir.file("sky");

  const std::vector<std::string> faces = fuzz::SplitParts(data, size, DCubeMap::FACES);
  for (int f = 0; f < DCubeMap::FACES; f++)
    testkit::WriteFile(base + "_" + DCubeMap::GetPostFix(f) + ".tga", faces[size_t(f)]);

  DCubeMap* cube = new DCubeMap();
  const bool loaded = cube->Load(base.c_str());
  if (loaded && (cube->GetWidth() < 1 || cube->GetHeight() < 1)) std::abort();
  // The creator's reference is the only one: letting it go ends the cube.
  if (!cube->Detach()) std::abort();
  delete cube;
  return 0;
}
