/*
 * Keeps the audio settings, a table of samples shared by file name and a list of producers, and
 * drives the output with them. A producer's constructor calls GetSample, which loads a file on its
 * first request and hands out the same object afterwards, then AddProducer. Its Destroy releases
 * the sample and then calls RemoveProducer, which deletes a sample whose count has reached 0.
 * Reload walks both tables to bring the sounds back after the output was shut down.
 */
#include <engine/session/vaudio.h>

#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

namespace {
int g_outputVolume = 255;  // what the output plays at (0..255)
VAudio::CarMotionHook g_carMotion = nullptr;
constexpr int kFullChannelVolume = 255;
}  // namespace

void VAudio::SetCarMotionHook(CarMotionHook hook) {
  g_carMotion = hook;
}

void VAudio::PlayOnCar(VAudioProducer* p, VCar* car) {
  if (!p) return;
  // Play comes first: the position and volume below are meant for the voice it starts. The volume
  // is full whatever the producer's own volume field says, and without a hook, a car or a known
  // motion the position is left alone.
  p->Play();
  QSampleChannel* ch = p->GetChannel();
  if (!ch) return;
  float position[3], velocity[3];
  if (car && g_carMotion && g_carMotion(car, position, velocity)) ch->Set3DAttributes(position, velocity);
  ch->SetVolume(kFullChannelVolume);
}

void SetMasterVolume(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 255) volume = 255;
  // The clamped value is kept, so a request of 300 reads back as 255 here while
  // VAudio::masterVolume still holds 300.
  g_outputVolume = volume;
  QSampleSetMasterVolume(float(volume) / 255.0f);
}

int GetOutputVolume() {
  return g_outputVolume;
}

VAudio::VAudio() {
  LoadSettings();
}

bool VAudio::LoadSettings() {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  // Without a settings tree the fields keep the values they had, and the output is still set up
  // from them.
  if (info) {
    masterVolume = info->GetInt("audio.mastervolume", 255);
    frequency = info->GetInt("audio.frequency", 0);
    bits = info->GetInt("audio.bits", 0);
    channels = info->GetInt("audio.channels", 0);
    enable = info->GetBool("audio.enable", false) ? 1 : 0;
  }
  SetupEffects();
  ::SetMasterVolume(masterVolume);
  return true;
}

bool VAudio::SetupEffects() {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  QSampleSetup(info, "audio");
  distortion = flange = false;
  if (info && info->GetFloat("audio.distortion", 0) > 0) {
    distortion = QSampleSetDistortion(true, info->GetFloat("audio.distortion.level", 0.5f));
    // A refused effect is worth a warning only when samples play at all; with sound off the
    // refusal is expected.
    if (!distortion && QSamplesEnabled())
      qwarn("VAudio:SetupEffects(); the output has no distortion unit; playing without it");
  }
  QSampleSetReverb(0);
  if (info && info->GetFloat("audio.flange", 0) > 0) {
    flange = QSampleSetFlange(
        true, info->GetFloat("audio.flange.drymix", 0.45f), info->GetFloat("audio.flange.wetmix", 0.55f),
        info->GetFloat("audio.flange.depth", 1.0f), info->GetFloat("audio.flange.rate", 0.1f));
    if (!flange && QSamplesEnabled())
      qwarn("VAudio:SetupEffects(); the output has no flange unit; playing without it");
  }
  return true;
}

VAudioSample* VAudio::GetSample(const char* fileName) {
  const char* name = fileName ? fileName : "";
  // The search also finds samples whose file failed to load, so a missing file is tried and
  // reported once per table entry, not once per producer.
  for (int i = 0; i < sampleCount; i++)
    if (sample[i] && sample[i]->GetFileName() == name) return sample[i];
  // The first hole is reused before the table grows. sampleCount is the highest used slot plus
  // one, not the number of samples, so every loop up to it has to test for null.
  for (int i = 0; i < MAX_SAMPLE; i++) {
    if (sample[i]) continue;
    sample[i] = new VAudioSample();
    sample[i]->Load(name);
    if (sampleCount < i + 1) sampleCount = i + 1;
    return sample[i];
  }
  qerr("VAudio:GetSample(%s); out of sample space (max=%d)", name, MAX_SAMPLE);
  // With a full table the caller shares whatever slot 0 holds.
  return sample[0];
}

bool VAudio::AddProducer(VAudioProducer* p) {
  if (producerCount >= MAX_PRODUCER) {
    qwarn("VAudio:AddProducer(); max (%d) reached", MAX_PRODUCER);
    return false;
  }
  producer[producerCount++] = p;
  return true;
}

bool VAudio::RemoveProducer(VAudioProducer* p) {
  VAudioSample* s = p ? p->GetSample() : nullptr;
  // Destroy has already dropped its reference but not yet cleared its sample pointer, so a count
  // of 0 means this was the last user. A producer that never got into the full list still has its
  // sample freed here, before the search below reports it as not found.
  if (s && s->GetRefCount() == 0) {
    int i = 0;
    while (i < sampleCount && sample[i] != s) i++;
    if (i == sampleCount) {
      qwarn("VAudio::RemoveProducer(%s) VAudioSample not found", s->GetFileName().cstr());
      return false;
    }
    delete sample[i];
    sample[i] = nullptr;
    while (sampleCount > 0 && !sample[sampleCount - 1]) sampleCount--;
  }
  for (int i = 0; i < producerCount; i++) {
    if (producer[i] != p) continue;
    // Closing the gap keeps the remaining producers in the order they were added.
    for (int j = i; j < producerCount - 1; j++) producer[j] = producer[j + 1];
    producer[--producerCount] = nullptr;
    return true;
  }
  qwarn("VAudio:RemoveProducer(); producer not found");
  return false;
}

void VAudio::DumpCache() {
  qdbg("Currently cached samples:\n");
  for (int i = 0; i < sampleCount; i++)
    if (sample[i])
      qdbg("  sample[%d]='%s' refcount: %d\n", i, sample[i]->GetFileName().cstr(), sample[i]->GetRefCount());
  qdbg("Audio producers:\n");
  for (int i = 0; i < producerCount; i++) {
    VAudioSample* s = producer[i]->GetSample();
    qdbg("  producer[%d]='%s' \n", i, s ? s->GetFileName().cstr() : "");
  }
}

void VAudio::Reload() {
  // The order matters: shut the output down, set it up again, load the samples into it, and only
  // then restart the producers, whose Play needs the loaded samples.
  QSampleShutdown();
  SetupEffects();
  for (int i = 0; i < sampleCount; i++)
    if (sample[i]) sample[i]->Reload();
  for (int i = 0; i < producerCount; i++) producer[i]->Play();
}

void VAudio::SetMasterVolume(int volume) {
  masterVolume = volume;
  ::SetMasterVolume(volume);
}

VAudio::~VAudio() {
  if (producerCount > 0) {
    qwarn("VAudio:dtor(); not all producers were removed yet");
    // Producers still listed are reported but not deleted; the list does not own them. Samples are
    // owned and are deleted below, before the output closes.
    for (int i = 0; i < producerCount; i++) {
      VAudioSample* s = producer[i]->GetSample();
      qwarn("  producer %d: %s\n", i, s ? s->GetFileName().cstr() : "");
    }
  }
  if (sampleCount > 0) {
    qwarn("VAudio:dtor(); not all samples were removed yet");
    DumpCache();
    for (VAudioSample*& s : sample) {
      delete s;
      s = nullptr;
    }
  }
  qdbg("VAudio:dtor(); FSOUND_Close\n");
  QSampleShutdown();
}
