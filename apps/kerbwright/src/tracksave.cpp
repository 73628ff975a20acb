/*
 * Turns a track's load state into a save policy, and writes the track, leaving the modified flag
 * untouched on failure.
 */
#include "tracksave.h"

#include "edittrack.h"

TrackSavePolicy GetTrackSavePolicy(const EditTrack* track) {
  if (!track) return TrackSavePolicy::REFUSE;
  if (track->IsWhole()) return TrackSavePolicy::SAVE;
  return track->WasCancelled() ? TrackSavePolicy::ASK : TrackSavePolicy::REFUSE;
}

bool WriteTrack(EditTrack* track, bool* modified) {
  if (!track || !track->Save()) return false;
  *modified = false;
  return true;
}
