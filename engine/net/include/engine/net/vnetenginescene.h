// VNetEngineScene: the multiplayer codec's engine side over the engine
// manager (vmgr): its console, scene, race grid, current track, command
// interpreter and script manager. Cars are the car model (VCar) of an
// installed car folder, loaded and warped onto their grid slot; a host
// with cars of its own (the racing host's stand-ins) hands in its maker.
// A car that does not load is reported on the console and left out; the
// game goes on.
//
// Main thread only.
#pragma once

#include <engine/net/vnetscene.h>
#include <engine/session/vscenecar.h>

class VCar;
class VSplineRep;

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class VNetEngineScene : public VNetScene {
 public:
  // Makes, places and returns a car for an announcement (not yet in the
  // scene), or null (reported).
  typedef std::function<VSceneCar*(const VNetNewCar& car, CarRole role)> CarMaker;

  VNetEngineScene() = default;
  // The ghost car it made leaves the scene with it.
  ~VNetEngineScene() override;
  VNetEngineScene(const VNetEngineScene&) = delete;
  VNetEngineScene& operator=(const VNetEngineScene&) = delete;
  void SetCarMaker(CarMaker maker) { carMaker = std::move(maker); }
  // Sends the list server's notification (host, cars now in the scene)
  // off the race step; true when it was handed on. None: nothing is sent.
  typedef std::function<bool(const char* host, int cars)> ListServerNotifier;
  void SetListServerNotifier(ListServerNotifier n) { listServer = std::move(n); }
  // A host's own command lines from the session: the filter sees every
  // line first and keeps those it takes (true) from the interpreter.
  typedef std::function<bool(const char* line)> CommandFilter;
  void SetCommandFilter(CommandFilter f) { commandFilter = std::move(f); }
  // The host's answer to NewCarRefusal (none: every car is taken), and who
  // hears that this machine's car was refused (none: the console only).
  typedef std::function<const char*()> NewCarDoor;
  void SetNewCarDoor(NewCarDoor f) { newCarDoor = std::move(f); }
  typedef std::function<void(const char* reason)> RefusalListener;
  void SetRefusalListener(RefusalListener f) { refusalListener = std::move(f); }

  bool HasTrack() const override;
  void Print(const char* text) override;
  bool IsAudience() const override;
  int GetSimTime() const override;
  int GetRealTime() const override;
  void ExecNetworkCommand(const char* line) override;
  bool WriteSharedVariables(QNMessage* msg) override;
  void ReadSharedVariables(QNMessage* msg, bool hosting) override;
  void BreakGame() override;
  const char* GetLanguageText(const char* key) const override;
  void ShowLoadingText(const char* text) override;
  bool IsPaceCarEnabled() const override;
  bool NotifyListServer(const char* host, int cars) override;
  void AnnounceToScreens(const VNetNewCar& car) override;
  bool IsStartAIEnabled() const override;
  bool IsMultiviewSlave() const override;
  void StartAI(VSceneCar* car) override;
  bool IsGhostEnabled() const override;
  bool HasGhostCar() const override;
  // A ghost car of the car model (flag CAR_GHOST), or the host's maker's
  // car for it (VNetNewCar::ghost set); hidden until the scene plays a lap
  // onto it. ghost.load names a lap of the track's "ghosts" folder for the
  // playback ghost, ghost.show its visibility, ghost.time_offset (ms) its
  // offset.
  bool CreateGhostCar(const VNetNewCar& car) override;
  void RunCommandFile(const char* name) override;
  bool LoadStateOnJoin() override;
  void SceneWasReset() override;
  void AnnounceRemovalToScreens(VSceneCar* car) override;
  // Error texts: the console, the on-screen message, and a message box
  // when the program has a window.
  void ShowError(const char* text) override;
  // The ghost car made here (null: none).
  VSceneCar* GetGhostCar() const { return ghost.get(); }
  const char* NewCarRefusal() const override { return newCarDoor ? newCarDoor() : nullptr; }
  void CarRefused(const char* reason) override {
    if (refusalListener) refusalListener(reason);
  }
  int GetRaceState() const override;
  void SetRaceState(int state) override;
  int GetTrackGridCount() const override;
  int FindGridPositionByObjectID(int objectId) const override;
  int FindEmptyGridPosition(int preferred) const override;
  void ReserveGridPosition(int slot, int objectId) override;
  VSceneCar* GetCarAtGridPosition(int slot) const override;
  int FindGridPositionOfCar(const VSceneCar* car) const override;
  int CountGridPositionsOfClient(int clientId) const override;
  void SetNextGrid(const int* objectIds, int count, bool store) override;
  void DumpGrid(const char* title) override;
  int GetCarCount() const override;
  VSceneCar* GetCar(int index) const override;
  VSceneCar* FindCarByObjectID(int objectId) const override;
  bool IsInstalledCar(const char* folder) const override;
  VSceneCar* CreateCar(const VNetNewCar& car, CarRole role) override;
  void RemoveCar(VSceneCar* car) override;
  const char* GetDriverName(const VSceneCar* car) const override;
  int GetWheelCount(const VSceneCar* car) const override;
  void GetCarState(const VSceneCar* car, VNetCarState* out) const override;
  void ApplyCarState(VSceneCar* car, const VNetCarState& state, int32_t time, VLagCorrection* lag,
                     int32_t netNow, bool linear) override;
  void StepNetworkCar(VSceneCar* car, VLagCorrection* lag, int simNow, int32_t netNow, bool linear) override;
  void PlaceCar(VSceneCar* car, const DVector3& position, const DVector3& velocity,
                const DVector3& rotVelocity, const DQuaternion& rotation) override;
  void SetCarVelocity(VSceneCar* car, const DVector3& velocity) override;

 private:
  // Places a loaded car of the car model: a random spline line for a
  // computer car with race.ai.random_scenario, the first grid position or
  // a pit position in qualifying (race.qualify_start), the first grid
  // position with race.racing_class 1, else its grid position.
  bool PlaceNewCar(VCar* car, const VNetNewCar& info, CarRole role);

  CarMaker carMaker;
  std::unique_ptr<VSceneCar> ghost;
  ListServerNotifier listServer;
  CommandFilter commandFilter;
  NewCarDoor newCarDoor;
  RefusalListener refusalListener;
  std::unordered_map<const VSceneCar*, std::string> drivers;
};

// A car that leaves, told to this machine's multi-screen slaves when it is
// a link's master (the grid's removal hook and the session's).
void AnnounceCarRemovalToScreens(VSceneCar* car);

// The car's placement on the middle of a spline line, facing along the
// road (from: the line's middle; to: the middle of the line before).
void SplineLinePlacement(const VSplineRep& spline, int line, DVector3* from, DVector3* to);
