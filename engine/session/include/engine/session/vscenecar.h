// VSceneCar: what the scene needs of a car taking part: its flags, its slot
// in the scene, its body's place and motion, the box of its body model and
// its own cameras (a director with a rail of up to ten chase cameras). The
// full car model derives from it; until then tests and hosts use it as it
// stands, a body that is moved by hand. Track cameras follow it through
// VFollowedCar: its body's position and velocity and its distance along the
// track.
//
// Coordinates are world metres; the rotation is the body's 3x3 matrix in
// row order (m0..m8), whose third column (m2, m5, m8) points forward.
//
// Main thread only.
#pragma once

#include <engine/track/vfollowedcar.h>

#include <marl/dbox.h>
#include <marl/dvector3.h>

#include <cstdint>

class DCamera;
class DDirector;
class DRail;

class VSceneCar : public VFollowedCar {
 public:
  // Bits of the car's flag word that the scene reads.
  enum : uint32_t {
    FLAG_AI = 0x1,          // computer-driven
    FLAG_NETWORK = 0x2,     // driven by another machine
    FLAG_PACE_CAR = 0x10,   // the pace car (either bit)
    FLAG_PACE_CAR2 = 0x20,  //
    FLAG_HIDDEN = 0x800,
  };
  // The race flag the scene gives every car on a safety problem.
  enum : uint32_t { RACE_FLAG_CAR_PROBLEM = 2 };
  static constexpr int MAX_CAMERAS = 10;

  VSceneCar();
  ~VSceneCar() override;
  VSceneCar(const VSceneCar&) = delete;
  VSceneCar& operator=(const VSceneCar&) = delete;

  // --- Cameras ------------------------------------------------------------
  // The director and rail of the car's own cameras.
  DDirector* GetCameraDirector() const { return director; }
  DRail* GetCameraRail() const { return rail; }
  DCamera* GetCamera(int index) const;
  // Runs the camera's per-frame update and puts its smoothing on its
  // targets (the scene calls it when it selects the camera).
  virtual void ResetCamera(int index);
  // Entering the car cameras: the camera's running time restarts at 0 and
  // its value becomes `value`.
  virtual void StartCamera(int index, float value);
  // Where camera index looks from (world metres) and its field of view
  // (degrees); both of camera 0 for an index out of range.
  virtual DVector3 GetCameraEye(int index) const;
  virtual float GetCameraFOV(int index) const;

  // --- Body ------------------------------------------------------------------
  // The body model's box in body coordinates; false without a body model.
  virtual bool GetBodyBox(DBox* out) const;
  // Sets the body's place; the rotation is a heading about +y in radians
  // (0 faces +z).
  void Place(const DVector3& pos, float heading);

  // --- Followed by track cameras ------------------------------------------
  DVector3 GetFollowPosition() const override { return position; }
  DVector3 GetFollowVelocity() const override { return velocity; }
  float GetTrackDistance() const override { return trackDistance; }

  uint32_t flags = 0;
  uint32_t raceFlags = 0;
  int sceneIndex = -1;
  int clientId = -1;
  int objectId = -1;
  // The body (world metres, m/s).
  DVector3 position;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  DVector3 velocity;
  // The body model's box; hasBodyModel false makes the scene warn.
  bool hasBodyModel = true;
  DBox bodyBox;
  // Distance along the track's road (m); negative while not known.
  float trackDistance = -1;
  // The values StartCamera last handed over.
  float cameraTime = 0, cameraValue = 0;

 private:
  DDirector* director;
  DRail* rail;
  DCamera* cameras[MAX_CAMERAS];
};
