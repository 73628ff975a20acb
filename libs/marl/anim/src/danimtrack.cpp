/*
 * Owns a list of keys and finds the two around a given time; AddKey does not sort, so keys must be
 * added in rising time.
 */
#include <marl/danimkey.h>
#include <marl/danimtrack.h>

DAnimTrack::DAnimTrack() : reserved(0), keyCount(0), keys() {}

DAnimTrack::~DAnimTrack() {
  DeleteKeys();
}

DAnimKey* DAnimTrack::GetKey(int n) const {
  return (n >= 0 && n < keyCount) ? keys[n] : nullptr;
}

bool DAnimTrack::AddKey(DAnimKey* key) {
  // On false the caller keeps the key.
  if (!key || keyCount >= MAX_KEYS) return false;
  keys[keyCount++] = key;
  return true;
}

void DAnimTrack::RemoveKey(int n) {
  if (n < 0 || n >= keyCount) return;
  delete keys[n];
  for (int i = n; i < keyCount - 1; i++) keys[i] = keys[i + 1];
  keys[--keyCount] = nullptr;
}

void DAnimTrack::DeleteKeys() {
  for (int i = 0; i < keyCount; i++) {
    delete keys[i];
    keys[i] = nullptr;
  }
  keyCount = 0;
}

// start is only a hint for speed. With keys at 0, 1 and 2, t = 1.5 gives keys 1 and 2; past the
// end k1 stays null.
void DAnimTrack::FindKeys(float t, int start, DAnimKey** k0, DAnimKey** k1) const {
  *k0 = *k1 = nullptr;
  if (keyCount == 0) return;
  if (start < 0) start = 0;
  if (start >= keyCount) start = keyCount - 1;
  while (start > 0 && keys[start]->time > t) start--;
  for (int a = start; a < keyCount; a++) {
    if (keys[a]->time > t) {
      *k0 = keys[a > 0 ? a - 1 : 0];
      *k1 = GetKey(a > 0 ? a : 1);
      return;
    }
  }
  *k0 = keys[keyCount - 1];
}
