// VSceneTrackCams: the track's television cameras as the scene uses them in
// camera mode 1: a director and a rail holding one drawable camera per
// track camera, each standing at a point with a zone radius, following one
// car. The track's own cameras plug in by deriving from this class; until a
// track supplies them, this base builds plain cameras from the positions the
// track's special settings give (standing at pos, looking at pos2, or at the
// followed car), with the smoothing left out.
//
// Owns its director, rail and cameras. Main thread only.
#pragma once

#include <marl/dvector3.h>

#include <vector>

class DCamera;
class DDirector;
class DRail;
class VSceneCar;
class VTrack;

class VSceneTrackCams {
 public:
  VSceneTrackCams();
  // One camera per track camera of the track's settings (none for null).
  explicit VSceneTrackCams(const VTrack* track);
  virtual ~VSceneTrackCams();
  VSceneTrackCams(const VSceneTrackCams&) = delete;
  VSceneTrackCams& operator=(const VSceneTrackCams&) = delete;

  // Appends a camera standing at pos, aiming at aim with no car, with a zone
  // of radius metres and a field of view in degrees.
  void AddCamera(const DVector3& pos, const DVector3& aim, float radius, float fov);

  virtual DDirector* GetDirector() const { return director; }
  virtual DRail* GetRail() const { return rail; }
  virtual int GetCount() const;
  // Position of camera index (world metres), its zone radius and field of
  // view; zero values for an index out of range.
  virtual DVector3 GetPosition(int index) const;
  virtual float GetRadius(int index) const;
  virtual float GetFOV(int index) const;
  // Every camera follows the car (null: none).
  virtual void SetCar(VSceneCar* car);
  // Runs camera index's update and puts its smoothing on its targets: the
  // position at rest, the aim moving with the car's velocity.
  virtual void ResetCamera(int index);
  // Key-frame paths: whether camera 0 has one, and the last camera whose
  // path covers a distance along the track (m), or -1.
  virtual bool HasPaths() const { return false; }
  virtual int FindCameraByDistance(float distance) const {
    (void)distance;
    return -1;
  }

 private:
  struct Cam;
  DDirector* director;
  DRail* rail;
  std::vector<Cam*> cams;
};
