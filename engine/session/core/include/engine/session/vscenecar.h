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
#include <marl/dquaternion.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <string>

class DCamera;
class DDirector;
class DRail;
class QInfo;
class VCamera;
class VCarCommandTarget;
struct VCarTelemetry;
class VRobot;
class VViewSet;
struct VGhostKey;

// What a replay frame records of a car and puts back when played: the
// body, the steering, each wheel, the engine, the gear and the skid.
struct VCarReplayState {
  static constexpr int MAX_WHEELS = 8;
  DVector3 position;                   // m
  DQuaternion orientation;             // the body's rotation
  float steering = 0;                  // steering angle, rad
  int wheels = 0;                      // wheels recorded (0..MAX_WHEELS)
  float wheelHeight[MAX_WHEELS] = {};  // vertical position, m
  float wheelAngle[MAX_WHEELS] = {};   // rotation angle, rad
  float wheelSpeed[MAX_WHEELS] = {};   // rotation speed, rad/s
  float rpm = 0;                       // engine speed, revolutions per minute
  DVector3 velocity;                   // m/s
  float skid = 0;                      // the wheels' skid intensities summed, 0..1
  bool braking = false;
  int gear = 0;  // gearbox index (0 neutral, 1 reverse, 2.. forward)
};

class VSceneCar : public VFollowedCar {
 public:
  // Bits of the car's flag word that the scene reads.
  enum : uint32_t {
    FLAG_AI = 0x1,          // computer-driven
    FLAG_NETWORK = 0x2,     // driven by another machine
    FLAG_PACE_CAR = 0x10,   // the pace car (either bit)
    FLAG_PACE_CAR2 = 0x20,  //
    FLAG_HIDDEN = 0x800,
    FLAG_FINISHED = 0x1000,  // the car ended the session
  };
  // The race flag the scene gives every car on a safety problem.
  enum : uint32_t { RACE_FLAG_DISQUALIFIED = 1, RACE_FLAG_CAR_PROBLEM = 2 };
  static constexpr int MAX_CAMERAS = 10;

  VSceneCar();
  ~VSceneCar() override;
  VSceneCar(const VSceneCar&) = delete;
  VSceneCar& operator=(const VSceneCar&) = delete;

  // --- Cameras ------------------------------------------------------------
  // Until LoadCameras the car shows stand-in chase cameras.
  // The ten cameras of the car file (blocks "camera0".."camera9"): made,
  // loaded and put on a new rail whose director selects camera 0. Call it
  // before the car joins the scene (the old director goes). Always true.
  bool LoadCameras(QInfo* carIni);
  // Camera index of the car file; null before LoadCameras or out of range.
  VCamera* GetCarCamera(int index) const;
  // The centre-of-gravity offset in body coordinates (m) that the car
  // cameras follow with X_MOVE_CG; false when the car has none.
  virtual bool GetCameraCGOffset(DVector3* out) const {
    (void)out;
    return false;
  }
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

  // --- Stepping (the car model overrides these) -----------------------------
  // One 1 ms step of the car; the car runs its own PreStep (steering, wheel
  // contact, tyre forces) inside it. The scene calls Step for every car,
  // then updates the physics world, then PostStep for every car.
  virtual void Step() {}
  virtual void PreStep() {}
  virtual void PostStep() {}
  // Takes the physics state for painting (the frame, under the physics
  // lock when the steps run threaded).
  virtual void Update() {}
  // Silences the car's sounds (pause).
  virtual void SilenceSounds() {}
  // Once per frame (the manager's sound-set update): the car's own sound
  // sets play what the car decided this frame. The scene car has none.
  virtual void UpdateAudioSets() {}
  // The values the telemetry log records (VCarTelemetry); the scene car
  // gives its body and nothing else.
  virtual void GetTelemetry(VCarTelemetry* out) const;
  // Updates the visual effects of each wheel (every fx.interval ms).
  virtual void UpdateWheelEffects() {}
  // The scene hands over the sun (direction towards it, world; night: the
  // headlights go on) and the weather (rain or snow 0..1, air temperature
  // in degrees C) whenever they change.
  virtual void SetEnvironment(const DVector3& sunDirection, bool night, float rain, float temperature) {
    (void)sunDirection, (void)night, (void)rain, (void)temperature;
  }
  // Stands the car on a grid slot: at `from`, looking away from `to` (as
  // the track's grid positions are given).
  virtual void PlaceOnGrid(const DVector3& from, const DVector3& to);
  // The rigid body comes to rest (race reset).
  virtual void ResetBody() { velocity.Set(0, 0, 0); }

