// VCar: one simulated car. It owns its parts (engine, gearbox, driveline
// with its differentials, up to 8 wheels with their suspensions, body,
// steering, wipers, wings, fuel model), its car file (the setup overlay over
// car.ini over the default car's car.ini) and its scene group node, and is
// the car that each part asks for what it needs (VCarContext, VBodyCar,
// VWheelCar, VModelCar).
//
//   VCar(folder, flags)  constructs every part with its defaults (Create)
//   Load()               reads the car folder under data/cars; false leaves
//                        the car as constructed (the caller deletes it)
//   Warp(grid position)  places it; then every 1 ms step:
//   SetControls          the driver's record through the race's limits
//   Step                 PreStep (surface, slip, tyre forces), then the
//                        parts' forces and integration in a fixed order
//   (physics world step)
//   PostStep             body read back, odometer, derived values, lines
//   Update               once per painted frame: lights, sounds, nodes
//
// Units: metres, kilograms, seconds, newtons, radians (degrees in the car
// file and in the steer control); car coordinates x sideways, y up, z
// forward; times of timers in simulated ms.
//
// Thread: constructed and loaded on the main thread; Step, PreStep,
// PostStep and SetControls on the thread that steps the cars; Update on the
// main thread under the physics lock.
#pragma once

#include <engine/session/vscenecar.h>
#include <engine/session/vsimtimer.h>
#include <engine/vehicle/vbodycar.h>
#include <engine/vehicle/vcarcommands.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcarcontrols.h>
#include <engine/vehicle/vcarlinks.h>
#include <engine/vehicle/vcarsounds.h>
#include <engine/vehicle/vcarstepstages.h>
#include <engine/vehicle/vfilter.h>
#include <engine/vehicle/vmodelcar.h>
#include <engine/vehicle/vpartsettings.h>
#include <engine/vehicle/vpdcontroller.h>
#include <engine/vehicle/vpulsetimer.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwheelsettings.h>
#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>
#include <tessel/qobject.h>
#include <tessel/qstring.h>

#include <cstdint>

class CarPilotController;
class DBox;
class DTexFont;
class DTexture;
class QBitMap;
class QArchive;
class QInfo;
class VAudioProducer;
class VAudioset;
class VBody;
class VCarExhaust;
class VCarLight;
class VCarResult;
class VDifferential;
class VDriveLine;
class VEngine;
class VFuelModel;
class VGearBox;
class VInternalPhysics;
class VPartialPhysics;
class VPhysicsPlugin;
class VSteer;
class VSuspension;
class VWheel;
class VWing;
class VModel;
class VWipers;
class WorldBillBoardNode;
class WorldFlareNode;
class WorldGroupNode;
struct VortaCarState;
struct VortaPhysicsOutput;
class WorldParticleEmitter;
class WorldProjectedShadowNode;
class WorldSinglePolyNode;
class WorldTransformationNode;

// A placement on the track: the car stands at `from` and looks away from
// `to` (the track's grid and pit positions have this form).
struct VCarPlacement {
  DVector3 from, to;
};

