// QSampleChannel: a playing instance of a QSample: the voice handle it
// plays on, its volume (0 to 256) with a recorded fade, and the audio port
// every channel owns. Every operation does nothing while the channel has no
// voice, or once the voice has been reused for another sound.
//
// Thread: the main thread only.
#pragma once

#include <cstdint>

class QAudioPort;

class QSampleChannel {
 public:
  QSampleChannel();
  ~QSampleChannel();
  QSampleChannel(const QSampleChannel&) = delete;
  QSampleChannel& operator=(const QSampleChannel&) = delete;

  // The voice handle of the audio layer (0: none). Set by QSample::Play.
  void SetChannel(uint32_t voice) { channel = voice; }
  uint32_t GetChannel() const { return channel; }
  // The voice is still this channel's and playing or paused.
  bool IsPlaying() const;

  // 0 to 256 gives 0.0 to 1.0.
  void SetVolume(int volume);
  int GetVolume() const { return volume; }
  // Records a fade from the current volume to 'volume' (clamped to 0..256)
  // over 'time'; time 0 sets the volume at once. Returns the clamped volume.
  // Only records: SetVolume applies a volume to the voice.
  int FadeTo(int volume, int time);
  bool IsFading() const { return fadeDuration != 0; }
  int GetFadeStart() const { return fadeStart; }
  int GetFadeTarget() const { return fadeTarget; }
  int GetFadeDuration() const { return fadeDuration; }

  // Position (m) and velocity (m/s), three floats each.
  void Set3DAttributes(const float position[3], const float velocity[3]);
  void SetHeadRelative(bool relative);
  void Set2DMode();
  void Set3DMode();
  void Make2D();  // 2-D, pan level 0, every speaker at 1.0
  void Make3D();  // 3-D, pan level 1.0
  void Set3DPanLevel(float level);
  void Set3DSpread(float angle);  // degrees
  // Eight levels in the speaker order of QSampleSpeakerName.
  void SetSpeakerMix(const float levels[8]);
  void SetFrequency(int hz);
  void Pause();
  void Resume();
  bool IsPaused() const;
  void Stop();

  QAudioPort* GetAudioPort() const { return port; }

 private:
  uint32_t channel;
  int32_t volume;
  int32_t fadeStart, fadeTarget, fadeTime, fadeDuration;
  QAudioPort* port;
  bool headRelative;
};
