// VManager: the sound sets the manager owns: one per surface kind (driven by
// the viewed car), the weather's rain set and its thunder samples.
#include <engine/session/vmanager.h>

#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudioset.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vsurfacetype.h>

#include <cstdio>

#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

// A set whose owner left the scene forgets it (the car is gone).
void ForgetLeftOwner(VAudioset* set, const VScene* scene) {
  VSceneCar* car = set->GetOwner();
  if (car && (!scene || scene->GetCarIndex(car) < 0)) set->SetOwner(nullptr);
}

}  // namespace

// Ten surface sets named after the surface kinds, loaded from the main
// settings and silent until a car drives them; the rain set at full volume;
// the six thunder samples, not looping.
void VManager::CreateSoundSets() {
  for (int k = 0; k < SURFACE_SOUND_SETS; k++) {
    auto* set = new VAudioset(nullptr, VSurfaceType::SurfaceTypeName(k));
    set->Load(info);
    set->SetVolume(0);
    surfaceSounds[k] = VManagerSlot{set, [](void* o) { delete static_cast<VAudioset*>(o); }};
  }
  rainSound = new VAudioset(nullptr, "rain");
  rainSound->Load(info);
  rainSound->SetVolume(1);
  for (int n = 0; n < THUNDER_SAMPLES; n++) {
    char name[64];
    std::snprintf(name, sizeof(name), "data/audio/thunder%d.wav", n + 1);
    // An installation without thunder stays quiet (no report per sample).
    if (!QFileExists(name)) continue;
    thunder[n] = new VAudioProducer(name);
    thunder[n]->SetLoop(false);
  }
}

void VManager::DestroyWeatherSounds() {
  delete rainSound;
  rainSound = nullptr;
  for (VAudioProducer*& p : thunder) {
    if (!p) continue;
    p->Destroy();
    delete p;
    p = nullptr;
  }
  pendingThunder.store(0);
}

VAudioset* VManager::GetSurfaceSoundSet(int kind) const {
  if (kind < 0 || kind >= SURFACE_SOUND_SETS) return nullptr;
  return static_cast<VAudioset*>(surfaceSounds[kind].object);
}

void VManager::UpdateSoundSets() {
  if (VScene* scene = GetScene())
    for (int i = 0; i < scene->GetCarCount(); i++) scene->GetCar(i)->UpdateAudioSets();
  for (int k = 0; k < SURFACE_SOUND_SETS; k++) {
    VAudioset* set = GetSurfaceSoundSet(k);
    if (!set) continue;
    ForgetLeftOwner(set, GetScene());
    set->Update();
  }
}

// The step runs on the physics thread with physics.async, and the sound
// channels belong to the main thread: the step only notes the sample.
void VManager::PlayThunder(int n) {
  if (n >= 1 && n <= THUNDER_SAMPLES) pendingThunder.store(n);
}

void VManager::UpdateRainSound(float volume) {
  const int n = pendingThunder.exchange(0);
  if (n > 0 && thunder[n - 1]) thunder[n - 1]->Play();
  if (!rainSound) return;
  ForgetLeftOwner(rainSound, GetScene());
  rainSound->SetValue(1);
  rainSound->SetVolume(volume);
  if (rainSound->GetOwner()) {
    rainSound->Update();
  } else if (VScene* scene = GetScene()) {
    // The first car carries the rain; it is heard from the next frame.
    rainSound->SetOwner(scene->GetCar(0));
  }
}
