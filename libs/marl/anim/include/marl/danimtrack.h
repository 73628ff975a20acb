// DAnimTrack: the keys of one bone in one sequence, in ascending time. It
// owns its keys.
#pragma once

#include <cstdint>

class DAnimKey;

class DAnimTrack {
 public:
  static constexpr int MAX_KEYS = 500;

  DAnimTrack();
  ~DAnimTrack();
  DAnimTrack(const DAnimTrack&) = delete;
  DAnimTrack& operator=(const DAnimTrack&) = delete;

  // Appends and takes ownership; false (the key stays the caller's) when the
  // track holds MAX_KEYS.
  bool AddKey(DAnimKey* key);
  // Null for an index outside 0..count-1.
  DAnimKey* GetKey(int n) const;
  int GetKeyCount() const { return keyCount; }
  DAnimKey* GetLastKey() const { return GetKey(keyCount - 1); }
  void RemoveKey(int n);
  void DeleteKeys();

  // The keys around time t, searching from key start: the first key later
  // than t and the one before it (keys 0 and 1 when t precedes key 0); when
  // no key is later, the last key and none; none and none without keys. A
  // start past the right pair (unevenly spaced keys) is moved back.
  void FindKeys(float t, int start, DAnimKey** k0, DAnimKey** k1) const;

 private:
  [[maybe_unused]] int32_t reserved;
  int32_t keyCount;
  DAnimKey* keys[MAX_KEYS];
};
