// RaceHost: a small headless host that drives the race frame. It makes the
// engine manager in the working folder (which holds the installation's
// data/), loads a track folder's settings (track.ini, special.ini: grid,
// timelines, trigger lines; no models and no window), puts stand-in cars on
// the grid and calls VManager::Update once per frame. The stand-in cars
// drive straight ahead from their grid slot at a fixed speed. With a car
// folder the track loads whole (models, collision, skid marks) into the
// manager's scene graph and the cars are that car, loaded and put on the
// grid, driven by the controls the caller sets.
//
// When the main settings name a motion platform (motion.controller =
// "motionfcs" or "motione2m", its settings under motion.<that name>), the
// host installs the controller engine, makes that controller, loads it,
// connects it and brings it to its safe mode; the controllers then run in
// every step (and their outputs while paused).
//
// The host also runs the race's timing: the scene's lap timing table (with
// the track's lap records), the standings with their line crossings and the
// race views, made with the scene and installed in the scene's, the race's
// and the HUD's hooks for the host's lifetime. The stand-in cars report
// their timeline crossings to the table as the car model does. So are the
// start lights (the race goes green at their last stage), the off-track
// watch over the focused car (which puts it back at the road's middle) and
// the ghosts: the local car's laps are recorded and the best is kept.
//
// With a multiplayer server named (Options::mpServer) the host joins a
// multiplayer session: "127.0.0.1" or "localhost" hosts it, any other name
// connects to it. The session is the manager's own (made while the manager
// builds the engine and pumped by its race frame). Its cars then come through the session: the host asks for
// one car (an installed car's name, driven as a stand-in along the road)
// and shows the other machines' cars where their states put them.
//
// Used by the racehost program, its tests and the benchmarks.
#pragma once

#include <engine/session/vscenecar.h>

#include <functional>
#include <memory>

class QInfo;
class QMotionClock;
struct QEvent;
class VController;
class VCar;
class VGhostSet;
class VLapTiming;
class VManager;
class VNetEngineScene;
class VNetwork;
class RaceHostMultiview;
class VRaceView;
class VStandings;
class VStartLights;
class VTrack;

class RaceHost {
 public:
  struct Options {
    const char* track = "ringwood";
    int cars = 1;
    bool threaded = false;         // physics.async
    int maxSimTimePerFrame = 100;  // limits.max_sim_time_per_frame, ms
    float speed = 20;              // m/s of the stand-in cars
    // Set: the host steps the physics on its main thread whatever the
    // settings' physics.async says, for this reason (shown on the
    // statistics pages); threaded is then not used.
    const char* mainThreadPhysics = nullptr;
    // The clock a motion platform's sequences wait on (null: the real one).
    QMotionClock* motionClock = nullptr;
    // The stand-in cars show the sample car's HUD views (views.ini of the
    // working folder, else data/cars/sample's); the first car is focused.
    bool hud = false;
    // A car folder under data/cars: real cars instead of the stand-ins.
    const char* car = nullptr;
    // With a car folder: the track is loaded by the manager's own entry
    // (VManager::LoadTrack) and lives in its track slot.
    bool managerTrack = false;
    // The controller engine is installed (the keyboard and game
    // controllers of the controls file drive the linked local car), as it
    // is for a motion platform.
    bool controllers = false;
    // Called with the main settings before the manager builds the engine
    // (null: none).
    std::function<void(QInfo*)> settings;
    // The stand-in cars drive along the track's road (its spline) from
    // their grid distance instead of straight ahead, each at its lateral
    // place across it (0 left edge, 1 right edge; 0.35 and 0.65 by turns).
    bool followRoad = false;
    // Multiplayer: the server's name and port (null: no session), the car
    // asked for and its driver.
    const char* mpServer = nullptr;
    int mpPort = 25000;
    const char* mpCar = "sample";
    const char* mpDriver = "racehost";
    // With a car folder: the manager makes its multiplayer session (the
    // multiplayer.* settings say whether it hosts or joins); the caller
    // connects it and the session brings the cars (Options::cars then
    // are only the host's own, usually none).
    bool network = false;
    // Multi-screen link: 1 master, 2 slave (0: none); the link's settings
    // (multiview.port, multiview.master, multiview.key, the slave's
    // offsets) come from the main settings.
    int multiview = 0;
    // The link's port and a slave's horizontal screen offset (pixels), put
    // into the settings before the link reads them (0: the settings').
    int multiviewPort = 0;
    int multiviewOffsetX = 0;
  };

