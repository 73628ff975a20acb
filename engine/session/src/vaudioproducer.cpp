/*
 * Plays one sound sample on its own channel and derives volume and playback rate from a number the
 * caller supplies. The constructor fetches the sample and takes a reference on it, Load reads the
 * response curve, and GetVolume and GetFrequencyFor evaluate that curve without touching the
 * channel. Destroy gives back the reference and the registration, after which the play and set
 * calls do nothing.
 */
#include <engine/session/vaudioproducer.h>

#include <engine/session/vaudio.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>

#include <cstdio>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

namespace {
constexpr int kMinFrequency = 1000;  // Hz
constexpr int kDefaultFrequency = 44100;
}  // namespace

VAudioProducer::VAudioProducer(const char* fileName) : channel(new QSampleChannel()) {
  VAudio* audio = vmgr ? vmgr->GetAudio() : nullptr;
  if (audio) {
    sample = audio->GetSample(fileName);
    if (sample) sample->AddRef();
    // When the table is full the producer still works, unlisted.
    audio->AddProducer(this);
  }
}

VAudioProducer::~VAudioProducer() {
  delete channel;
}

bool VAudioProducer::Load(QInfo* info, const char* p) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.volume", p);
  volume = info->GetFloat(key, 1.0f);
  std::snprintf(key, sizeof(key), "%s.min", p);
  min = info->GetFloat(key, 0);
  std::snprintf(key, sizeof(key), "%s.max", p);
  max = info->GetFloat(key, 100000.0f);
  std::snprintf(key, sizeof(key), "%s.attack", p);
  attack = info->GetFloat(key, 0);
  std::snprintf(key, sizeof(key), "%s.decay", p);
  decay = info->GetFloat(key, 0);
  std::snprintf(key, sizeof(key), "%s.natural", p);
  // Read after min and max because its default is their midpoint: with none of the three keys
  // present, (0 + 100000) / 2 = 50000.
  natural = info->GetFloat(key, (min + max) / 2);
  if (sample) sample->SetNaturalFrequency(int(natural));
  return true;
}

// Full volume from min to max, with linear ramps of width attack below and decay above. With max
// 6000, decay 1000 and volume 1, x = 6250 gives 0.75 and x = 7001 gives 0 in both outputs. A width
// of 0 makes a hard edge without dividing by zero, since an x past the limit then takes the silent
// branch.
void VAudioProducer::GetVolume(float x, float* vol, float* factor) const {
  if (x > max) {
    if (x > max + decay) {
      *vol = 0;
      *factor = 0;
    } else {
      *vol = volume * (1 - (x - max) / decay);
      *factor = 1;
    }
  } else if (x >= min) {
    *vol = volume;
    *factor = 1;
  } else if (x < min - attack) {
    *vol = 0;
    *factor = 0;
  } else {
    *vol = volume * (1 - (min - x) / attack);
    *factor = 1;
  }
}

void VAudioProducer::SetVolume(float v) {
  // Destroy nulls the sample and the channel together, so this test also covers the channel.
  if (!sample) return;
  channel->SetVolume(int(v * 255));
}

// The base is the output frequency (audio.frequency); while that is not
// set (0) the sample's own recorded rate is the base, so a pitched sound
// plays near its recorded pitch rather than at the 1000 Hz floor.
int VAudioProducer::GetFrequencyFor(float f) const {
  // Keeps the division below from dividing by zero.
  if (natural == 0) return kMinFrequency;
  int base = vmgr && vmgr->GetAudio() ? vmgr->GetAudio()->GetFrequency() : 0;
  if (base == 0) {
    const QSample* s = sample ? sample->GetSample() : nullptr;
    base = s && s->GetFrequency() > 0 ? int(s->GetFrequency()) : kDefaultFrequency;
  }
  // With base 44100 and natural 50000, f = 25000 gives 22050 Hz, while f = 500 gives 441 and is
  // raised to 1000.
  const int hz = int(float(base) * f / natural);
  return hz < kMinFrequency ? kMinFrequency : hz;
}

void VAudioProducer::SetFrequency(float f) {
  if (!sample) return;
  channel->SetFrequency(GetFrequencyFor(f));
}

void VAudioProducer::Play() {
  if (!sample || !sample->GetSample()) return;
  QSample* s = sample->GetSample();
  if (s->GetFlags() & QSample::LOOP) {
    s->Play(channel, 0.0f);
  } else {
    s->SetLoop(false);
    s->Play(channel, 1.0f);
  }
}

void VAudioProducer::SetLoop(bool loop) {
  if (sample && sample->GetSample()) sample->GetSample()->SetLoop(loop);
}

void VAudioProducer::Destroy() {
  if (sample) sample->Release();
  if (vmgr && vmgr->GetAudio()) vmgr->GetAudio()->RemoveProducer(this);
  sample = nullptr;
  delete channel;
  // Nulled so that the destructor does not delete the channel a second time.
  channel = nullptr;
}
