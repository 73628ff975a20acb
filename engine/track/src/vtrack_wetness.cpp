// The road under rain: the road surfaces' shaders darkened and made
// glossier from their dry colours (VTrack::ShowWetness).
#include <engine/track/vtrack.h>

#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dshaderlayer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How far a surface kind goes wet: the road whole, kerbs (painted, less
// porous) half, everything else not at all.
float Wetting(const VSurfaceType* surface) {
  if (!surface) return 0;
  if (surface->type == VSurfaceType::ROAD) return 1;
  if (surface->type == VSurfaceType::KERB) return 0.5f;
  return 0;
}

bool SameLook(const DShaderLayer& l, const float ambient[4], const float diffuse[4], const float specular[4],
              int32_t shininess) {
  return std::memcmp(l.ambient, ambient, sizeof l.ambient) == 0 &&
         std::memcmp(l.diffuse, diffuse, sizeof l.diffuse) == 0 &&
         std::memcmp(l.specular, specular, sizeof l.specular) == 0 && l.shininess == shininess;
}

}  // namespace

void VTrack::ShowWetness(float amount) {
  amount = std::round(std::clamp(amount, 0.0f, 1.0f) * float(kWetSteps)) / float(kWetSteps);
  if (amount == wetShown && !wetRebind) return;
  wetShown = amount;
  wetRebind = false;
  if (amount == 0 && wetShaders.empty()) return;

  // Each shader of the track's materials and how far it goes wet: the least
  // of its materials' surfaces, so that a shader the grass shares stays dry.
  std::vector<DMaterial*> materials;
  CollectMaterials(&materials);
  std::unordered_map<DShader*, float> wetting;
  for (const DMaterial* m : materials) {
    if (!m->shader) continue;
    const float w = Wetting(GetMaterialSurface(m));
    auto [it, fresh] = wetting.emplace(m->shader, w);
    if (!fresh) it->second = std::min(it->second, w);
  }

  std::unordered_map<const DShader*, WetShader> shown;
  for (const auto& [shader, w] : wetting) {
    DShaderLayer& l = shader->layer[0];
    const float a = w * amount;
    WetShader e;
    auto was = wetShaders.find(shader);
    if (was != wetShaders.end() && SameLook(l, was->second.shown.ambient, was->second.shown.diffuse,
                                            was->second.shown.specular, was->second.shown.shininess)) {
      e.dry = was->second.dry;
    } else {
      // Dry now, or set anew since: its colours are the dry ones.
      if (a == 0) continue;
      std::memcpy(e.dry.ambient, l.ambient, sizeof l.ambient);
      std::memcpy(e.dry.diffuse, l.diffuse, sizeof l.diffuse);
      std::memcpy(e.dry.specular, l.specular, sizeof l.specular);
      e.dry.shininess = l.shininess;
    }
    e.shown = e.dry;
    if (a > 0) {
      const float dark = 1 - (1 - kWetDarkness) * a;
      for (int k = 0; k < 3; k++) {
        e.shown.ambient[k] = e.dry.ambient[k] * dark;
        e.shown.diffuse[k] = e.dry.diffuse[k] * dark;
        e.shown.specular[k] =
            e.dry.specular[k] + (std::max(e.dry.specular[k], kWetSpecular) - e.dry.specular[k]) * a;
      }
      const int32_t gloss = std::max(e.dry.shininess, int32_t(kWetShininess));
      e.shown.shininess = e.dry.shininess + int32_t(std::lround(float(gloss - e.dry.shininess) * a));
    }
    std::memcpy(l.ambient, e.shown.ambient, sizeof l.ambient);
    std::memcpy(l.diffuse, e.shown.diffuse, sizeof l.diffuse);
    std::memcpy(l.specular, e.shown.specular, sizeof l.specular);
    l.shininess = e.shown.shininess;
    if (a > 0) shown.emplace(shader, e);
  }
  wetShaders.swap(shown);
}
