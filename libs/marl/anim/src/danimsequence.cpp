/*
 * Owns animation tracks in numbered slots, some of which may be empty, so trackCount is an upper
 * bound for slots and not a number of tracks.
 */
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>

DAnimSequence::DAnimSequence() : duration(0), trackCount(0), tracks() {}

DAnimSequence::DAnimSequence(const char* n) : name(n ? n : ""), duration(0), trackCount(0), tracks() {}

DAnimSequence::~DAnimSequence() {
  for (int i = 0; i < trackCount; i++) delete tracks[i];
}

// A slot out of range means append. On -1 the caller keeps the track.
int DAnimSequence::AddTrack(DAnimTrack* track, int slot) {
  if (slot < 0 || slot >= MAX_TRACKS) slot = trackCount;
  if (trackCount >= MAX_TRACKS - 1) return -1;
  // Storing a track again in its own slot must not delete it.
  if (tracks[slot] != track) delete tracks[slot];
  tracks[slot] = track;
  if (slot >= trackCount) trackCount = slot + 1;
  return slot;
}

void DAnimSequence::DeleteTrack(int slot) {
  if (slot < 0 || slot >= trackCount) return;
  delete tracks[slot];
  // trackCount stays, so the other tracks keep their slots.
  tracks[slot] = nullptr;
}

DAnimTrack* DAnimSequence::GetLongestTrack() const {
  DAnimTrack* best = trackCount > 0 ? tracks[0] : nullptr;
  for (int i = 1; i < trackCount; i++) {
    DAnimTrack* t = tracks[i];
    if (!best) {
      best = t;
    } else if (t && t->GetKeyCount() > 0 && best->GetKeyCount() > 0 &&
               t->GetLastKey()->time > best->GetLastKey()->time) {
      best = t;
    }
  }
  return best;
}
