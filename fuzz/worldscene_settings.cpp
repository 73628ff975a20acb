// Fuzz target: the renderer's settings (the "renderer" block of the main
// tree): the renderer's switches, bloom, motion blur, depth of field, auto
// exposure and the shadow-map profiles, read into a fresh scene without a
// display; then the frames that need no OpenGL: every shadow profile
// chosen and stepped, and the motion blur's accumulation schedule.
#include <tessel/qinfo.h>
#include <tessel/qrect.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshadowmapper.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  WorldScene scene(WorldRenderer::Make);
  scene.LoadSettings(&info, "renderer");
  auto* renderer = dynamic_cast<WorldRenderer*>(scene.GetRenderer());
  if (!renderer) std::abort();
  if (WorldShadowMapper* sm = scene.GetShadowMapper()) {
    const int n = sm->GetProfileCount();
    if (n < 0 || n > WorldShadowMapper::MAX_PROFILES) std::abort();
    for (int i = 0; i < n; i++) {
      const WorldShadowProfile* p = sm->GetProfile(i);
      if (!p || p->splits < 1 || p->splits > WorldShadowProfile::MAX_SPLITS || p->mapSize < 1) std::abort();
      if (sm->FindProfile(p->name.cstr()) < 0) std::abort();
      sm->EnableProfile(i);
      sm->Render();
    }
  }
  if (WorldMotionBlur* mb = renderer->GetMotionBlur()) {
    if (mb->GetPasses() < 0 || mb->GetSamples() < 0) std::abort();
    mb->SetViewRect(QRect(0, 0, 640, 480));
    for (int f = 0; f < 4; f++) mb->FinishFrame();
  }
  return 0;
}
