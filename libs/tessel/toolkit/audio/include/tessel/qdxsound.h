// QDXSound: the sound-buffer layer's device (one per process): it opens the
// process's audio device with a 3-D listener and keeps a copy of the
// listener's parameters and the primary format. QDXSoundBuffer plays
// in-memory samples on it.
//
// A second QDXSound while one lives is refused: it reports "QDXSound:
// multiple objects created", stays closed and leaves the first untouched.
//
// Thread: the main thread only.
#pragma once

#include <cstdint>

// The listener's 3-D parameters: DirectSound's record (64 bytes), left-
// handed (z forward).
struct QDX3DListener {
  uint32_t size;
  float position[3];
  float velocity[3];
  float orientFront[3];
  float orientTop[3];
  float distanceFactor;
  float rolloffFactor;
  float dopplerFactor;
};
static_assert(sizeof(QDX3DListener) == 64, "listener record");

class QDXSound {
 public:
  enum Flags { IS3D = 0x1 };
  // DirectSound result codes that ErrorName names.
  enum : uint32_t {
    DS_OK = 0,
    DSERR_UNSUPPORTED = 0x80004001u,
    DSERR_NOINTERFACE = 0x80004002u,
    DSERR_GENERIC = 0x80004005u,
    DSERR_NOAGGREGATION = 0x80040110u,
    DSERR_ACCESSDENIED = 0x80070005u,
    DSERR_OUTOFMEMORY = 0x8007000Eu,
    DSERR_INVALIDPARAM = 0x80070057u,
    DSERR_ALLOCATED = 0x8878000Au,
    DSERR_CONTROLUNAVAIL = 0x8878001Eu,
    DSERR_INVALIDCALL = 0x88780032u,
    DSERR_PRIOLEVELNEEDED = 0x88780046u,
    DSERR_BADFORMAT = 0x88780064u,
    DSERR_NODRIVER = 0x88780078u,
    DSERR_ALREADYINITIALIZED = 0x88780082u,
    DSERR_BUFFERLOST = 0x88780096u,
    DSERR_OTHERAPPHASPRIO = 0x887800A0u,
    DSERR_UNINITIALIZED = 0x887800AAu,
  };

  QDXSound();
  ~QDXSound();
  QDXSound(const QDXSound&) = delete;
  QDXSound& operator=(const QDXSound&) = delete;

  // The registered instance (the first one made), or null.
  static QDXSound* GetInstance();

  bool Open();
  void Close();
  bool IsOpen() const { return open; }
  // The name of a result code; others give "DSERR 0x%x" in one static buffer.
  static const char* ErrorName(uint32_t code);

  const QDX3DListener& GetListener() const { return listener; }
  int GetFrequency() const { return frequency; }
  int GetBits() const { return bits; }
  int GetChannels() const { return channels; }
  int GetFlags() const { return flags; }

 private:
  bool open;     // the audio device is open for this object
  bool refused;  // a second instance: never opens
  QDX3DListener listener;
  int32_t frequency, bits, channels;
  int32_t flags;
};
