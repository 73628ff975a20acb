/*
 * Holds force feedback effects, advances them together and sums their outputs into one total, and
 * offers them shared single-period wave tables by number. An added effect belongs to this object,
 * which deletes it, and gets this object as its owner so that it can look up its table.
 */
#include <engine/input/vforcefeedback.h>
#include <tessel/qdebug.h>

#include <cmath>
#include <cstdint>

VForceFeedback::VForceFeedback() {
  uint32_t r = 0x2545F491u;
  for (int i = 0; i < WAVE_SAMPLES; i++) {
    tables[0][i] = static_cast<float>(std::sin(2.0 * M_PI * i / WAVE_SAMPLES));
    // Rises from -1 at sample 0 through 0 at 250 to 1 at 500, then falls back.
    tables[1][i] = i < 500 ? 2.0f * i / 500 - 1 : 1 - 2.0f * (i - 500) / 500;
    tables[2][i] = i < 500 ? 1.0f : -1.0f;
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    tables[3][i] = static_cast<float>(r % 16383) * 2.0f / 16384 - 1;
  }
}

VForceFeedback::~VForceFeedback() {
  for (int i = 0; i < count; i++) delete effects[i];
}

// On false the caller still owns the effect.
bool VForceFeedback::AddEffect(VForceFeedbackEffect* effect) {
  if (count >= MAX_EFFECTS) {
    qwarn("VForceFeedback:AddEffect(); out of effect space");
    return false;
  }
  if (effect->GetOwner()) {
    qwarn("VForceFeedback:AddEffect(); effect was already added somewhere");
    return false;
  }
  effect->SetOwner(this);
  effects[count++] = effect;
  return true;
}

const float* VForceFeedback::GetWaveTable(int n) const {
  if (n < 0 || n >= WAVE_TABLES) {
    qwarn("VForceFeedback:GetWaveTable(%d) out of range", n);
    return nullptr;
  }
  return tables[n];
}

void VForceFeedback::Update(int timeMs) {
  float sum = 0;
  for (int i = 0; i < count; i++) {
    effects[i]->Update(timeMs);
    sum += effects[i]->GetOutput();
  }
  total = sum;
}
