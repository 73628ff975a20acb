// VSceneTrackCams: the track's television cameras as the scene uses them in
// camera mode 1: the track's own cameras (VTrackCam), the rail holding their
// drawable cameras and the track's director that chooses among them. The
// scene hands the focused car to every camera, so that each follows it
// through its zone, zooms by the car's place and flies its key-frame path by
// the car's distance along the track.
//
// The cameras, rail and director stay the track's: this class owns nothing
// and reads the track's camera list as it stands (the editor may add
// cameras). The track must outlive it. A host may derive from it to supply
// other cameras. Main thread only.
#pragma once

#include <marl/dvector3.h>

class DDirector;
class DRail;
class VSceneCar;
class VTrack;
class VTrackCam;

class VSceneTrackCams {
 public:
  // The cameras of the track (none for null).
  explicit VSceneTrackCams(VTrack* track);
  virtual ~VSceneTrackCams();
  VSceneTrackCams(const VSceneTrackCams&) = delete;
  VSceneTrackCams& operator=(const VSceneTrackCams&) = delete;

  VTrack* GetTrack() const { return track; }
  // Track camera index, or null outside the list.
  VTrackCam* GetCamera(int index) const;

  // The track's director and rail (null without a track).
  virtual DDirector* GetDirector() const;
  virtual DRail* GetRail() const;
  virtual int GetCount() const;
  // Centre of camera index's zone (world metres), its zone radius and its
  // current field of view (the zoom of its last update, degrees); zero
  // values for an index out of range.
  virtual DVector3 GetPosition(int index) const;
  virtual float GetRadius(int index) const;
  virtual float GetFOV(int index) const;
  // Every camera follows the car (null: none). Cameras added to the track
  // later follow it from the next call.
  virtual void SetCar(VSceneCar* car);
  // Runs camera index's update and puts its smoothing on its targets: the
  // eye at rest, the aim point moving with the car's velocity.
  virtual void ResetCamera(int index);
  // Key-frame paths: whether camera 0's path has a key frame, and the last
  // camera whose path covers a distance along the track (m), or -1.
  virtual bool HasPaths() const;
  virtual int FindCameraByDistance(float distance) const;

 private:
  VTrack* track;
};
