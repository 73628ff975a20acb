// Fuzz target: the shader-file parser. Every top-level "shader_" block of
// the input is parsed into one shader, reset between blocks as the render
// world does. Images are not read (texture loading is off: every image
// becomes a one-pixel stub) and no GPU programs are attached; there is no
// OpenGL context.
#include <marl/dglobal.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
