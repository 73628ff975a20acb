// QSample: a sound loaded from a file (WAV, OGG, FLAC, ...) and played on
// the process-wide audio system, and the functions that set that system up.
//
// The audio system is set up once (QSampleSetup, or the first QSample): from
// an ini tree with the keys "<prefix>.enable" (off unless set), ".type"
// (output: "nosound", "wav" to write the mix into ".wavfile", the Windows
// output names, which all mean the default device here), ".voices" and
// ".speakermode". When no sound device can be had the system plays
// silently: nothing about a missing device ever ends the program. With
// audio disabled there is no system: every sample loads successfully and
// plays silently.
//
// A sample plays on a channel (QSampleChannel) that holds a voice handle;
// when the system reuses the voice for another sound the handle goes stale
// and the channel's operations do nothing.
//
// Thread: the main thread only.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class QInfo;
class QSampleChannel;
namespace platform {
struct AudioSound;
}

// Sets the audio system up once; always true (failures leave it silent or
// disabled and are reported).
bool QSampleSetup(QInfo* info = nullptr, const char* prefix = nullptr);
// Whether a system exists (false when audio is disabled or no system could
// be started at all).
bool QSamplesEnabled();
void QSampleShutdown();
// Volume of everything played, 0 to 1 (the master channel group); kept
// while there is no system and applied when one starts.
void QSampleSetMasterVolume(float volume);
float QSampleGetMasterVolume();
// Effect units on the output: a distortion (level 0 to 1) and a flanger
// (dry and wet mix 0 to 1, depth 0 to 1, rate in Hz). False when the system
// has no effect units (none, or a device without EFX): the sound plays dry.
bool QSampleSetDistortion(bool enable, float level);
bool QSampleSetFlange(bool enable, float dryMix, float wetMix, float depth, float rate);
// Reverb preset 0 (off) to 26 (see QSampleReverbName); others select 0.
void QSampleSetReverb(int index);
const char* QSampleReverbName(int index);
// The 3-D listener: position (m), velocity (m/s), forward and up
// directions, in the engine's right-handed world (y up).
void QSampleSetListener(const float position[3], const float velocity[3], const float forward[3],
                        const float up[3]);
// Speaker modes 1 mono, 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1.
const char* QSampleSpeakerModeName(int mode);
int QSampleSpeakerCount(int mode);
// Speakers 0 left, 1 right, 2 center, 3 subwoofer, 4 rear left, 5 rear
// right, 6 side left, 7 side right.
const char* QSampleSpeakerName(int index);

class QSample {
 public:
  enum Flags {
    STREAM = 0x1,  // stream from disk (decoded whole at load here)
    LOOP = 0x2,
    IS3D = 0x8,
    IS2D = 0x10,
    LOADED = 0x40,  // set by Load
  };

  QSample(const char* fileName, int flags = 0);
  ~QSample();
  QSample(const QSample&) = delete;
  QSample& operator=(const QSample&) = delete;

  bool Load(const char* fileName);
  // Volume 0.0 to 1.0. The channel (when given) takes the voice.
  void Play(QSampleChannel* channel, float volume);
  bool IsOK() const;
  void SetLoop(bool loop);  // takes effect at the next load or play
  int GetLength() const;    // PCM frames
  void Stop();
  // Scales in-memory 16-bit data by percent / 100 with clipping.
  void Volumize(int percent);

  // In-memory 16-bit PCM (interleaved, frames x channels): the source of
  // the sound-buffer layer. It is also handed to the audio system, so the
  // sample plays like a loaded one.
  bool SetData(const int16_t* pcm, int frames, int channels, double frequency);

  int GetFlags() const { return flags; }
  const qstring& GetName() const { return name; }
  const int16_t* GetData() const { return data; }
  int GetFrameCount() const { return frames; }
  double GetFrequency() const { return frequency; }
  int GetBits() const { return bits; }
  int GetChannels() const { return channels; }
  platform::AudioSound* GetSound() const { return sound; }

 private:
  void FreeSound();

  platform::AudioSound* sound;  // none when loading failed or audio is disabled
  int16_t* data;                // in-memory PCM (qcalloc) or null
  int32_t flags;
  qstring name;
  int32_t frames;
  double frequency;
  int32_t bits;
  int32_t channels;
};
