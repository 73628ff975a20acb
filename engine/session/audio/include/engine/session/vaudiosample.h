// VAudioSample: one sound file loaded once and shared by every producer of
// that name (reference counted by the producers). Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class QSample;

class VAudioSample {
 public:
  enum { LOADED = 0x2 };

  VAudioSample() = default;
  ~VAudioSample();
  VAudioSample(const VAudioSample&) = delete;
  VAudioSample& operator=(const VAudioSample&) = delete;

  bool Load(const char* fileName);
  bool Reload();
  void AddRef() { refCount++; }
  void Release();
  void SetVolume(float v);
  void SetCurrentSpeed(float speed);

  const qstring& GetFileName() const { return fileName; }
  int GetRefCount() const { return refCount; }
  bool IsLoaded() const { return (flags & LOADED) != 0; }
  QSample* GetSample() const { return sample; }
  int GetNaturalFrequency() const { return naturalFrequency; }
  void SetNaturalFrequency(int hz) { naturalFrequency = hz; }

 private:
  void FreeSound();

  qstring fileName;
  int refCount = 0;
  void* secondSound = nullptr;  // unused here; kept empty
  uint32_t flags = 0;
  int naturalFrequency = 0;  // Hz
  QSample* sample = nullptr;
  float currentSpeed = 0;
};
