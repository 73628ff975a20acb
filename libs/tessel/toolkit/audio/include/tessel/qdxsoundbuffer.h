// QDXSoundBuffer: a QSample's in-memory PCM on its own 3-D buffer of the
// QDXSound device, played, looped, stopped and tuned. Buffers are 3-D and
// head-relative (at the listener unless moved).
//
// Thread: the main thread only.
#pragma once

#include <cstdint>

class QSample;
namespace platform {
struct AudioBuffer;
}

// A buffer's 3-D parameters: DirectSound's record (64 bytes).
struct QDX3DBuffer {
  uint32_t size;
  float position[3];
  float velocity[3];
  uint32_t insideConeAngle;
  uint32_t outsideConeAngle;
  float coneOrientation[3];
  int32_t coneOutsideVolume;
  float minDistance;
  float maxDistance;
  uint32_t mode;  // 0 normal, 1 head-relative, 2 no 3-D
};
static_assert(sizeof(QDX3DBuffer) == 64, "3-D buffer record");

class QDXSoundBuffer {
 public:
  enum Flags { IS3D = 0x1, LOOP = 0x2 };
  enum Algorithm { ALG_NO_VIRTUALIZATION = 0, ALG_HRTF_FULL = 1, ALG_HRTF_LIGHT = 2 };
  enum Mode { MODE_NORMAL = 0, MODE_HEADRELATIVE = 1, MODE_DISABLE = 2 };

  QDXSoundBuffer(QSample* sample, int flags = IS3D, int algorithm = -1);
  ~QDXSoundBuffer();
  QDXSoundBuffer(const QDXSoundBuffer&) = delete;
  QDXSoundBuffer& operator=(const QDXSoundBuffer&) = delete;

  // Starts the buffer (looping with LOOP); a buffer that is playing starts
  // again from the beginning.
  bool Play();
  void Restore();
  void Stop();                 // and back to the beginning
  void SetFrequency(int hz);   // 0: the sample's own
  void SetVolume(int volume);  // hundredths of a decibel, -10000 to 0
  void SetLoop() { flags |= LOOP; }
  void ClearLoop() { flags &= ~LOOP; }
  bool IsOK() const { return buffer != nullptr; }
  bool IsPlaying() const;
  int GetFlags() const { return flags; }
  const QDX3DBuffer& Get3D() const { return params; }
  // Writes the 3-D parameters to the buffer.
  void Set3D(const QDX3DBuffer& p);

 private:
  platform::AudioBuffer* buffer;
  QDX3DBuffer params;
  QSample* sample;
  int32_t flags;
  int32_t algorithm;
};
