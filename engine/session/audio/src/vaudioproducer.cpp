#include <engine/session/vaudioproducer.h>

#include <engine/session/vaudio.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include <platform/audio.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

namespace {
constexpr int kMinFrequency = 1000;  // Hz
constexpr int kDefaultFrequency = 44100;

// A value of the envelope from the tree; a text that reads as no finite
// number ("nan", "inf", 1e40) gives the default, as it would otherwise reach
// the integer frequencies.
float EnvelopeValue(const QInfo* info, const char* key, float def) {
  const float v = info->GetFloat(key, def);
  if (std::isfinite(v)) return v;
  qwarn("VAudioProducer:Load(); %s is not a finite number; using %g", key, double(def));
  return def;
}

// The integer part of v, held to the int range; 0 for no number.
int ClampedInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}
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
  volume = EnvelopeValue(info, key, 1.0f);
  std::snprintf(key, sizeof(key), "%s.min", p);
  min = EnvelopeValue(info, key, 0);
  std::snprintf(key, sizeof(key), "%s.max", p);
  max = EnvelopeValue(info, key, 100000.0f);
  std::snprintf(key, sizeof(key), "%s.attack", p);
  attack = EnvelopeValue(info, key, 0);
  std::snprintf(key, sizeof(key), "%s.decay", p);
  decay = EnvelopeValue(info, key, 0);
  std::snprintf(key, sizeof(key), "%s.natural", p);
  // In double, so that two large finite ends do not add up to an infinity.
  natural = EnvelopeValue(info, key, float((double(min) + double(max)) / 2));
  if (sample) sample->SetNaturalFrequency(ClampedInt(natural));
  return true;
}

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
  if (!sample) return;
  // A loop whose voice was taken by another sound (every voice busy) starts
  // again once it is to be heard and a voice is spare for it (the voice
  // kept for it once the one-shot that took it ends, or one playing
  // unheard, or that of a loop heard clearly quieter): it is never lost
  // for good, and loops about as loud do not trade voices.
  if (loopPlayed && v > 0 && channel->GetChannel() && !channel->IsPlaying() &&
      platform::AudioVoiceReclaim(channel->GetChannel()))
    Play();
  channel->SetVolume(ClampedInt(double(v * 255)));
}

// The base is the output frequency (audio.frequency); while that is not
// set (0) the sample's own recorded rate is the base, so a pitched sound
// plays near its recorded pitch rather than at the 1000 Hz floor.
int VAudioProducer::GetFrequencyFor(float f) const {
  if (natural == 0) return kMinFrequency;
  int base = vmgr && vmgr->GetAudio() ? vmgr->GetAudio()->GetFrequency() : 0;
  if (base == 0) {
    const QSample* s = sample ? sample->GetSample() : nullptr;
    base = s && s->GetFrequency() > 0 ? int(s->GetFrequency()) : kDefaultFrequency;
  }
  // A factor that is no number, or a natural near 0, must not reach the
  // integer conversion unbounded.
  const double hz = double(float(base) * f / natural);
  return hz >= double(kMinFrequency) ? ClampedInt(hz) : kMinFrequency;
}

void VAudioProducer::SetFrequency(float f) {
  if (!sample) return;
  channel->SetFrequency(GetFrequencyFor(f));
}

void VAudioProducer::Play() {
  if (!sample || !sample->GetSample()) return;
  QSample* s = sample->GetSample();
  loopPlayed = (s->GetFlags() & QSample::LOOP) != 0;
  if (loopPlayed) {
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
  channel = nullptr;
}
