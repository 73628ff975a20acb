// VTrackOverlays: what the current track shows beside its models: the best
// line on the road, the pace notes at the top of the screen, the minimap in
// a corner and the live environment map of the car's surroundings. The
// engine manager owns one (VManager::GetTrackOverlays); the track's load
// road fills it (steps "best line", "pace notes", "minimap") through the
// manager's track-engine calls, and the scene paints it each frame:
//
//   RenderEnvmap   before the 3-D world (envmap.live_track on)
//   Paint3D        the best line, with the camera's matrices of the world
//                  (the scene paints it from the world callback node)
//   Paint2D        pace notes and minimap, with the 2-D overlays
//   StepPacenotes  each simulation step (VSceneHooks::paceNotes)
//   ClearBestLine  after the driving lines changed (VSessionHooks)
//   HandleKey      the pace-note editor's keys, before the program's own
//
// Main thread, except StepPacenotes (the thread that steps the cars).
#pragma once

#include <engine/session/vliveenvmap.h>

#include <memory>

class QInfo;
class VBestLine;
class VMinimap;
class VPacenotes;
class VTrack;
struct QEvent;

class VTrackOverlays {
 public:
  // loadGraphics false: no textures (tests without a GL context).
  explicit VTrackOverlays(bool loadGraphics = true);
  ~VTrackOverlays();
  VTrackOverlays(const VTrackOverlays&) = delete;
  VTrackOverlays& operator=(const VTrackOverlays&) = delete;

  // The manager's (made on first use), or null without a manager.
  static VTrackOverlays* Get();

  VBestLine& GetBestLine() { return *bestLine; }
  VPacenotes& GetPacenotes() { return *pacenotes; }
  VMinimap& GetMinimap() { return *minimap; }
  VLiveEnvmap& GetEnvmap() { return envmap; }

  // The load-road steps of a track: the old strip goes (the new one is
  // built at its first paint, when the car's lines are known); the track
  // folder's pacenotes.ini; the minimap of the track's road.
  bool LoadBestLine(VTrack* track);
  bool LoadPacenotes(VTrack* track);
  bool BuildMinimap(VTrack* track);
  // The notes into the track folder's own pacenotes.ini; false when it
  // could not be written (reported).
  bool SavePacenotes();
  VTrack* GetTrack() const { return track; }

  // Per frame, see above.
  void RenderEnvmap();
  void Paint3D();
  void Paint2D();
  bool HandleKey(const QEvent* event);
  // The scene hook: the manager's notes follow the focused car.
  static void StepPacenotes(VTrack* track, float distance);
  // The session hook (VSessionHooks::clearBestLine): the strip is built
  // again at its next paint, from the lines as they are then.
  static void ClearBestLine(VTrack* track);

 private:
  std::unique_ptr<VBestLine> bestLine;
  std::unique_ptr<VPacenotes> pacenotes;
  std::unique_ptr<VMinimap> minimap;
  VLiveEnvmap envmap;
  VTrack* track = nullptr;  // the track whose notes were loaded (not owned)
};
