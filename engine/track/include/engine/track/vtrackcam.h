// VTrackCam: a standing or moving television-style camera along the track.
// It stands at pos (or slides on the dolly line from pos to posDolly),
// follows one car through its zone (a sphere of `radius` around pos), zooms
// by the car's place in the zone and smooths its eye and aim point with two
// spring-mass-dampers. When its key-frame path holds key frames it flies the
// path instead, by the followed car's distance along the track.
//
// The renderer and the track's director see it through its adapter
// (DCamera_TCamera), which the track puts on its rail.
//
// Units: metres, m/s; angles and zooms (fields of view) in degrees; path
// times are distances along the track in metres.
// Update runs once per painted frame and Step once per 1 ms simulation step;
// the scene calls both for the camera it shows.
#pragma once

#include <engine/track/dcamera_tcamera.h>

#include <marl/dvector3.h>

#include <memory>

class DAnimatedCamera;
class QInfo;
class VFollowedCar;
class VSMD;
class VTrack;

class VTrackCam {
 public:
  enum Flags {
    ZOOM_ALONG_PATH = 1,  // zoom edge -> close -> far as the car runs from pos to pos2
    ZOOM_CONSTANT = 2,    // always zoomClose
    SELECTED = 4,         // selected in the editor; cleared by loading
    DOLLY = 8,            // the camera slides from pos to posDolly with the car
  };
  static constexpr int PATH_CAPACITY = 10;  // key frames

  // The track gives the path its length (the track length) and grid
  // position 0, the place watched while no car is followed; it may be null
  // and is set when the track adds the camera.
  explicit VTrackCam(VTrack* track = nullptr);
  ~VTrackCam();
  VTrackCam(const VTrackCam&) = delete;
  VTrackCam& operator=(const VTrackCam&) = delete;

  void SetTrack(VTrack* track);
  VTrack* GetTrack() const { return track; }
  // The followed car (not owned); null follows none.
  void SetCar(const VFollowedCar* car) { this->car = car; }
  const VFollowedCar* GetCar() const { return car; }

  // Once per painted frame: places the adapter.
  void Update();
  // Once per simulation step: both springs advance 1 ms.
  void Step();

  // The followed car lies within the zone (squared distance to pos below
  // radius squared); false without a car.
  bool IsCarInZone() const;
  // The car has left the zone far behind (IsFarAway); false without a car.
  bool IsCarFarAway() const;
  // The rule the scene switches cameras by as well: a squared distance
  // (m^2) above twice the radius squared and above 100 (10 m).
  static bool IsFarAway(float squaredDistance, float radius) {
    return squaredDistance > 2 * radius * radius && squaredDistance > 100;
  }
  // The car's offset from pos along the direction pos -> pos2 (m); 0
  // without a car.
  float GetPathPosition() const;

  // The camera's keys under a prefix ("tcam.cam%d"): points, radius,
  // group, zooms, flags (the editor selection is cleared), springs, cubes,
  // key-frame path and the adapter's shadow settings.
  void Load(QInfo* info, const char* prefix);
  void Save(QInfo* info, const char* prefix) const;
  // The key-frame path under "<prefix>.keyframes" and the adapter's shadow
  // settings under the prefix.
  void LoadKeyframes(QInfo* info, const char* prefix);
  void SaveKeyframes(QInfo* info, const char* prefix) const;

  DCamera_TCamera* GetAdapter() const { return adapter.get(); }
  DAnimatedCamera* GetPath() const { return path.get(); }
  VSMD* GetSourceSpring() const { return srcSpring.get(); }
  VSMD* GetTargetSpring() const { return dstSpring.get(); }
  float GetZoom() const { return zoom; }
  float GetPathFraction() const { return pathFraction; }
  const DVector3& GetSource() const { return source; }

  int flags = 1;
  float pos[3] = {0, 0, 0};
  float pos2[3] = {0, 0, 0};      // pos -> pos2 is the path direction
  float posDolly[3] = {0, 0, 0};  // dolly end point
  float rot[3] = {0, 0, 0}, rot2[3] = {0, 0, 0};
  int group = 0;
  float radius = 1;  // zone radius, m
  float zoomEdge = 0, zoomClose = 0, zoomFar = 0;
  float cube[3][3] = {};  // zoom cube points: edge, close, far

 private:
  // Where the camera looks: the followed car, else grid position 0.
  DVector3 GetTargetPoint() const;

  VTrack* track;
  const VFollowedCar* car = nullptr;
  std::unique_ptr<DAnimatedCamera> path;
  std::unique_ptr<DCamera_TCamera> adapter;
  std::unique_ptr<VSMD> srcSpring, dstSpring;  // eye and aim point
  float pathFraction = 0;                      // car along the path, -1..1
  float zoom = 0;                              // current field of view
  DVector3 source;                             // unsmoothed eye position
};
