// Fuzz target: surface types from a track's special.ini (the surfaces
// block: kinds, values, noise octaves, patterns). The input is special.ini,
// or main settings, a line "%%", then special.ini. A track of one node whose
// model has materials of several names, with its polygon tree built, loads
// the surface types twice (the second load binds the tree anew); the limits
// must hold, every material must be bound to one of the track's types, the
// noise is sampled and the surface query answers.
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"

namespace {

bool KeepCleanup(void (*)()) {
  return true;
}

// One piece per material name, a flat triangle each, side by side.
struct Ground {
  DGeode model{"ground"};
  Ground() {
    marlSetCleanupRegistrar(KeepCleanup);
    const char* names[] = {"road", "Kerb_Red", "kerb_white", "grass", "sand?", "", "gravel*trap"};
    for (int k = 0; k < 7; k++) {
      model.material[k] = new DMaterial();
      model.material[k]->name = names[k];
      model.materials = k + 1;
      DGeob* g = model.AddGeob();
      const float x = float(k) * 4;
      const float v[9] = {x, 0, 0, x, 0, 3, x + 3, 0, 3};
      g->vertices = 3;
      g->vertex = static_cast<float*>(qcalloc(sizeof v));
      std::memcpy(g->vertex, v, sizeof v);
      g->indices = 3;
      g->index = static_cast<uint16_t*>(qcalloc(8));
      for (int i = 0; i < 3; i++) g->index[i] = uint16_t(i);
      g->bursts = 1;
      g->burstCount[0] = 9;
      g->burstVperP[0] = 3;
      g->materialRef = k;
      g->ComputeBounds();
    }
  }
};

std::unique_ptr<QInfo> Tree(const std::string& text) {
  auto info = std::make_unique<QInfo>("", QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}

void Check(const VTrackVRML& t, const DGeode& model) {
  const int n = t.GetSurfaceTypeCount();
  if (n < 1 || n > VTrack::MAX_SURFACE_TYPES) std::abort();
  for (int i = 0; i < n; i++) {
    const VSurfaceType* s = t.GetSurfaceType(i);
    if (!s || s->index != i || s->type >= VSurfaceType::KIND_COUNT) std::abort();
    if (!VSurfaceType::SurfaceTypeName(s->type)) std::abort();
    const int octaves = s->noise.GetOctaves();
    if (octaves < 0 || octaves > VPerlin2D::MAX_OCTAVES) std::abort();
    for (float p : {0.0f, 1.5f, -37.25f, 1e6f}) (void)s->noise.GetValue(p, p * 0.5f + 3);
  }
  for (int k = 0; k < model.GetMaterialCount(); k++) {
    const VSurfaceType* s = t.GetMaterialSurface(model.GetMaterial(k));
    bool known = !s;
    for (int i = 0; i < n && !known; i++) known = t.GetSurfaceType(i) == s;
    if (!known) std::abort();
  }
  for (int k = 0; k < model.GetMaterialCount(); k++) {
    VSurfaceInfo info;
    t.GetSurfaceInfo(DVector3(float(k) * 4 + 1, 1, 2), DVector3(0, -2, 0), &info);
    if (info.material != model.GetMaterial(k)) std::abort();
    const VSurfaceType* bound = t.GetMaterialSurface(info.material);
    if (info.surface != (bound ? bound : t.GetSurfaceType(0))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static Ground ground;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string main, special = in;
  const size_t cut = in.find("%%\n");
  if (cut != std::string::npos) {
    main = in.substr(0, cut);
    special = in.substr(cut + 3);
  }
  std::unique_ptr<QInfo> settings = Tree(main);
  VTrackVRML t;
  t.SetMainSettings(settings.get());
  auto node = std::make_unique<VTrackNode>();
  node->geode = &ground.model;
  node->flags = VTrackNode::COLLIDE | VTrackNode::SURFACE;
  t.AddNodes(std::move(node));
  if (!t.CreateAABBTree()) std::abort();
  t.special = Tree(special);
  const bool first = t.LoadSurfaceTypes();
  Check(t, ground.model);
  if (t.LoadSurfaceTypes() != first) std::abort();
  Check(t, ground.model);
  if (!settings->GetBool("physics.tracks.use_road_noise", true))
    for (int i = 0; i < t.GetSurfaceTypeCount(); i++)
      if (t.GetSurfaceType(i)->roadNoise != 0) std::abort();
  return 0;
}
