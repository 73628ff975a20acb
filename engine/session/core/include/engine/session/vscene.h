// VScene: the engine's scene: the cars taking part (up to 50, packed from
// slot 0), the focused car the cameras follow, the camera mode that decides
// which director feeds the picture of the scene graph's first frame port,
// and the painting of one frame.
//
// Camera modes, and the director put on the first frame port:
//
//   mode  picture                          director installed
//   0     the focused car's own cameras    the car's camera director
//   1     the track cameras                the track cameras' director
//   2     the helicopter camera            the helicopter director
//   3     a director camera at random      the scene's director
//   4     nothing (after construction)     none
//
// The track editor keeps the scene in mode 2 with no cars: every frame
// SetCamMode(2) and PlaceHelicopter(view position), so that GetCameraOrigin
// follows its view; it puts its own director on the first frame port
// (GetFramePort) and calls Paint.
//
// Parts of the frame whose objects do not exist yet (mirrors, environment
// map, HUD views, minimap, skid marks, weather, race) are left out while
// absent. Created by the engine manager (or a host), owned by it.
//
// Main thread only; the helicopter point also steps with the scene graph's
// Update.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>
#include <memory>

class DCamera;
class DCameraAnimated;
class DCamera_Heli;
class DDirector;
class DDirectorGoodShot;
class DFramePort;
class DRail;
class VAudioProducer;
class VSMD;
class VSceneCar;
class VSceneTrackCams;
class VDirectorCamera;
class VEditorUtilities;
class VTrack;
class VViewSet;
class WorldCallbackNode;
class WorldScene;
struct VSceneHooks;

class VScene {
 public:
  enum CamMode {
    CAM_MODE_CAR = 0,
    CAM_MODE_TRACK = 1,
    CAM_MODE_HELI = 2,
    CAM_MODE_DIRECTOR = 3,
    CAM_MODE_NONE = 4,
    CAM_MODES = 5,  // the saved camera index has one entry per mode
  };
  static constexpr int MAX_CARS = 50;
  static constexpr int MAX_CAR_CAMERAS = 10;
  static constexpr int DIRECTOR_CAMERAS = 8;
  // Bits of the camera flags.
  enum : uint32_t { CAMERA_FOCUS_FRONT_CAR = 0x1 };

  // graph: the scene graph to paint through; null takes the manager's.
  explicit VScene(WorldScene* graph = nullptr);
  ~VScene();
  VScene(const VScene&) = delete;
  VScene& operator=(const VScene&) = delete;

  // Removes all cars, camera index 0, no focused car, mode 4, the
  // helicopter sound silent.
  void Reset();
  void RemoveAllCars();

  // --- Track ---------------------------------------------------------------
  // The track painted and looked at (not owned; it must outlive the scene
  // or be replaced first). cams: the track cameras to use (not owned); null
  // uses the track's own cameras, rail and director.
  void SetTrack(VTrack* track, VSceneTrackCams* cams = nullptr);
  VTrack* GetTrack() const { return track; }
  VSceneTrackCams* GetTrackCams() const { return trackCams; }
  WorldScene* GetGraph() const { return graph; }
  // Paints through another scene graph from now on (the manager's scene is
  // made before a host may have one). The scene installs its sun light on
  // the graph it paints through; a graph must outlive the scene or be
  // replaced first.
  void SetGraph(WorldScene* g);
  // The scene graph's first frame port, or null.
  DFramePort* GetFramePort() const;

