// Fuzz target: a particle system's settings (a particles.ini subtree named
// "smoke"), then spawns, animation steps, batching for painting and a
// reload, driven by the input's last bytes.
#include <marl/dvector3.h>
#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static WorldScene* scene = [] {
    WorldScene* s = new WorldScene();
    s->GetShaderParams()->SetWind(new WorldWind(DVector3(1, 0, 0), 0, 0, 2, 1, 0.5f));
    return s;
  }();
  // The last 16 bytes (when there are more than 16) steer the actions.
  uint8_t steer[16] = {};
  size_t text = size;
  if (size > 16) {
    text = size - 16;
    std::memcpy(steer, data + text, 16);
  }
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), text);
  WorldParticleEmitter e(scene, &info, "smoke", "data/renderer/shaders");
  float last[3];
  for (int i = 0; i < 16; i++) {
    const uint8_t b = steer[i];
    switch (b % 4) {
      case 0: {
        const float color[3] = {0.5f, 0.25f, 1};
        DVector3 v(float(b), -1, 0.5f);
        e.Spawn(DVector3(float(i), float(b) * 0.1f, 0), (b & 4) ? color : nullptr, (b & 8) ? &v : nullptr,
                int(int8_t(b)) * 7);
        break;
      }
      case 1:
        e.Animate(float(b) * 0.01f);
        break;
      case 2:
        e.FillArrays(last);
        if (e.GetLiveCount() > 0) e.RemoveParticle(b % (e.GetLiveCount() + 1));
        break;
      default:
        if (b & 0x80) e.Reload(&info, "data/renderer/shaders");
        scene->GetShaderParams()->wind->Update(float(b) * 0.001f);
        break;
    }
  }
  return 0;
}
