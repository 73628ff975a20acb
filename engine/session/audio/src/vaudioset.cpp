/*
 * Plays a group of looping sounds as one, such as an engine recorded at several speeds. Load
 * builds the producers from the settings and starts them silent. Each frame the owner sets the
 * value and target loudness, then Update turns the value into a volume and a pitch per producer
 * and moves the channels to the car.
 */
#include <engine/session/vaudioset.h>

#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <cstdio>

#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

namespace {

// Whether the producer's sample was found and decoded.
bool HasSound(const VAudioProducer* p) {
  const VAudioSample* s = p->GetSample();
  return s && s->GetSample() && s->GetSample()->IsOK();
}

void PlaceAt(VAudioProducer* p, const VSceneCar* car) {
  QSampleChannel* ch = p->GetChannel();
  if (!ch) return;
  const float pos[3] = {car->position.x, car->position.y, car->position.z};
  const float vel[3] = {car->velocity.x, car->velocity.y, car->velocity.z};
  ch->Set3DAttributes(pos, vel);
}

}  // namespace

VAudioset::VAudioset(VSceneCar* owner_, const char* name_) : owner(owner_), name(name_ ? name_ : "") {}

VAudioset::~VAudioset() {
  for (int i = 0; i < producerCount; i++) {
    // Destroy must come before delete: it releases the shared sample and unlists the producer,
    // while the destructor frees only the channel.
    producers[i]->Destroy();
    delete producers[i];
  }
}

bool VAudioset::Load(QInfo* info, const char* carFolder) {
  char prefix[256], key[300];
  std::snprintf(prefix, sizeof(prefix), "audio.%s", name.cstr());
  std::snprintf(key, sizeof(key), "%s.volume", prefix);
  volume = info->GetFloat(key, 1.0f);
  smoothing = 0.1f;
  std::snprintf(key, sizeof(key), "%s.pitch_scale", prefix);
  pitchScale = info->GetFloat(key, 1.0f);
  std::snprintf(key, sizeof(key), "%s.pitch_offset", prefix);
  pitchOffset = info->GetFloat(key, 0);
  // The samples are numbered without gaps: the first missing key ends them.
  for (int i = 0; i < MAX_PRODUCERS; i++) {
    std::snprintf(key, sizeof(key), "%s.smp%d.sample", prefix, i);
    if (!info->PathExists(key)) break;
    qstring file;
    info->GetString(key, file, "");
    // Names are lowered before the search, so on a case-sensitive file system the files need
    // lower-case names.
    file.ToLower();
    const char* path = carFolder ? FindDataFile(file.cstr(), carFolder, "data/audio")
                                 : FindDataFile(file.cstr(), "data/audio");
    auto* p = new VAudioProducer(path);
    std::snprintf(key, sizeof(key), "%s.smp%d", prefix, i);
    p->Load(info, key);
    if (HasSound(p)) {
      if (flags & ENVELOPED) {
        p->SetLoop(true);
        // A looping sample starts at volume 0, so nothing is heard until Update raises it.
        p->Play();
        if (p->GetChannel()) p->GetChannel()->Set3DSpread(SPREAD);
      }
      // A factor of 0 ends at the 1000 Hz floor; the first Update inside the envelope sets the
      // real pitch.
      p->SetFrequency(0);
    }
    // A producer whose file did not load is added too and simply stays silent. Refusal happens
    // only when the set held producers before this call.
    if (!AddProducer(p)) {
      p->Destroy();
      delete p;
    }
  }
  return true;
}

bool VAudioset::AddProducer(VAudioProducer* p) {
  if (producerCount >= MAX_PRODUCERS) {
    qwarn("VAudioset:AddProducer(); already full");
    return false;
  }
  producers[producerCount++] = p;
  return true;
}

void VAudioset::SetVolume(float target) {
  // With smoothing 0.1 and a constant target of 1 the loudness goes 0, 0.1, 0.19, 0.271, so the
  // speed of a fade depends on how often this is called.
  loudness = (1 - smoothing) * loudnessSmoothed + smoothing * target;
  loudnessSmoothed = loudness;
}

void VAudioset::Update() {
  if (!owner) return;
  if (flags & IN_CAR) {
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    const bool own = scene && scene->IsInOwnCarCamera(owner);
    for (int i = 0; i < producerCount; i++) {
      QSampleChannel* ch = producers[i]->GetChannel();
      if (!ch || !HasSound(producers[i])) continue;
      if (own)
        ch->Make2D();
      else
        ch->Make3D();
    }
  }
  if (!(flags & ENVELOPED)) {
    for (int i = 0; i < producerCount; i++) {
      PlaceAt(producers[i], owner);
      // Only the set's own volume counts here; the smoothed loudness and the envelopes are not
      // used.
      producers[i]->SetVolume(volume);
    }
    return;
  }
  for (int i = 0; i < producerCount; i++) {
    VAudioProducer* p = producers[i];
    float v = 0, f = 0;
    p->GetVolume(value, &v, &f);
    // Three factors from 0 to 1: the smoothed loudness, the envelope at this value and the set's
    // own volume.
    const float channelVolume = loudness * v * volume;
    p->SetVolume(channelVolume);
    // Outside its envelope a producer is silent and keeps its last pitch.
    if (!(channelVolume > 0)) continue;
    // The factor is divided by the producer's natural value: at scale 1 and offset 0, a value of
    // 6000 on a natural of 3000 plays at twice the base frequency. Passing natural itself gives
    // exactly the base.
    float factor = 0;
    if (pitchMode == PITCH_NATURAL)
      factor = p->natural;
    else if (pitchMode == PITCH_FROM_VALUE)
      factor = pitchScale * value + pitchOffset;
    p->SetFrequency(factor);
    if (HasSound(p)) PlaceAt(p, owner);
  }
}

void VAudioset::SetFirstVolume(float v) {
  if (producerCount > 0) producers[0]->volume = v * 255;
}
