// DAnimSequence: a named animation (a walk, a gear shift): one track per
// animated bone, in the slot that the bone's track index names, and the
// sequence's duration in seconds. It owns its tracks.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class DAnimTrack;

class DAnimSequence {
 public:
  static constexpr int MAX_TRACKS = 100;

  DAnimSequence();
  explicit DAnimSequence(const char* name);
  ~DAnimSequence();
  DAnimSequence(const DAnimSequence&) = delete;
  DAnimSequence& operator=(const DAnimSequence&) = delete;

  // Puts the track (taking ownership) into the slot, or the next free slot
  // (the track count) for a slot outside 0..MAX_TRACKS-1, and answers the
  // slot; a track already there is deleted. -1 (the track stays the
  // caller's) when the track count has reached MAX_TRACKS - 1.
  int AddTrack(DAnimTrack* track, int slot);
  void DeleteTrack(int slot);
  int GetTrackCount() const { return trackCount; }
  DAnimTrack* GetTrack(int slot) const { return (slot >= 0 && slot < trackCount) ? tracks[slot] : nullptr; }
  // The track whose last key is latest; null without tracks.
  DAnimTrack* GetLongestTrack() const;

  const char* GetName() const { return name.cstr(); }
  float GetDuration() const { return duration; }
  void SetDuration(float d) { duration = d; }

 private:
  qstring name;
  float duration;  // seconds
  int32_t trackCount;
  DAnimTrack* tracks[MAX_TRACKS];
};
