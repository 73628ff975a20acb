// Fuzz target: material names through the template shader file. The input's
// lines are material names (at most 1000, in one model; a name whose first
// byte is odd has a texture, whose second is odd a transparent one). The
// track's template file is written and read back by the ini reader and the
// shader-file parser: no name may add a block of its own, and every block
// is a template or a shader.
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>

#include <marl/dbitmaptexture.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <platform/os_process.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"

namespace {

bool KeepCleanup(void (*)()) {
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const std::string path = [] {
    marlSetCleanupRegistrar(KeepCleanup);
    DGlobal* g = marlGetDGlobal();
    g->options &= ~(DGlobal::OPT_LOAD_TEXTURES | DGlobal::OPT_GPU_SHADERS);
    char name[64];
    std::snprintf(name, sizeof(name), "/tmp/vt_fuzz_shaderfile_%d.shd", platform::CurrentProcessId());
    return std::string(name);
  }();
  auto geode = std::make_unique<DGeode>("m.dof");
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p <= end && geode->materials < DGeode::MAX_MATERIALS) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!nl) nl = end;
    std::string name(p, nl);
    DMaterial* m = new DMaterial();
    m->name = name.c_str();
    if (!name.empty() && (name[0] & 1)) {
      DBitMapTexture* t = new DBitMapTexture();
      t->SetName((name + ".tga").c_str());
      t->Attach();
      m->SetTexture(0, t);
      m->SetTextureCount(1);
    }
    geode->material[geode->materials++] = m;
    p = nl + 1;
  }
  {
    VTrackVRML track;
    auto n = std::make_unique<VTrackNode>();
    n->geode = geode.get();
    track.AddNodes(std::move(n));
    QFile f(path.c_str(), QFile::WRITE);
    if (!f.IsOpen()) return 0;
    track.GenerateShaderFile(&f);
  }
  QInfo info(path.c_str(), QInfo::QUIET);
  QInfoIterator it(&info);
  qstring block;
  while (it.GetNext(block)) {
    const char* b = block.cstr();
    if (std::strcmp(b, "vf_standard") == 0 || std::strcmp(b, "vf_standard_transparent") == 0) continue;
    if (std::strncmp(b, "shader_", 7) != 0) std::abort();  // a name made a block of its own
    DShader s;
    DShaderLoader loader;
    loader.Parse(&info, b, &s, "/tmp/");
    s.Reset();
  }
  return 0;
}