  // --- Cars ------------------------------------------------------------------
  // The scene owns a car once added, and deletes it when removed.
  bool AddCar(VSceneCar* car);
  bool RemoveCar(VSceneCar* car);
  void RemoveCarsOfClient(int clientId);
  int GetCarIndex(const VSceneCar* car) const;
  VSceneCar* FindCarByClientID(int id) const;
  VSceneCar* FindCarByObjectID(int id) const;
  int CountNetworkCars() const;
  VSceneCar* GetLocalCar() const;
  int GetCarCount() const { return carCount; }
  VSceneCar* GetCar(int i) const { return i >= 0 && i < carCount ? cars[i] : nullptr; }
  // Bounding radius of the car in slot i (m); 0 outside the list.
  float GetCarRadius(int i) const { return i >= 0 && i < carCount ? carRadius[i] : 0; }
  VSceneCar* GetFocusCar() const { return focusCar; }
  void SetFocusCar(VSceneCar* car);
  void FocusNextCar();
  void FocusPrevCar();
  // Among the cars not hidden, the one with the best (FocusFrontCar) or
  // the worst (FocusLastCar, after camera 0) race position of the current
  // standings takes the focus; nothing when no car has a position.
  void FocusFrontCar();
  void FocusLastCar();
  VSceneCar* GetPaceCar() const { return paceCar; }
  void SetPaceCar(VSceneCar* car) { paceCar = car; }
  // Every car gets the car-problem race flag.
  void Safety();

  // --- Stepping ----------------------------------------------------------
  // The calls into objects other parts of the engine own (ghosts, lap
  // timing, drivers, graphs, sun, weather, sounds...); null: none.
  static void SetHooks(const VSceneHooks* hooks);
  static const VSceneHooks& GetHooks();
  // Whether a table other than none is installed.
  static bool HasHooks();
  // One 1 ms step of every car. Flag bit 0: each car's Step, then each
  // car's PostStep, nothing else. Otherwise: shared script variables out,
  // the neighbours of every car, each car's Step, the ghost car, the
  // physics world by 0.001 s, the car-track contact report, each car's
  // PostStep, the pace notes of the focused car.
  void Step(int flags);
  // Per step, after Step: wheel effects every fx.interval ms, the computer
  // drivers' periodic updates every ai.time_per_update ms, their control
  // every step.
  void StepRobots();
  // Per step, after StepRobots: every replay.interval ms each car is
  // recorded into the live replay and a new frame begins. The cars are
  // recorded as the step leaves them, in the frame of the time the step
  // ends at (the clock advances after the step).
  void PostStep();
  // The periods in use (ms): fx.interval and replay.interval, 1 ms to a
  // minute (a value outside is refused with a warning; 100 then).
  int GetFxInterval() const { return fxInterval; }
  int GetReplayInterval() const { return replayInterval; }
  // Per painted frame: graphs, sun, weather, ambient and surface sounds,
  // the race's frame update, a console poll, the front-car focus and the
  // 3-D sound listener.
  void Update();
  // The nearest visible car ahead and behind within 100 m along the track
  // (lap-wrapped), into the car's carAhead and carBehind.
  void FindNeighbours(VSceneCar* car);
  void FindAllNeighbours();
  // Every car back on its grid slot at rest, the track's movables reset,
  // the lap times cleared.
  void ResetForRace();
  // Every root node of the scene graph animates by dt seconds.
  void AnimateWorld(float dt);
  // When the simulation pauses: the lap records and every driver profile.
  void SaveResults();
  // Car-track contact reports made (collision.report_car_track_collision).
  int GetCollisionReports() const { return collisionReports; }

  // --- Ghost car ---------------------------------------------------------
  // The car that shows the ghost lap (not owned, not in the car list); the
  // scene shows or hides it every step.
  void SetGhostCar(VSceneCar* car) { ghostCar = car; }
  VSceneCar* GetGhostCar() const { return ghostCar; }

  // --- Sound listener ------------------------------------------------------
  // What the last frame update gave the 3-D sound listener.
  struct Listener {
    bool placed = false;  // false until a frame with a sound system
    float doppler = 0, distanceFactor = 1, rolloff = 0;
    DVector3 position;  // world metres
  };
  const Listener& GetListener() const { return listener; }
  // The 3-D sound listener where the picture is seen from (GetCameraOrigin,
  // still, facing +z), with the Doppler scale given, distance factor 1 and
  // roll-off audio.rolloff_factor, handed to the sound system. False (and
  // nothing done) without the manager's audio. The frame update calls it;
  // so does the track editor's frame.
  bool UpdateListener(float doppler);

