/*
 * Fills the shader parameter words with defaults and owns one optional wind, deleted on
 * replacement or destruction.
 */
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

WorldShaderParams::WorldShaderParams() : wind(nullptr) {
  static const float kDefaults[WORDS] = {0,     2.0f, 1.0f, 0.0025f,  0.001f, 1.0f, 20.0f, 0,
                                         -1.0f, 0,    0.5f, 20000.0f, 0.1f,   0.1f, 1.0f,  0};
  for (int i = 0; i < WORDS; i++) word[i] = kDefaults[i];
}

WorldShaderParams::~WorldShaderParams() {
  delete wind;
}

void WorldShaderParams::SetWind(WorldWind* w) {
  // Without this test, passing the current wind again would delete it.
  if (w == wind) return;
  delete wind;
  wind = w;
}
