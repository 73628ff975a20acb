// Writes, beside each DDS fixture, the texels a second decoder (DevIL)
// gives for it: "<name>.texels" (format in ddsfixtures.h), every level's
// pixels top row first. DevIL is a benchmark peer only; this program is run
// by hand once after the fixtures change, never by the build or the tests:
//
//   apt-get install libdevil-dev
//   g++ -std=c++20 -Ilibs/marl/tests tools/dds/dds_devil_texels.cpp -lIL -o /tmp/dds_devil_texels
//   /tmp/dds_devil_texels libs/marl/glcore/tests/data/dds
#include <IL/il.h>

#include <cstdio>
#include <string>

#include "support/ddsfixtures.h"

using namespace ddsfix;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <fixture folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  ilInit();
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
  bool ok = true;
  for (const Fixture& f : Fixtures()) {
    const std::string path = dir + "/" + f.name;
    ILuint img = 0;
    ilGenImages(1, &img);
    ilBindImage(img);
    if (!ilLoadImage(path.c_str())) {
      std::fprintf(stderr, "DevIL cannot read %s (error 0x%x)\n", path.c_str(), ilGetError());
      ok = false;
      continue;
    }
    const int mips = ilGetInteger(IL_NUM_MIPMAPS);
    Texels t;
    for (int l = 0; l <= mips; l++) {
      ilBindImage(img);
      if (l > 0 && !ilActiveMipmap(ILuint(l))) break;
      Texels::Level lv;
      lv.w = ilGetInteger(IL_IMAGE_WIDTH);
      lv.h = ilGetInteger(IL_IMAGE_HEIGHT);
      lv.rgba.resize(size_t(lv.w) * lv.h * 4);
      ilCopyPixels(0, 0, 0, ILuint(lv.w), ILuint(lv.h), 1, IL_RGBA, IL_UNSIGNED_BYTE, lv.rgba.data());
      t.levels.push_back(lv);
    }
    std::printf("%s: %d levels\n", f.name, int(t.levels.size()));
    ok = WriteFile(path + ".texels", TexelsFile(t)) && ok;
    ilDeleteImages(1, &img);
  }
  return ok ? 0 : 1;
}