  // --- Cameras ------------------------------------------------------------
  // returnMode -1: the new mode. A mode outside 0..4 is refused with a
  // warning (the mode stays).
  void SetCamMode(int mode, int returnMode = -1, float value = 0);
  void NextCamMode();
  void PrevCamMode();
  void SetInitialCamMode();
  int GetCamMode() const { return camMode; }
  int GetReturnMode() const { return returnMode; }
  void SetCamera(int index);
  int GetCameraIndex() const { return cameraIndex; }
  // The index last used in a mode (0..4), -1 outside.
  int GetSavedCameraIndex(int mode) const;
  void SetCameraValue(int v) { cameraValue = v; }
  int GetCameraValue() const { return cameraValue; }
  // Where the picture is seen from (the audio listener), world metres.
  DVector3 GetCameraOrigin(DVector3& out) const;
  float GetCameraFOV() const;
  bool IsInOwnCarCamera(const VSceneCar* car) const;
  // Chooses the track camera for the focused car, except in modes 0, 2 and
  // 3. The track's director asks for it on every step: the scene made last
  // answers (until it is deleted).
  void UpdateTrackCamera();
  void DetectTrackCamera();
  uint32_t GetCameraFlags() const { return cameraFlags; }

  // --- Helicopter camera (mode 2) ----------------------------------------
  // Drives the helicopter point behind and above the focused car and aims
  // the helicopter camera at the car; nothing without a focused car.
  void UpdateHelicopter();
  // Puts the helicopter point at pos, at rest (the editor's view).
  void PlaceHelicopter(const DVector3& pos);
  VSMD* GetHelicopterPoint() const { return heliPoint; }
  DCamera_Heli* GetHelicopterCamera() const { return heliCamera; }
  DDirector* GetHelicopterDirector() const { return heliDirector; }
  DRail* GetHelicopterRail() const { return heliRail; }
  VAudioProducer* GetHelicopterSound() const { return heliSound; }
  float GetHelicopterHeight() const { return heliHeight; }
  // Target volume of the inside sound (0 or 255).
  int GetHelicopterVolume() const { return heliVolume; }

  // --- Director cameras (mode 3) ------------------------------------------
  DDirector* GetDirector() const;
  DRail* GetDirectorRail() const { return directorRail; }
  // Shot kind i (0..7); null outside.
  VDirectorCamera* GetDirectorCamera(int i) const {
    return i >= 0 && i < DIRECTOR_CAMERAS ? directorCameras[i] : nullptr;
  }

  // --- Animated editing camera (vscene_animcam.cpp) --------------------------
  // Switches the manager's state word between VManager::STATE_NORMAL and
  // STATE_ANIMATED_CAMERA. On: the editor utilities group (the move gizmo)
  // in the scene graph, and a free camera holding a copy of the first frame
  // port's current view on a rail and director of its own, installed on
  // that port (the director it replaced is kept). Off: the group goes, the
  // kept director comes back and the camera, rail and director are deleted.
  // Without a manager the scene keeps the word itself.
  void ToggleAnimatedCamera();
  bool IsAnimatedCameraOn() const { return animDirector != nullptr; }
  uint32_t GetAnimatedCameraState() const;
  VEditorUtilities* GetEditorUtilities() const { return editorUtilities; }
  DCameraAnimated* GetAnimatedCamera() const { return animCamera; }
  DDirector* GetAnimatedDirector() const { return animDirector; }
  DRail* GetAnimatedRail() const { return animRail; }
  // The first frame port's director before the animated camera took over.
  DDirector* GetSavedDirector() const { return savedDirector; }

