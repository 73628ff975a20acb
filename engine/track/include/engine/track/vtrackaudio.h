// VTrackAudio: an ambient sound source of a track (crowd, loudspeaker,
// water): a looping sample heard within a radius of a point, louder toward
// it. The sources are read from and written to special.ini (audio.*); the
// track makes each one's voice through its engine the first time the
// camera comes near, and VTrack::UpdateAudio sets the volumes every painted
// frame.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <memory>

// What a source plays through: one looping voice of the engine's audio.
class VTrackAudioVoice {
 public:
  virtual ~VTrackAudioVoice() = default;
  virtual void Play() = 0;
  // 0..1.
  virtual void SetVolume(float volume) = 0;
  // World metres, m/s.
  virtual void Set3D(const float position[3], const float velocity[3]) = 0;
  // The voice plays now (a loop whose voice another sound took does not
  // until it gets one again).
  virtual bool IsPlaying() const { return false; }
};

class VTrackAudio {
 public:
  enum : int { SELECTED = 1, PLAYING = 2 };

  VTrackAudio() = default;
  // A source for a sample file: sample is the path's file name part.
  explicit VTrackAudio(const char* path);
  VTrackAudio(VTrackAudio&&) = default;
  VTrackAudio& operator=(VTrackAudio&&) = default;

  // Sources are read by the special settings' loader; this is not used.
  bool Load();

  // The sample name as the file gives it (written back as
  // audio.source<k>.sample), and the file found for it.
  qstring sample;
  qstring path;
  float pos[3] = {0, 0, 0};  // m
  float radius = 1;          // m
  int flags = 0;             // SELECTED in the editor, PLAYING
  // Made on first use; null while the engine has no audio.
  std::unique_ptr<VTrackAudioVoice> producer;
  // The engine was asked for a voice (once, even when it had none).
  bool voiceAsked = false;
};