  // A car that moves forward each step and records itself into replays.
  class Car : public VSceneCar {
   public:
    void Step() override;
    void UpdateWheelEffects() override { effects++; }
    // Speed and a made-up engine for the HUD: 3rd gear, rpm from speed.
    float GetViewValue(int code) const override;
    float speed = 0;  // m/s
    // Following the road: the distance along it (m) and the lateral place.
    bool followRoad = false;
    float roadDistance = 0, lateral = 0;
    const VTrack* track = nullptr;
    int steps = 0;
    int effects = 0;  // wheel-effect updates
  };

  explicit RaceHost(const Options& options);
  ~RaceHost();
  RaceHost(const RaceHost&) = delete;
  RaceHost& operator=(const RaceHost&) = delete;

  // False when the manager or the track could not be made.
  bool IsOk() const { return ok; }
  // How much wider than high one unit of the HUD's 800 x 600 virtual
  // screen is on a window of this size (the manager's HUD stretch): 1 for
  // a 4:3 window, 4/3 for a 16:9 one.
  static float HudStretch(int width, int height, int monitors = 1);
  // Starts the clock (and the stepper).
  void Start();
  // One frame: VManager::Update, then the race paint.
  void Frame();
  // The HUD over the current picture: the scene's views, the value graphs
  // and the paint scripts (unless the scene painted the frame itself, which
  // drew them) and the statistics page (while one is chosen) in a 2-D
  // projection of the manager's resolution (needs the GL context current).
  void PaintHud();
  // The time-of-day editor: opened as "edit tod" does; the host's input
  // events go to it (true: it took the event) and each frame applies its
  // changes.
  void OpenTODEditor();
  bool HandleEvent(QEvent* event);
  VManager* GetManager() const { return manager.get(); }
  VTrack* GetTrack() const { return current; }
  Car* GetCar(int i) const;
  // The motion-platform controller the settings named (null: none, or it
  // could not be loaded).
  VController* GetMotionController() const { return motion; }
  // Car i when the host runs real cars (Options::car), else null.
  VCar* GetVehicle(int i) const;
  VLapTiming* GetLapTiming() const { return timing.get(); }
  VStandings* GetStandings() const { return standings.get(); }
  VRaceView* GetRaceView() const { return raceView.get(); }
  // The manager's multiplayer session (null: none).
  VNetwork* GetNetwork() const;
  // The multi-screen role (null: none).
  RaceHostMultiview* GetMultiview() const { return multiview.get(); }
  VGhostSet* GetGhosts() const { return ghosts.get(); }
  VStartLights* GetStartLights() const { return lights.get(); }
  // The scene's ghost car (with real cars; else null).
  Car* GetGhostCar() const { return ghostCar.get(); }

 private:
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VTrack> track;  // the host's own (null: the manager's)
  VTrack* current = nullptr;      // the race's track
  std::unique_ptr<VLapTiming> timing;
  std::unique_ptr<VStandings> standings;
  std::unique_ptr<VRaceView> raceView;
  // Options::mpServer: the manager's session maker was installed for this
  // host (the one before it comes back at the end).
  bool installedNetwork = false;
  // The controller engine's maker this host installed (taken out again).
  bool installedControllers = false;
  bool installedGridHooks = false;  // Options::multiview
  const void* previousNetworkMaker = nullptr;
  std::unique_ptr<RaceHostMultiview> multiview;
  // Joins the session of Options::mpServer; false when it could not.
  bool JoinSession(const Options& options);
  // A stand-in car on grid slot i.
  Car* MakeStandIn(const Options& options, int i);

  std::unique_ptr<VGhostSet> ghosts;
  std::unique_ptr<VStartLights> lights;
  std::unique_ptr<Car> ghostCar;  // with real cars
  VController* motion = nullptr;  // owned by the controller engine
  bool ok = false;
  bool vehicles = false;
  // The scene's paint count at the last PaintHud.
  int hudScenePaints = 0;
};