  // --- Painting ------------------------------------------------------------
  // One frame of the scene graph's frame ports and the overlays.
  void Paint();
  // Clears to the track's sky colour: colour, depth and stencil.
  void ClearFrame();
  // A 2-D projection of the manager's resolution over the window.
  void Setup2D();
  void SetupGLDefaults();
  // The sun light: the scene graph's sun record (read by its GPU programs)
  // from the track's sun, and fixed-function lighting on. The scene graph
  // calls it after collecting each view.
  void SetupLights();
  // Frames painted since construction (mode 4 frames included).
  int GetPaintCount() const { return paintCount; }
  // A frame that will not be shown (a headless host's frame between its
  // pictures): Paint steps everything that moves with the painting as for a
  // shown frame (the track's movables, the frame clock, the cameras, the
  // sun's flare, the overlays and the paint scripts) and makes the pictures
  // later frames show (shadow maps, the mirror, the live environment map),
  // but the window's own picture is not rasterised where CanPaintUnseen.
  // The host says so before each Paint.
  void SetFrameUnseen(bool on) { frameUnseen = on; }
  bool IsFrameUnseen() const { return frameUnseen; }
  // Whether the window's picture of a frame no one sees may be left
  // unmade: nothing reads it back into a later frame (no motion blur,
  // bloom or auto exposure, no sun test on the depth buffer), no
  // multi-screen set-up, not the editor, and OpenGL can discard.
  bool CanPaintUnseen() const;

  // --- World pass, debug overlays, mirrors (vscene_overlays.cpp,
  // vscene_mirrors.cpp) -------------------------------------------------------
  // The world callback node's callback: with an active multi-screen set-up
  // the best line only; else the cockpit view, then the best line.
  void PaintWorldCallback();
  // A WorldCallbackNode callback whose user value is the scene (0: the
  // manager's scene at the time of painting).
  static void WorldCallback(intptr_t scene);
  // The world callback node "dials3D" as a root node of the graph, painting
  // through WorldCallback for the scene (null: the manager's). The caller
  // owns it.
  static WorldCallbackNode* CreateWorldCallbackNode(WorldScene* graph, VScene* scene = nullptr);
  // The track's best line for the focused car, the model-view matrix kept:
  // the manager's track overlays' strip (not in the editor), or the hook's.
  void PaintBestLine();
  void PaintSunFlare();
  // The debug overlays switched on by the manager's flags, in the world's
  // camera view (see the table in vscene_overlays.cpp).
  void PaintDebugOverlays();
  // Renders the rear-view mirror of the focused car into the mirror target
  // every mirrors.texture.update_rate frames (nothing without a
  // multi-screen object); fillGrey fills it grey instead (the mirrors go
  // off).
  void RenderMirror(bool fillGrey);
  void RenderSideViews();
  void RenderSideView(bool second);
  // The mirror texture as a flipped quad at the top of the window, framed
  // in black (2-D pass, while the simple mirror is on).
  void PaintSimpleMirror();
  // Frames counted for the mirror's update rate, and mirror renders made.
  int GetMirrorCounter() const { return mirrorCounter; }
  int GetMirrorRenders() const { return mirrorRenders; }
  // The mirror's floating-point picture reaches the simple mirror through
  // this fragment program (mirror_hdr.cg of the shader folder, loaded at
  // the first paint of a frame-buffer mirror; 0: none, the plain texture).
  int GetMirrorProgram() const { return mirrorProgram; }
  // The exposure product last given to it (-1: not yet).
  float GetMirrorExposure() const { return mirrorExposure; }
  // The mirror camera (made on first use).
  DCamera* GetMirrorCamera();
  DCamera* GetSideCamera();

  // --- HUD views -----------------------------------------------------------
  // The focused car's view for the camera mode, then the global default
  // view, in 2-D (a projection of window pixels in force). Only while the
  // manager shows views and is not the editor's.
  void PaintViews();
  // In the world pass: the focused car's cockpit view (slot 1) in its
  // body's frame.
  void PaintCarInterior();
  // The scene's own views (data/gui/globalviews.ini; owned).
  VViewSet* GetGlobalViews() const { return globalViews; }

