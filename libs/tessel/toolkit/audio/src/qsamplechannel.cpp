/*
 * Passes control calls for one playing sound to the platform voice whose handle the channel holds.
 * QSample::Play sets that handle, and until then it is 0 and the voice calls return early. The
 * handle is not cleared when the sound stops, so IsPlaying asks the platform whether it is still
 * valid. The volume, the fade record and the head-relative flag are kept here as well.
 */
#include <tessel/qsamplechannel.h>

#include <tessel/qaudioport.h>

#include <platform/audio.h>

QSampleChannel::QSampleChannel()
    : channel(0),
      volume(256),
      fadeStart(0),
      fadeTarget(0),
      fadeTime(0),
      fadeDuration(0),
      port(new QAudioPort),
      headRelative(false) {}

QSampleChannel::~QSampleChannel() {
  delete port;
}

bool QSampleChannel::IsPlaying() const {
  return channel && platform::AudioVoiceValid(channel);
}

void QSampleChannel::SetVolume(int v) {
  // Without a voice the volume is not even recorded, so it has to be set after Play.
  if (!channel) return;
  volume = v;
  platform::AudioVoiceSetVolume(channel, float(v) / 256.0f);
}

int QSampleChannel::FadeTo(int v, int time) {
  if (v < 0) v = 0;
  if (v > 256) v = 256;
  fadeTime = 0;
  // At volume 256, FadeTo(64, 1000) records start 256, target 64 and duration 1000, and leaves the
  // volume at 256. IsFading then stays true until a call with time 0.
  if (time != 0) {
    fadeStart = volume;
    fadeTarget = v;
    fadeDuration = time;
  } else {
    fadeStart = fadeTarget = 0;
    fadeDuration = 0;
    volume = v;
  }
  return v;
}

void QSampleChannel::Set3DAttributes(const float position[3], const float velocity[3]) {
  if (channel) platform::AudioVoiceSet3D(channel, position, velocity);
}

void QSampleChannel::SetHeadRelative(bool relative) {
  if (!channel) return;
  headRelative = relative;
  platform::AudioVoiceMode mode;
  // A 2-D voice stays 2-D; the flag then takes effect at the next Set3DMode.
  if (platform::AudioVoiceGetMode(channel, &mode) && mode != platform::AUDIO_MODE_2D) Set3DMode();
}

void QSampleChannel::Set2DMode() {
  if (channel) platform::AudioVoiceSetMode(channel, platform::AUDIO_MODE_2D);
}

void QSampleChannel::Set3DMode() {
  if (channel)
    platform::AudioVoiceSetMode(
        channel, headRelative ? platform::AUDIO_MODE_3D_HEAD_RELATIVE : platform::AUDIO_MODE_3D);
}

void QSampleChannel::Make2D() {
  if (!channel) return;
  static const float all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  Set2DMode();
  Set3DPanLevel(0.0f);
  SetSpeakerMix(all);
}

void QSampleChannel::Make3D() {
  if (!channel) return;
  Set3DMode();
  Set3DPanLevel(1.0f);
}

void QSampleChannel::Set3DPanLevel(float level) {
  if (channel) platform::AudioVoiceSetPanLevel(channel, level);
}

void QSampleChannel::Set3DSpread(float angle) {
  if (channel) platform::AudioVoiceSetSpread(channel, angle);
}

void QSampleChannel::SetSpeakerMix(const float levels[8]) {
  if (channel && levels) platform::AudioVoiceSetSpeakerMix(channel, levels);
}

void QSampleChannel::SetFrequency(int hz) {
  if (channel) platform::AudioVoiceSetFrequency(channel, float(hz));
}

void QSampleChannel::Pause() {
  if (channel) platform::AudioVoiceSetPaused(channel, true);
}

void QSampleChannel::Resume() {
  if (channel) platform::AudioVoiceSetPaused(channel, false);
}

bool QSampleChannel::IsPaused() const {
  bool paused = false;
  // The paused flag counts only when the platform could answer for this voice.
  return channel && platform::AudioVoiceGetPaused(channel, &paused) && paused;
}

void QSampleChannel::Stop() {
  if (channel) platform::AudioVoiceStop(channel);
}
