// VGhostSet: the scene's three ghosts: the lap being recorded from the local
// car, the lap played back onto the ghost car, and the best lap of the heat
// (kept for saving). The set made current answers the scene's ghost slots
// (FillSceneHooks); the lap timing calls SelectGhostLaps at every completed
// lap of the local car, and the console's "ghost save" / "ghost load" /
// "ghost show" / "ghost hide" words reach SaveHeat, LoadPlayback and
// SetVisible.
//
// Ghost files live in the track folder's "ghosts" folder as <name>.ghost;
// a name is a plain file name (letters, digits, '_', '-' and '.', never
// "..", no path), so no name leads out of that folder.
//
// The scene's step records and plays (the physics thread with
// physics.async); saving and loading run on the main thread between steps.
#pragma once

#include <engine/session/vghost.h>
#include <tessel/qstring.h>

struct VSceneHooks;

class VGhostSet {
 public:
  VGhostSet();
  ~VGhostSet();
  VGhostSet(const VGhostSet&) = delete;
  VGhostSet& operator=(const VGhostSet&) = delete;

  // The set the scene's slots use (null: none; the scene then shows no
  // ghost and records nothing). A set that dies stops being current.
  static void SetCurrent(VGhostSet* set);
  static VGhostSet* GetCurrent();
  // Fills the ghost slots of the scene's hooks (ghostPlayback, ghostApply,
  // ghostIsKeyTime, ghostRecordKey) with calls into the current set.
  static void FillSceneHooks(VSceneHooks* hooks);

  VGhost* GetRecording() { return &recording; }
  VGhost* GetPlayback() { return &playback; }
  VGhost* GetBestOfHeat() { return &bestOfHeat; }

  // A completed lap of lapTime ms: kept as the best of the heat and as the
  // playback when it beats them (or they are empty); the recording then
  // starts again.
  void SelectGhostLaps(int lapTime);
  // "ghost save <name>": the best lap of the heat into
  // <trackFolder>/ghosts/<name>.ghost (the folder is made when missing).
  // "ghost load <name>": that file into the playback ghost. False (with the
  // reason on the console) for a bad name or a failed file.
  bool SaveHeat(const char* trackFolder, const char* name);
  bool LoadPlayback(const char* trackFolder, const char* name);
  // The path of a ghost file; false for a name that is not a plain file
  // name.
  static bool MakePath(const char* trackFolder, const char* name, qstring* path);

 private:
  VGhost recording, playback, bestOfHeat;
};