class VCar : public VSceneCar,
             public QObject,
             public VCarContext,
             public VBodyCar,
             public VWheelCar,
             public VModelCar {
 public:
  static constexpr int MAX_WHEELS = 8;
  static constexpr int MAX_WINGS = 10;
  static constexpr int MAX_DIFFERENTIALS = 3;
  static constexpr int MAX_FLARES = 60;
  static constexpr int MAX_EXHAUSTS = 10;
  static constexpr int MAX_TIMELINES = 50;
  static constexpr int MAX_CONTROLLERS = 8;
  // The oldest car file this car model reads.
  static constexpr const char* MIN_VERSION = "050b6";
  // Longest car folder or setup name (characters).
  static constexpr int MAX_NAME = 64;

  // Bits of the flags word (besides those of VSceneCar, VCarContext and
  // VBodyCar).
  static constexpr uint32_t CAR_ABS = 0x4;
  static constexpr uint32_t CAR_ASL = 0x8;
  static constexpr uint32_t CAR_COLLIDING = 0x40;
  static constexpr uint32_t CAR_SHOW_WHEELS = 0x100;
  static constexpr uint32_t CAR_PIT_REQUEST = 0x200;
  static constexpr uint32_t CAR_IN_PITS = 0x400;
  static constexpr uint32_t CAR_THROTTLE_CUT = 0x1000;
  static constexpr uint32_t CAR_GHOST = 0x20000;
  static constexpr uint32_t CAR_OUTSIDE_VIEW = 0x40000;
  // Race flags.
  static constexpr uint32_t RACE_DISQUALIFIED = 1;
  static constexpr uint32_t RACE_CAR_PROBLEM = 2;
  static constexpr uint32_t RACE_WRONG_DIRECTION = 4;
  // Flare rules.
  enum FlareRule { FLARE_LIGHTS = 0, FLARE_REAR = 1, FLARE_BRAKE = 2 };

  // The links every car constructed from now on takes (see VCarLinks).
  static void SetDefaultLinks(const VCarLinks& links);
  static const VCarLinks& GetDefaultLinks();
  // Whether a car folder or setup name is a plain name: 1 to MAX_NAME
  // characters of letters, digits, '_', '-', '.' and ' ', not starting
  // with '.' (so no path, no "..", no drive).
  static bool IsPlainName(const char* name);
  // Hands the replay loader its car maker: a VCar of the installed folder,
  // loaded (null when it does not load). A host calls it once.
  static void InstallReplayFactory();

  VCar(const char* folderName, uint32_t flags_);
  ~VCar() override;
  const char* ClassName() const override { return "VCar"; }

  // --- Construction and loading -------------------------------------------
  void Create(uint32_t flags_);
  bool Load();
  // Rebuilds the car in place (a new folder when given); a car that fails
  // to load stays as constructed (not stepped: IsLoaded false).
  bool Reload(const char* newFolderName = nullptr);
  void Destroy();
  void SetSetupName(const char* name);
  const char* GetSetupName() const { return setupName.cstr(); }
  bool IsLoaded() const { return loaded; }
  void SetCG(const DVector3& v);
  void ComputeStaticProperties();
  void SetTrack(VTrack* track) { links.track = track; }
  // The controls the car's own parts read (null: none).
  void SetControlSource(VControlSource* source) { links.controls = source; }
  VTrack* GetTrack() const;

  // --- Step ---------------------------------------------------------------
  void Step() override;
  void PreStep() override;
  void PostStep() override;
  void Update() override;
  void UpdateLights();
  bool IsBraking() const;
  // The table through which the step calls the parts (null: the default,
  // which runs the car's own parts); see vcarstepstages.h.
  void SetStepStages(VCarStepStages* stages) { stepStages = stages ? stages : VCarStepStages::Default(); }
  VCarStepStages* GetStepStages() const { return stepStages; }

  // --- Controls, placement, race --------------------------------------------
  void SetControls(const VCarControls& record);
  const VCarControls& GetControls() const { return controls; }
  void ApplySteering();
  void Warp(const VCarPlacement& placement);
  // The scene's race reset: Warp onto the slot; the body at rest.
  void PlaceOnGrid(const DVector3& from, const DVector3& to) override;
  void ResetBody() override;
  bool WarpToPosition(int kind, int n);
  void SetPosition(const DVector3& p);
  void SetVelocity(const DVector3& v);
  void SetRotationalVelocity(const DVector3& w);
  void SetRotation(const DQuaternion& q);
  void Raceflag(uint32_t mask);
  // Once the local car's last flag is gone its problem fade ends.
  void ClearRaceflag(uint32_t mask);
  void GetRaceflagText(qstring* out) const;
  void RequestPitStop();
  void AddPenalty(int n);
  int GetPenalty() const { return penalty; }
  void EnableAI();
  void DisableAI();
  void ApplyLevel();
  void SetGripFactor(float f);
  void SetHover(bool on) { SetFlag(CAR_HOVER, on); }
  void SetNetworkCar(bool on) { SetFlag(CAR_NETWORK, on); }
  void SetLights(bool on) { lightsOn = on; }
  bool GetLights() const { return lightsOn; }
  // Disable / enable the car's group node; nothing when the car already is
  // hidden / shown. A hidden car keeps being stepped.
  void Hide();
  void Show();
  bool IsHidden() const { return (flags & FLAG_HIDDEN) != 0; }
  // The console's car words on this car.
  VCarCommandTarget* GetCommandTarget() override { return &commands; }
  void ResetRaceState();
  void UpdateDerivedValues();
  void UpdatePitStop();
  void StartCollision(VCar* other);
  void EndCollision();
  // Two touching cars (the scene's contact report): nothing while either
  // is in a collision; else the collision handler (the network layer's
  // collision message) takes them, and without one, or when it leaves
  // them (false: no session), they start their collision here.
  static void OnCarCollision(VCar* a, VCar* b);
  static void SetCollisionHandler(bool (*handler)(VCar* a, VCar* b));
  void Refuel();
  void SilenceSounds() override;
  // The local car's result of a session (statistics server); built into
  // *out when given (tests), else handed to the links' result sink (the
  // statistics client's race-result request; none: nothing is sent).
  void OutRaceResult(VCarResult* out = nullptr);
  // The per-frame sound values and volumes (VCarSounds).
  void UpdateSound();
  const VCarSounds& GetSounds() const { return sounds; }
  // The car's sound sets play the frame's values and volumes (the manager's
  // sound-set update, once per frame); the viewed car also drives the
  // surface sets.
  void UpdateAudioSets() override;
  // A single producer (VCarSounds::Producer); null when the car file names
  // none or the manager has no audio.
  VAudioProducer* GetSingleProducer(int p) const {
    return p >= 0 && p < VCarSounds::PRODUCERS ? singleProducers[p] : nullptr;
  }
  VAudioset* GetSoundSet(int set) const {
    return set >= 0 && set < VCarSounds::SETS ? soundSets[set] : nullptr;
  }
  void GetTelemetry(VCarTelemetry* out) const override;

  // --- Plug-ins -------------------------------------------------------------
  // The physics plug-in that drives the whole car, or null (the car's own
  // model); the exchange with it; the partial-physics binding.
  VPhysicsPlugin* GetPhysicsPlugin() const { return physicsPlugin; }
  VInternalPhysics* GetInternalPhysics() const { return internalPhysics; }
  VPartialPhysics* GetPartialPhysics() const { return partialPhysics; }
  // Where and how the car was last placed (Warp): position (world), its
  // orientation and that as a rotation matrix.
  const DVector3& GetPlacementPosition() const { return placementPosition; }
  const DQuaternion& GetPlacementQuaternion() const { return placementQuaternion; }
  const DMatrix3& GetPlacementRotation() const { return placementRotation; }
  // Takes a converted plug-in output (engine axes, gearbox gear index):
  // body pose and velocities, engine speed, gear, force feedback, wheels.
  void ApplyPluginOutput(const VortaPhysicsOutput& out);
  // The car state a partial-physics plug-in gets every step, with up to 10
  // other cars of the scene nearest along the track.
  void FillCarState(VortaCarState* out) const;
  void FillNearbyCars(VortaCarState* out) const;

  // --- Getters --------------------------------------------------------------
  const char* GetShortName() const { return folderName.cstr(); }
  const char* GetName() const { return carName.cstr(); }
  const char* GetId() const { return id.cstr(); }
  const char* GetVersion() const { return version.cstr(); }
  int GetSkin() const { return skin; }
  int GetLoadNumber() const { return loadNumber; }
  QInfo* GetCarFile() const { return carFile; }
  VBody* GetBody() const { return body; }
  VSteer* GetSteering() const { return steer; }
  VWipers* GetWipers() const { return wipers; }
  VFuelModel* GetFuelModel() const { return fuel; }
  VSuspension* GetSuspension(int i) const { return i >= 0 && i < MAX_WHEELS ? suspensions[i] : nullptr; }
  VWheel* GetWheelPart(int i) const { return i >= 0 && i < wheelCount ? wheels[i] : nullptr; }
  WorldGroupNode* GetGroupNode() const { return groupNode; }
  float GetBoundingRadius() const { return boundingRadius; }
  float GetMass() const;
  float GetVelocityTach() const;
  float GetRoll() const;
  float GetPitch() const;
  // Roll and pitch (radians) against the road under the wheels (the mean contact normal of the wheels on the
  // ground, kerbs left out) rather than the world's horizontal; 0 with no wheel on the ground.
  float GetRollBC() const;
  float GetPitchBC() const;
  float GetHeading() const;
  float GetSideSlip() const;
  float GetUnderOversteer() const;
  float GetAligningTorque() const;
  float GetFrontLoad() const { return frontLoadSum; }
  float GetRearLoad() const { return rearLoadSum; }
  float GetTrackWidth() const { return trackWidth; }
  float GetStaticFrontLoad() const { return staticFrontLoad; }
  float GetStaticRearLoad() const { return staticRearLoad; }
  float GetLeftLoad() const { return leftLoadSum; }
  float GetRightLoad() const { return rightLoadSum; }
  // The brake torques summed at the front and the rear, and the averaged
  // height of the centre of gravity (UpdateDerivedValues).
  float GetFrontBrakeSum() const { return frontBrakeSum; }
  float GetRearBrakeSum() const { return rearBrakeSum; }
  float GetCGHeight() const { return cgHeight; }
  float GetLongitudinalEstimate() const { return longAccEstimate; }
  float GetLateralEstimate() const { return latAccEstimate; }
  float GetOdometer() const { return odometer; }
  float GetTotalDistance() const { return totalDistance; }
  float GetLapDistance() const { return lapDistance; }
  const DVector3& GetAcceleration() const { return acceleration; }
  int GetLevel() const { return level; }
  float GetEffectiveGrip() const { return effectiveGrip; }
  float GetAccFactor() const { return accFactor; }
  float GetFFFactor() const { return ffFactor; }
  // The force-feedback filter the manager's steering feedback runs.
  VFilter* GetFFFilter() const { return ffFilter; }
  // The steering torque (N·m) the car took from the force feedback this step.
  float GetFFValue() const { return ffValue; }
  bool IsABSActive() const { return absActive; }
  bool IsASLBraking() const { return aslBraking; }
  int GetCurrentLine() const { return currentLine; }
  const VSimTimer& GetAirborneTimer() const { return airborneTimer; }
  const VSimTimer& GetOffRoadTimer() const { return offRoadTimer; }
  const VSimTimer& GetStandstillTimer() const { return standstillTimer; }
  int GetFlareCount() const { return flareCount; }
  int GetFlareRule(int i) const { return i >= 0 && i < flareCount ? flareRule[i] : 0; }
  bool IsFlareLit(int i) const { return i >= 0 && i < flareCount && flareLit[i]; }
  int GetExhaustCount() const { return exhaustCount; }
  int GetBackfireCount() const { return backfires; }
  // The backfire effect of each exhaust (null without a particle manager)
  // and the headlight projected onto the scene (null without a scene graph).
  VCarExhaust* GetExhaustEffect(int i) const {
    return i >= 0 && i < exhaustCount ? exhaustEffects[i] : nullptr;
  }
  VCarLight* GetCarLight() const { return carLight; }
  // A backfire: with the car file's likeliness every exhaust restarts its
  // flame cycle, and for `time` (+ up to `time_variance`) ms of simulated
  // time each step updates it (UpdateExhausts). The sound step fires it.
  void FireBackfire();
  // One step of the running backfire (from Step; nothing outside one).
  void UpdateExhausts();
  bool IsBackfiring() const { return backfireUntil > GetSimTime(); }
  const DVector3& GetWheel0SegmentStart() const { return segmentStart; }
  const DVector3& GetWheel0SegmentEnd() const { return segmentEnd; }
  int GetTriggerCrossings() const { return triggerCrossings; }
  int GetTimelineCrossings() const { return timelineCrossings; }
  void SetAIOutput(float throttleBrake) { aiOutput = throttleBrake; }
  // ai.max_velocity of the car file (m/s): the top speed of the track's
  // default computer-driver lines.
  float GetAIMaxVelocity() const { return aiMaxVelocity; }

  // --- Scene presentation (main thread, once per painted frame) -----------
  // The seven particle emitters from the particle manager, named car name
  // + "_" + kind (an absent kind: no emitter).
  void CreateParticleEmitters();
  // The car's shader set: the texture search path becomes the skin folder
  // ("<car folder>/skin<n>") then the car folder; with shaders.enable (main
  // settings, default 1) the first "car.shd" along it is loaded into the
  // scene graph. True.
  bool LoadShaders();
  // Whether the last LoadShaders loaded a "car.shd", and the car's render
  // world name ("world_" + car name).
  bool HasOwnShaders() const { return ownShaders; }
  const char* GetWorldName() const { return worldName.cstr(); }
  // The wheels' per-step effects (marks, smoke, dust, material, spray).
  void UpdateWheelEffects() override;
  // The sun as the car's shadow and lights see it: a stand-in until the
  // track's environment hands its own over. direction: towards the sun
  // (world, need not be unit); night: the lights go on.
  void SetSun(const DVector3& direction, bool night);
  // The environment's rain amount (0..1) and temperature (°C) that the
  // wheels' spray, smoke and brake heat read.
  void SetWeather(float rain, float temperature);
  // Every step: the environment's gravity, air density, temperature, rain and snow with their grip factors
  // (of the links' environment, or the manager's) into the values the body and the wheels read.
  void ReadEnvironment();
  void SetEnvironment(const DVector3& sunDirection, bool night, float rain, float temperature) override {
    SetSun(sunDirection, night);
    SetWeather(rain, temperature);
  }
  bool HasSun() const { return sunSet; }
  const DVector3& GetSunDirection() const { return sunDirection; }
  WorldSinglePolyNode* GetSimpleShadow() const { return simpleShadow; }
  WorldProjectedShadowNode* GetProjectedShadow() const { return projectedShadow; }
  WorldBillBoardNode* GetNameBillboard() const { return nameBillboard; }
  // The driver's name on the billboard (a network car's driver), with
  // graphics.show_names: white text of the manager's texture font, its
  // cover as alpha, 0.7 x 0.7 m. The old texture is given back first.
  void SetNameTexture(const char* text);
  DTexture* GetNameTexture() const { return nameTexture; }
  // The text painted off-screen with the font and read back: a 32-bit
  // picture of the text's size, white with the cover as alpha (null
  // without font, text or off-screen target). The caller deletes it.
  static QBitMap* PaintNameBitmap(DTexFont* font, const char* text);
  // A qualifying session shows only the local car, unless the audience
  // setting (multiplayer.audience) or a multi-screen set-up wants them all.
  static bool HiddenInQualifying(bool qualifying, bool audience, bool multiview, bool hasLocalCar,
                                 bool isLocalCar);
  // The body's debug view: the driver's skeleton, then in the body frame
  // the collision model, or the body's box (filled, edges, corners).
  void PaintDebug() const override;
  static void PaintDebugBox(const DBox& box);
  WorldFlareNode* GetFlareNode(int i) const { return i >= 0 && i < flareCount ? flareNodes[i] : nullptr; }
  WorldTransformationNode* GetFlareTransform() const { return transformFlares; }
  // The helmet's local matrix of the last frame (lean with the
  // acceleration); the helmet model takes car matrix x this.
  const DMatrix4& GetHelmetMatrix() const { return helmetMatrix; }
  VModel* GetHelmetModel() const { return helmetModel; }
  // Whether all four wheels touched the ground in the last frame, and the
  // plane through the first three contact points then (a, b, c, d).
  bool IsOnGround() const { return allOnGround; }
  const float* GetGroundPlane() const { return groundPlane; }

  // --- VSceneCar --------------------------------------------------------------
  bool GetBodyBox(DBox* out) const override;
  // Replays: the body, steering, wheels, engine, gear and skid of the car
  // as it stands; played values go onto the body (pose and velocity), the
  // steering, the wheels and the engine, and, for a frame's own values,
  // the gearbox.
  void GetReplayState(VCarReplayState* out) const override;
  void SetReplayState(const VCarReplayState& state, bool interpolated) override;
  // Ghost laps: the replay state's body and brake lights, with the first
  // four suspensions' lengths and the front axle's place across the road;
  // a key put back moves the body, brake lights and suspensions.
  void GetGhostKey(VGhostKey* out) const override;
  void ApplyGhostKey(const VGhostKey& key) override;
  // The off-track watch: no wheel on the ground (airborne), off the road,
  // standing still.
  int GetAssistTime(int which) const override;
  void ResetAssistTimer(int which) override;
  // The wheels turn on by their recorded spin; the light pulse runs.
  void ReplayStep(float dt) override;
  // The smoke bursts played back (the car's particle emitters take them
  // once they exist).
  void ReplaySmoke(const DVector3& pos, const DVector3& dir) override;
  int GetReplaySmokeCount() const { return replaySmokes; }
  // The first wheel's tyre width, or the scene car's 0.2 without wheels.
  float GetSkidWidth() const override;
  // The skid intensity summed over the wheels (each |slip ratio| +
  // |tan slip angle|), at most 1.
  float GetSkidLevel() const;
  // The body's place as a 4x4 matrix (rotation and position, world).
  void GetCarMatrix(DMatrix4* out) const;
  // The driver figure's animation; null when the car has none.
  CarPilotController* GetPilotController() const { return pilot; }
  VModel* GetPilotModel() const { return pilotModel; }

  // --- VCarContext ----------------------------------------------------------
  const char* GetCarName() const override { return carName.cstr(); }
  const char* GetCarDirName() const override { return folderName.cstr(); }
  const char* GetCarFolder() const override { return carFolder.cstr(); }
  uint32_t GetCarFlags() const override { return flags; }
  float GetBlipThrottle() const override { return blipThrottle; }
  const VPartSettings& GetSettings() const override { return partSettings; }
  int GetSimTime() const override;
  uint32_t GetStepFlags() const override;
  VControlSource* GetControlSource() const override { return links.controls; }
  const VRaceQuery* GetRace() const override { return links.race; }
  float GetThrottle() const override { return controls.value[VCarControls::THROTTLE]; }
  void SetThrottle(float t) override { controls.value[VCarControls::THROTTLE] = t; }
  float GetClutch() const override { return controls.value[VCarControls::CLUTCH]; }
  VEngine* GetEngine() const override { return engine; }
  VGearBox* GetGearBox() const override { return gearbox; }
  VDriveLine* GetDriveLine() const override { return driveline; }
  int GetDifferentialCount() const override { return differentialCount; }
  VDifferential* GetDifferential(int index) const override;
  void AddDifferential(VDifferential* differential) override;
  int GetWheelCount() const override { return wheelCount; }
  VWheelBase* GetWheel(int index) const override;
  bool IsFrontWheel(int index) const override;
  void PrepareDriveLine() override;
  float GetSpeed() const override;
  float GetBodyMass() const override;
  DVector3 GetCG() const override { return cg; }
  DVector3 GetCGOffset() const override { return cgOffset; }
  bool GetCameraCGOffset(DVector3* out) const override {
    *out = cgOffset;
    return true;
  }
  float GetGravity() const override { return environment.gravity; }
  void AddBodyForceAtBodyPos(const DVector3& force, const DVector3& position) override;
  bool HasFuel() const override;
  bool StepEnginePlugin(float* torque) override;
  void PlaySound(Sound sound) override;
  void ConsolePrint(const char* text) override;
  void RunCommandFile(const char* name) override;

  // --- VBodyCar -------------------------------------------------------------
  const VWheelEnvironment& GetEnvironment() const override { return environment; }
  const VDraftCone* GetDraftSource(int i) const override;
  VWheel* GetBodyWheel(int i) const override { return GetWheelPart(i); }
  int GetWingCount() const override { return wingCount; }
  VWing* GetWing(int i) const override { return i >= 0 && i < wingCount ? wings[i] : nullptr; }
  bool GetGravityBody() const override { return gravityBody; }
  // The engine's physics materials (the body's material names one).
  VPhysMatMgr* GetPhysMatMgr() const override;
  float GetSteer() const override { return controls.value[VCarControls::STEER]; }
  float GetBrakes() const override;
  float GetTotalMass() const override { return GetMass(); }
  float GetFrontDistance() const override { return frontDistance; }
  float GetRearDistance() const override { return rearDistance; }
  float StepHoverSpring(int wheel, float displacement) override;
  float GetWheelDeflection(int wheel) const override;
  int GetAeroPluginForces(const float (**records)[6]) const override;
  // Whether the car touched another in the last step is kept for the
  // collision that the next contact starts (a lasting contact or an impact).
  void ClearCollidedThisStep() override {
    touchedLastStep = collidedThisStep;
    collidedThisStep = false;
  }
  bool GetViewCamera(uint32_t* cameraFlags) const override;
  // The HUD variables the car knows (VViewElt codes).
  float GetViewValue(int code) const override;
  // The damper and wheel reports of "analyse " (vcar_analysis.cpp).
  std::string GetAnalysisText(int section) const override;
  // The tyre load of a wheel (N); 0 for a wheel the car lacks.
  float GetWheelLoad(int wheel) const override;
  void SetCarFlags(uint32_t bits, bool on) override { SetFlag(bits, on); }
  void ShowInteriorModels() override;
  void ShowExteriorModels() override;
  void HideAllModels() override;

  // --- VWheelCar ------------------------------------------------------------
  DVector3 CarToWorldPos(const DVector3& p) const override;
  DVector3 CarToWorldDir(const DVector3& d) const override;
  DVector3 WorldToCarDir(const DVector3& d) const override;
  DVector3 GetBodyUp() const override;
  DVector3 GetBodyVelocityAt(const DVector3& p) const override;
  float GetBodySpeedSquared() const override;
  bool QuerySurface(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const override;
  float GetLateralOffset() const override;
  bool GetABS(float* brakingFactor) const override;
  float GetGripFactor() const override { return effectiveGrip; }
  float GetWheelbase() const override { return wheelbase; }
  const VWheelSettings& GetWheelSettings() const override { return wheelSettings; }
  WorldParticleEmitter* GetEmitter(int kind) const override {
    return kind >= 0 && kind < EMITTERS ? emitters[kind] : nullptr;
  }
  WorldSkidmarkNode* GetSkidMarks() const override { return links.skidMarks; }
  VReplay* GetRecordingReplay() const override { return links.replay; }
  VModelCar* GetModelCar() const override { return const_cast<VCar*>(this); }
  const VSceneCar* GetSceneCar() const override { return this; }

  // --- VModelCar ------------------------------------------------------------
  WorldScene* GetScene() const override { return links.graph; }
  WorldNode* GetCarNode() const override;
  const char* GetModelFolder() const override { return carFolder.cstr(); }
  const DVector3* GetWheelPositionPtr(int i) const override;
  const DVector3* GetSuspensionPositionPtr(int i) const override;
  float GetSecondWheelRotation() const override;
  bool MoveCG() const override { return partSettings.moveCG; }

 private:
  // The angle of the body axis in column (0 x, 2 z) of its rotation against the road plane.
  float GetAngleToRoad(int column) const;
  friend class VCarStepStages;  // its default runs the parts
  void SetFlag(uint32_t bit, bool on) {
    if (on)
      flags |= bit;
    else
      flags &= ~bit;
  }
  bool OpenCarFile();
  void CheckReference();
  void LoadCarKeys();
  void LoadFlares();
  void LoadExhausts();
  // The headlight projected onto the scene ("lights.light0"), under the
  // car's group node.
  void LoadCarLight();
  void LoadSoundKeys();
  // Deletes the single producers (before the sets, whose samples they may
  // share).
  void DestroySingleProducers();
  void ComputeBoundingRadius();
  void PrepareWheels();
  void SyncSceneState();
  // Per frame: the body's models, the steering wheel's and wipers' nodes
  // follow the body.
  void UpdateSceneNodes();
  // The body, interior and light models take the car's matrix; the generic
  // models the car's matrix times their own placement.
  void PlaceBodyModels(const DMatrix4& carMatrix);
  void LoadPilot();
  void LoadPhysicsPlugin(const char* name);
  // One step driven by the physics plug-in; false when there is none (any
  // more) and the car's own model runs.
  bool StepPhysicsPlugin();
  // The car's HUD views: views.ini of the working folder, else the car's.
  void LoadViews();
  // The car's own nodes under its group node (transformation nodes,
  // flares, shadows, name billboard, helmet) and their removal.
  void CreateSceneNodes();
  void DestroySceneNodes();
  void UpdateHelmet(const DMatrix4& carMatrix);
  void ApplyQualifyingVisibility();
  void ReleaseNameTexture();
  void UpdateShadows();
  void ShowModelSet(bool interior, bool exterior, bool steering);
  void ApplyPaceCarRules(float* throttle, float* brakes);
  void ApplyABS(float* brakes);
  float MainFloat(const char* key, float def) const;
  int MainInt(const char* key, int def) const;

  // --- Identity -------------------------------------------------------------
  // The folder name as constructed (or reloaded) is the scene's folderName.
  qstring carFolder;  // "data/cars/<folder>", or the referenced car's
  qstring carName;    // car.name
  qstring id = "unknown_id";
  qstring version;
  qstring setupName;
  int skin = 1;
  int loadNumber = 0;
  bool loaded = false;
  VCarLinks links;
  VPartSettings partSettings;
  VWheelSettings wheelSettings;
  VWheelEnvironment environment;
  bool gravityBody = true;

  // --- Parts ----------------------------------------------------------------
  VDriveLine* driveline = nullptr;
  VEngine* engine = nullptr;
  VGearBox* gearbox = nullptr;
  VBody* body = nullptr;
  VSteer* steer = nullptr;
  VWipers* wipers = nullptr;
  VFuelModel* fuel = nullptr;
  VModel* pilotModel = nullptr;         // the driver figure "pilot.body"
  CarPilotController* pilot = nullptr;  // its animation (null: none)
  VCarCommands commands{this};
  VSuspension* suspensions[MAX_WHEELS] = {};
  VWheel* wheels[MAX_WHEELS] = {};
  int wheelCount = 0;
  VDifferential* differentials[MAX_DIFFERENTIALS] = {};
  int differentialCount = 0;
  VWing* wings[MAX_WINGS] = {};
  int wingCount = 0;
  VPDController* pd[MAX_CONTROLLERS] = {};
  VFilter* ffFilter = nullptr;
  VPulseTimer* lightPulse = nullptr;
  VCarStepStages* stepStages = VCarStepStages::Default();
  WorldGroupNode* groupNode = nullptr;
  QArchive* archive = nullptr;  // data.ar, only while Load runs
  QInfo* carFile = nullptr;     // top of the chain; owns its fallbacks

  // --- Car settings -------------------------------------------------------
  DVector3 cg{0, 0.5f, 0};
  DVector3 cgOffset;
  float ffGain = 1, ffFriction = 1, ffStickFriction = 1, ffDamping = 1, ffInertia = 1, ffFactor = 1;
  float accFactor = 1, gripFactor = 1, aiGripFactor = 1, effectiveGrip = 1;
  float aiUndersteer = 99999, aiOversteer = 99999, aiMaxVelocity = 50;
  float absMaxRatio = 1.1f, absMinRatio = 1.0f, absMinVelocity = 0, absBrakingFactor = 0.5f;
  float blipThrottle = 0;
  float projectedShadowIntensity = 0.7f;
  float shadowWidth = 0, shadowLength = 0, shadowDark = 0.3f, shadowLight = 0.7f;
  DVector3 shadowOffset;
  DVector3 helmetPos;
  int flashLights = 0;
  int flareCount = 0;
  uint8_t flareRule[MAX_FLARES] = {};
  bool flareLit[MAX_FLARES] = {};
  DVector3 flarePos[MAX_FLARES];
  struct Exhaust {
    DVector3 pos, normal;
  };
  Exhaust exhausts[MAX_EXHAUSTS];
  int exhaustCount = 0;
  qstring backfireType = "backfire";
  VCarExhaust* exhaustEffects[MAX_EXHAUSTS] = {};
  VCarLight* carLight = nullptr;
  int backfireUntil = -1;  // simulated ms; the running backfire ends here
  int backfireTime = 400, backfireVariance = 100, backfireTimeout = 400, backfireMinRPM = 5500,
      backfireMaxRPM = 100000, backfireLikeliness = 100;
  int backfires = 0;

  // --- Derived and static -------------------------------------------------
  float boundingRadius = 0, boundingRadius2 = 0, boundingRadius3 = 0;
  float frontDistance = 0, rearDistance = 0, wheelbase = 0, trackWidth = 0;
  float staticFrontLoad = 0, staticRearLoad = 0, longAccEstimate = 0, latAccEstimate = 0;
  DVector3 acceleration, acceleration2, previousAcceleration;
  float frontLoadSum = 0, rearLoadSum = 0, leftLoadSum = 0, rightLoadSum = 0;
  float frontBrakeSum = 0, rearBrakeSum = 0, cgHeight = 0;
  float trackLength = 0, lapDistance = 0, totalDistance = 0, lateralRoad = 0;
  float speed = 0, previousSpeed = 0, ffValue = 0, previousFFValue = 0;

  // --- Race state -----------------------------------------------------------
  VCarControls controls;
  float aiOutput = 0;  // the computer driver's throttle (+) / brake (-)
  int penalty = 0;
  int level = 0;
  bool absActive = false, aslBraking = false;
  // The car stands (below kStandSpeed) and nothing drives it: its brakes
  // hold it where it is (SetControls).
  bool standHeld = false;
  bool lightsOn = false;
  int currentLine = 0;
  int timelineTimes[MAX_TIMELINES] = {};
  int nextTimeline = 0;
  int timelineCrossings = 0;
  int triggerCrossings = 0;
  VCarPlacement lastPlacement;
  DVector3 resetPosition, resetOffsetPosition;
  DQuaternion resetRotation;
  bool collidedThisStep = false;
  bool touchedLastStep = false;
  // The collision began with the cars' first touch (not a touch that goes
  // on from the step before): only then is its momentum damped at its end.
  bool collisionImpact = false;
  VCar* collisionPartner = nullptr;
  int collisionEndTime = 0;
  DVector3 savedVelocity, savedOmega;
  VSimTimer airborneTimer, offRoadTimer, standstillTimer;
  DVector3 segmentStart, segmentEnd;
  // Another machine's car: where its last step left its first wheel (its
  // lag correction places it before the step; none after a warp).
  DVector3 networkSegmentEnd;
  bool hasNetworkSegment = false;
  float odometer = 0;
  float lastX = 0, lastZ = 0;
  float lastTotalDistance = 0;
  int ownTime = 0;  // steps taken, the clock without a manager

  // --- Plug-ins -------------------------------------------------------------
  VPhysicsPlugin* physicsPlugin = nullptr;
  VInternalPhysics* internalPhysics = nullptr;
  VPartialPhysics* partialPhysics = nullptr;
  DVector3 placementPosition;
  DQuaternion placementQuaternion;
  DMatrix3 placementRotation;
  // --- Scene presentation -------------------------------------------------
  WorldParticleEmitter* emitters[EMITTERS] = {};
  WorldTransformationNode* transformFlares = nullptr;
  WorldTransformationNode* transformGeneral = nullptr;
  WorldFlareNode* flareNodes[MAX_FLARES] = {};
  // The simple shadow's image (car.shadow.texture, in the car folder), one reference of the car's.
  qstring shadowTextureName;
  DTexture* shadowTexture = nullptr;
  DTexture* flareTexture = nullptr;  // one reference of the car's
  WorldBillBoardNode* nameBillboard = nullptr;
  DTexture* nameTexture = nullptr;  // one reference of the car's
  WorldSinglePolyNode* simpleShadow = nullptr;
  WorldProjectedShadowNode* projectedShadow = nullptr;
  VModel* helmetModel = nullptr;
  struct Smoother {
    float value = 0, factor = 0.2f;
    float Step(float input) { return value = (1 - factor) * value + factor * input; }
  };
  Smoother helmetFilter[3];
  DMatrix4 helmetMatrix;
  bool allOnGround = false;
  float groundPlane[4] = {0, 1, 0, 0};
  DVector3 sunDirection{0.3f, 1, 0.2f};
  bool sunSet = false;
  bool night = false;
  bool ownShaders = false;
  qstring worldName;

  // --- Sound ----------------------------------------------------------------
  VCarSounds sounds;
  // The sound sets that play the record's values (made by the sound step of
  // Load when the manager has audio; owned).
  VAudioset* soundSets[VCarSounds::SETS] = {};
  // The single producers (skid, horn, indicator, shift, starter) made with
  // the sets; null where the record's producer is not present (owned).
  VAudioProducer* singleProducers[VCarSounds::PRODUCERS] = {};
  int playsHeard[VCarSounds::PRODUCERS] = {};  // one-shot plays already started
  int backfiresHeard = 0;                      // backfires whose sound has played
  bool backfireArmed = false;
  int replaySmokes = 0;
};
