// Fuzz target: the shader-file parser. Every top-level "shader_" block of
// the input is parsed into one shader, reset between blocks as the render
// world does. Images are not read (texture loading is off: every image
// becomes a one-pixel stub) and no GPU programs are attached; there is no
// OpenGL context. Inputs whose size has bit 2 set are a model's shader file
// on disk instead, loaded twice by the render world (DWorld::LoadShaders:
// the shader names of its folder, a skin's folder when bit 3 is set too,
// and a second load refilling the shaders of the first).
#include <marl/dglobal.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <marl/dworld.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {
int32_t Resolver(const char* name) {
  return int32_t(std::strlen(name));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool ready = [] {
    DGlobal* g = marlGetDGlobal();
    g->options &= ~(DGlobal::OPT_LOAD_TEXTURES | DGlobal::OPT_GPU_SHADERS);
    return true;
  }();
  (void)ready;
  DGlobal* g = marlGetDGlobal();
  // Values the input may leave changed go back to their start.
  g->options = (g->options & ~DGlobal::OPT_STRICT) | ((size & 1) ? DGlobal::OPT_STRICT : 0);
  g->linearColors = 1;

  if (size & 4) {
    static testkit::TempDir dir;  // removed when the process ends
    const std::string file = dir.file((size & 8) ? "car/skin2/shaders.ini" : "car/shaders.ini");
    testkit::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
    DWorld world;
    world.SetMaterialResolver((size & 2) ? Resolver : nullptr);
    world.LoadShaders(file.c_str());
    world.LoadShaders(file.c_str());
    return 0;
  }

  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  DShaderLoader loader((size & 2) ? Resolver : nullptr);
  DShader shader;
  QInfoIterator it(&info);
  qstring key;
  int n = 0;
  while (it.GetNext(key, false) && n++ < 200) {
    shader.Reset();
    loader.Parse(&info, key.cstr(), &shader, "fuzz/");
  }
  // The shader gives its textures back as it goes; their last reference
  // takes them out of the pool.
  return 0;
}