 private:
  VSceneCar* CarByPosition(bool front) const;
  void SetSoundVolume(int v);
  void InstallDirector(DDirector* d);
  void SetSunVisibilityZero();
  void StepGhost();
  // Hands the track's sun and the weather to the cars when either changed
  // (or cars came or went) since the last frame.
  void HandEnvironmentToCars();
  // Once per frame: the fog's colour follows the sky under the weather
  // (rain and snow turn both towards their overcast grey).
  void FogUnderWeather();
  // The animated camera off; the state word is left alone.
  void LeaveAnimatedCamera();
  void SetAnimatedCameraState(uint32_t w);
  // A director about to be deleted is no longer the one to put back.
  void ForgetDirector(const DDirector* d);
  // Before tear-down: the first frame port and the shadow maps no longer
  // name the scene's own directors and cameras.
  void ReleaseFramePort();

  WorldScene* graph;
  VTrack* track = nullptr;
  VSceneTrackCams* trackCams = nullptr;
  std::unique_ptr<VSceneTrackCams> ownTrackCams;

  VSceneCar* cars[MAX_CARS] = {};
  float carRadius[MAX_CARS] = {};
  int carCount = 0;
  VSceneCar* paceCar = nullptr;
  VSceneCar* focusCar = nullptr;

  int fxInterval = 100, replayInterval = 100;  // ms
  int nextReplayTime = 0, nextFxTime = 0;      // ms of simulation time
  int collisionReports = 0;
  VSceneCar* ghostCar = nullptr;
  Listener listener;
  struct CarEnvironment {
    float sun[3] = {0, 0, 0};
    bool night = false;
    float rain = -1, temperature = 0;
    int cars = -1;
  } carEnvironment;
  // The fog's colour in clear weather (as the track or the sun set it) and
  // the colour handed to the scene graph under the weather.
  float fogInClearWeather[4] = {0, 0, 0, 1};
  float fogUnderWeather[4] = {-1, -1, -1, -1};
  int camMode = CAM_MODE_NONE;
  uint32_t cameraFlags = 0;
  int returnMode = CAM_MODE_NONE;
  int cameraIndex = 0;
  int cameraValue = 0;
  int savedCameraIndex[CAM_MODES] = {};

  VSMD* heliPoint = nullptr;
  float heliHeight = 0, heliFov = 0;
  VAudioProducer* heliSound = nullptr;
  int heliVolume = 0;
  DDirector* heliDirector = nullptr;
  DRail* heliRail = nullptr;
  DCamera_Heli* heliCamera = nullptr;

  DDirectorGoodShot* director = nullptr;
  VDirectorCamera* directorCameras[DIRECTOR_CAMERAS] = {};
  DRail* directorRail = nullptr;

  // The animated editing camera (owned, but the saved director).
  VEditorUtilities* editorUtilities = nullptr;
  DCameraAnimated* animCamera = nullptr;
  DRail* animRail = nullptr;
  DDirector* animDirector = nullptr;
  DDirector* savedDirector = nullptr;
  uint32_t ownStateWord = 0x10000000;  // without a manager

  VViewSet* globalViews = nullptr;
  int mirrorCounter = 0, mirrorRenders = 0;
  int mirrorProgram = 0;  // GPU program reference (held)
  bool mirrorProgramTried = false;
  float mirrorExposure = -1;
  // Binds the mirror program with the scene graph's exposure product; false
  // without one.
  bool BindMirrorProgram();
  std::unique_ptr<DCamera> mirrorCamera, sideCamera;
  int lastPaintTime = 0;  // ms of simulation time
  int paintCount = 0;
  bool frameUnseen = false;
  // GPU counters: an experiment runs over several frames, one pass each.
  bool nvExperiment = false;
  int nvPasses = 0;
  int nvFrame = 0;
  int nvPass = -1;  // the pass begun this frame
};