  // --- Replays --------------------------------------------------------------
  // The car's folder under data/cars (the replay file names it).
  virtual const char* GetFolderName() const { return folderName.cstr() ? folderName.cstr() : ""; }
  // Fills the recorded values; the scene car has no wheels or engine and
  // records its body only.
  virtual void GetReplayState(VCarReplayState* out) const;
  // Puts played values on the car. interpolated: the values lie between two
  // frames (the car derives what depends on them, such as the gearbox speed,
  // then); else they are a frame's own.
  virtual void SetReplayState(const VCarReplayState& state, bool interpolated);
  // Playback moved on by dt seconds.
  virtual void ReplayStep(float dt) { (void)dt; }
  // A recorded smoke burst at pos going dir (world metres).
  virtual void ReplaySmoke(const DVector3& pos, const DVector3& dir) {
    (void)pos;
    (void)dir;
  }
  // The vertical load on a wheel's tyre (N, positive pressing down); 0 for
  // the scene car, which has no wheels.
  virtual float GetWheelLoad(int wheel) const {
    (void)wheel;
    return 0;
  }
  // The width of the first wheel's skid mark (m).
  virtual float GetSkidWidth() const { return 0.2f; }

  // --- Ghost laps and race assists --------------------------------------------
  // A ghost key of the car as it stands, and the ghost car put in a key's
  // state. The scene car keeps its body only (not braking, suspensions 0,
  // centred on the road).
  virtual void GetGhostKey(VGhostKey* out) const;
  virtual void ApplyGhostKey(const VGhostKey& key);
  // The off-track watch's timers, kept by the car model (ms of simulated
  // time the condition has lasted, 0 while it does not hold); the scene car
  // has none.
  enum AssistTimer { TIMER_NO_WHEEL = 0, TIMER_OFF_ROAD = 1, TIMER_NO_VELOCITY = 2 };
  virtual int GetAssistTime(int which) const {
    (void)which;
    return 0;
  }
  // Stops and zeroes a timer (another car is near: no reset).
  virtual void ResetAssistTimer(int which) { (void)which; }

  // --- HUD views ------------------------------------------------------------
  // The car's value of a HUD variable (VViewElt::Var codes that the car
  // itself knows); 0 for any other code and for the scene car.
  virtual float GetViewValue(int code) const {
    (void)code;
    return 0;
  }
  // --- Analysis reports ("analyse ") ------------------------------------------
  enum AnalyseSection { ANALYSE_DAMPERS = 1, ANALYSE_WHEELS = 2 };
  // The damper report of suspensions 0 and 2, or the report of every wheel
  // (the console's "analyse dampers" / "analyse wheels"); "" for a car
  // without suspensions or wheels (the scene car). The damper report leaves
  // each suspension with its last test velocity and force until its next
  // step.
  virtual std::string GetAnalysisText(int section) const {
    (void)section;
    return std::string();
  }
  // Whether camera index shows the car's interior model (a "model 1"
  // camera): the HUD then paints the car's in-car view.
  virtual bool IsInteriorCamera(int index) const;
  // --- Console words ----------------------------------------------------------
  // What the car words change beyond the scene car; null (the scene car's
  // answer): the words act as for a missing car.
  virtual VCarCommandTarget* GetCommandTarget() { return nullptr; }

  // The car's HUD views (owned; null: none).
  VViewSet* viewSet = nullptr;

  // --- Mirrors and debug overlays ------------------------------------------
  // While a mirror or side view renders (inMirror true): the body model
  // hidden, the car's other model parts shown and its lights in mirror
  // mode; false puts them back. The scene car has no models.
  virtual void SetMirrorView(bool inMirror) { (void)inMirror; }
  // Its aerodynamic wake cone in world coordinates (gfx.show_aero; GL state
  // set by the caller). The scene car has none.
  virtual void PaintAeroWake() const {}
  // The body's debug view in world coordinates (with the car box overlay;
  // the GL context current). The scene car has none.
  virtual void PaintDebug() const {}
  // A point of the car's frame (body metres) in world metres.
  DVector3 CarToWorld(const DVector3& p) const;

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
  // The track distance at which the car was last on the road (the car model keeps it): where a car that has
  // left the road is put back. hasRoadDistance false: none since the car was placed.
  float roadDistance = 0;
  bool hasRoadDistance = false;
  qstring folderName;
  // The nearest car ahead and behind along the track within 100 m (the
  // scene's neighbour search each step); null when none.
  VSceneCar* carAhead = nullptr;
  VSceneCar* carBehind = nullptr;
  // The values StartCamera last handed over.
  float cameraTime = 0, cameraValue = 0;
  // The car's computer driver (owned; null: none). The car model makes it.
  VRobot* robot = nullptr;

 private:
  DDirector* director;
  DRail* rail;
  DCamera* cameras[MAX_CAMERAS];
  VCamera* carCameras[MAX_CAMERAS] = {};
};
