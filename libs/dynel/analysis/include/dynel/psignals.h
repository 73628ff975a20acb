// PSignals: the recorded run of a car: up to 100 signals (owned, in the
// order they were added) and up to 20 text properties (file name, car,
// track, date ...). Saved and loaded as a .vtd signal file, exported as a
// DARAB text file for WinDARAB. Main thread (or the thread that steps the
// simulation while a race log records).
//
// .vtd layout (little-endian, no padding):
//   "RTD0", int32 signal count (empty signals included), float32 time step (s)
//   "PROP", int32 property count, per property two strings (uint16 length + bytes)
//   per signal with samples: "SGNL", int32 type, int32 sample count,
//     char[32] name (zero-terminated), float32 samples
#pragma once

#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class PSignal;

class PSignals {
 public:
  static constexpr int MAX_SIGNAL = 100;
  static constexpr int MAX_PROPERTY = 20;
  // Bytes of a stored signal name, terminator included.
  static constexpr int NAME_BYTES = 32;

  PSignals();
  ~PSignals();
  PSignals(const PSignals&) = delete;
  PSignals& operator=(const PSignals&) = delete;

  int GetSignalCount() const { return signalCount; }
  PSignal* GetSignal(int i) const { return i >= 0 && i < signalCount ? signals[i] : nullptr; }
  PSignal* AddSignal(const char* name, int type, int capacity);
  PSignal* FindSignal(int type) const;
  // Clears the samples of every signal.
  void ClearAll();
  // The race logs' signal set, each signal of capacity duration / timeStep.
  bool CreateStorage(float timeStep, float duration);

  void ResetProperties() { propertyCount = 0; }
  int GetPropertyCount() const { return propertyCount; }
  void AddProperty(const char* name, const char* value);
  bool GetProperty(int index, qstring& name, qstring& value) const;
  bool FindProperty(const char* name, qstring& value) const;
  const char* GetFileName() const { return fileName.cstr(); }

  bool Save(const char* path) const;
  bool Load(const char* path);
  // The .vtd bytes of Save, and Load from bytes in memory (path names the
  // file in messages).
  std::vector<uint8_t> SaveBytes() const;
  bool LoadBytes(const uint8_t* data, size_t size, const char* path);
  bool ExportDARAB(const char* path) const;

 private:
  PSignal* signals[MAX_SIGNAL] = {};
  int signalCount = 0;
  qstring propName[MAX_PROPERTY];
  qstring propValue[MAX_PROPERTY];
  int propertyCount = 0;
  qstring fileName;
};
