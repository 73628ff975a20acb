// VNetScene: what the multiplayer codec (VMessage) needs of the engine
// around it: the loaded track's grid, the scene's cars, the race state, the
// console, the command interpreter and the script manager's shared
// variables. The engine's side is VNetEngineScene (the manager's scene,
// race and scripts); tests and the fuzz target put a small stand-in in its
// place. Cars are the scene's VSceneCar records (clientId, objectId,
// flags); the scene keeps them alive while they are in its list.
//
// Also the plain records of the wire: a car's state (kind 4) and a car
// announcement (kind 1).
//
// Main thread only.
#pragma once

#include <marl/dquaternion.h>
#include <marl/dvector3.h>

#include <cstdint>

class QNMessage;
class VLagCorrection;
class VSceneCar;

// One car's state as kind 4 carries it.
struct VNetCarState {
  static constexpr int MAX_WHEELS = 8;
  // Bits of the flags byte.
  enum : uint8_t {
    GEAR_MASK = 0x0F,      // the gearbox's current gear number
    HORN = 0x20,           // the horn control is non-zero
    HIDDEN = 0x40,         // the car is hidden
    WHEEL_BACKWARD = 0x80  // the first wheel spins backwards
  };
  struct Wheel {
    float height = 0;    // vertical position of the wheel centre, car coordinates (m)
    float steering = 0;  // rad
    float slipRatio = 0;
    float skidLong = 0, skidLat = 0;
  };
  int32_t objectId = 0;
  DVector3 position;     // world m
  DQuaternion rotation;  // the body's rotation
  DVector3 velocity;     // m/s
  DVector3 rotVelocity;  // rad/s, world
  int wheels = 0;        // wheels on the wire: the receiver's car decides
  Wheel wheel[MAX_WHEELS];
  float engineRotV = 0;  // rad/s
  float throttle = 0, brakes = 0;
  uint8_t flags = 0;
  float engineTorque = 0;  // N·m
  int32_t raceFlags = 0;
};

// A car the server announces (kind 1, accepted).
struct VNetNewCar {
  const char* folder = "";  // an installed car's plain folder name
  int owner = -1;           // client id of the machine that drives it
  int32_t objectId = 0;
  int gridPosition = 0;
  const char* driver = "";
  const char* customerId = "";
  const char* setup = "";
  // The scene's ghost car of the car (folder: the car's folder + "_ghost").
  bool ghost = false;
};

class VNetScene {
 public:
  // How a new car is driven on this machine.
  enum CarRole { CAR_NETWORK = 0, CAR_LOCAL_AI, CAR_LOCAL_PACE, CAR_LOCAL_PLAYER };

  virtual ~VNetScene() = default;

  // --- Engine --------------------------------------------------------------
  // Messages are handled only while a track is loaded.
  virtual bool HasTrack() const = 0;
  // Text on the console.
  virtual void Print(const char* text) = 0;
  // multiplayer.audience: every car is a network car here.
  virtual bool IsAudience() const { return false; }
  // Simulated ms, and the real-time clock (ms).
  virtual int GetSimTime() const = 0;
  virtual int GetRealTime() const = 0;
  // A console line from the network (the command message): runs with the
  // network source's rights.
  virtual void ExecNetworkCommand(const char* line) = 0;
  // The shared script variables into a message (false: none to send) and
  // out of one.
  virtual bool WriteSharedVariables(QNMessage* msg) = 0;
  virtual void ReadSharedVariables(QNMessage* msg, bool hosting) = 0;
  // Whether every car the multi-screen link expects is present (kind 16).
  virtual bool AllCarsPresent() const { return true; }
  // The server went away: the game is broken off.
  virtual void BreakGame() {}
  // A text of the engine's language file (key "multiplayer.connecting"
  // and the like), or null when it has none.
  virtual const char* GetLanguageText(const char* key) const {
    (void)key;
    return nullptr;
  }
  // The loading screen shows the text (empty: cleared).
  virtual void ShowLoadingText(const char* text) { (void)text; }
  // An error the user must see (a connection that failed), shown as the
  // program shows its errors; the program goes on.
  virtual void ShowError(const char* text) { (void)text; }
  // A car that joined, told to this machine's multi-screen slaves when it
  // is a link's master (no link, or a slave: nothing).
  virtual void AnnounceToScreens(const VNetNewCar& car) { (void)car; }
  // A car that leaves, told to the multi-screen slaves (as AnnounceToScreens).
  virtual void AnnounceRemovalToScreens(VSceneCar* car) { (void)car; }
  // The scene was reset and its cars deleted.
  virtual void SceneWasReset() {}
  // race.pace_car.enable: this machine's second car is the pace car.
  virtual bool IsPaceCarEnabled() const { return false; }
  // multiplayer.internet.public: a new car is announced to the list server
  // (host name), off the race step. False when it cannot be sent.
  virtual bool NotifyListServer(const char* host, int cars) {
    (void)host;
    (void)cars;
    return false;
  }

  // --- An announced car's further steps ---------------------------------------
  // dbg_car.start_ai: cars driven here start with the computer driver.
  virtual bool IsStartAIEnabled() const { return false; }
  // This machine is a multi-screen slave.
  virtual bool IsMultiviewSlave() const { return false; }
  // The computer driver takes over the car.
  virtual void StartAI(VSceneCar* car) { (void)car; }
  // ghost.enable, and whether the scene has its ghost car already.
  virtual bool IsGhostEnabled() const { return false; }
  virtual bool HasGhostCar() const { return false; }
  // Makes and loads the scene's ghost car (car.folder ends in "_ghost"),
  // its lap from the track's ghosts with ghost.load; false when it could
  // not be made (the codec reports it).
  virtual bool CreateGhostCar(const VNetNewCar& car) {
    (void)car;
    return false;
  }
  // A command-file event ("oncar"); a missing file is no error.
  virtual void RunCommandFile(const char* name) { (void)name; }
  // state.auto_load: the saved state is loaded for the joining car; true
  // when it was read.
  virtual bool LoadStateOnJoin() { return false; }

  // --- Race and grid --------------------------------------------------------
  // Hosting machine: why no new car joins the race now (the words the
  // machine that asked is sent), or null: new cars are taken. A car that
  // already holds its grid slot is announced again whatever this says.
  virtual const char* NewCarRefusal() const { return nullptr; }
  // The server refused this machine's car (its reason, as received).
  virtual void CarRefused(const char* reason) { (void)reason; }
  virtual int GetRaceState() const = 0;
  virtual void SetRaceState(int state) = 0;
  // The track's grid positions.
  virtual int GetTrackGridCount() const = 0;
  virtual int FindGridPositionByObjectID(int objectId) const = 0;
  // The preferred slot when empty, else the first empty one; -1: none.
  virtual int FindEmptyGridPosition(int preferred) const = 0;
  // Keeps a slot for a car that is announced but not made yet.
  virtual void ReserveGridPosition(int slot, int objectId) = 0;
  virtual VSceneCar* GetCarAtGridPosition(int slot) const = 0;
  virtual int FindGridPositionOfCar(const VSceneCar* car) const = 0;
  // Grid slots held by cars of a client.
  virtual int CountGridPositionsOfClient(int clientId) const = 0;
  // The next grid (object ids in starting order); store: keep the ids
  // (other machines than the host), always marks it as arrived.
  virtual void SetNextGrid(const int* objectIds, int count, bool store) = 0;
  virtual void DumpGrid(const char* title) { (void)title; }

  // --- Cars ------------------------------------------------------------------
  virtual int GetCarCount() const = 0;
  virtual VSceneCar* GetCar(int index) const = 0;
  virtual VSceneCar* FindCarByObjectID(int objectId) const = 0;
  // Whether a folder name is a car of the installation (a plain name of
  // data/cars).
  virtual bool IsInstalledCar(const char* folder) const = 0;
  // Makes, loads and places the announced car, records it on its grid slot
  // and adds it to the scene; null when it could not be made (reported).
  virtual VSceneCar* CreateCar(const VNetNewCar& car, CarRole role) = 0;
  virtual void RemoveCar(VSceneCar* car) = 0;
  virtual const char* GetDriverName(const VSceneCar* car) const = 0;
  virtual const char* GetCustomerId(const VSceneCar* car) const {
    (void)car;
    return "";
  }
  // Wheels the car's kind-4 state carries.
  virtual int GetWheelCount(const VSceneCar* car) const = 0;
  virtual void GetCarState(const VSceneCar* car, VNetCarState* out) const = 0;
  // A received state (time: ms of the server's network time; netNow: the
  // session's network time): the wheels, engine, controls and flags go onto
  // the car, the body part to its lag correction.
  virtual void ApplyCarState(VSceneCar* car, const VNetCarState& state, int32_t time, VLagCorrection* lag,
                             int32_t netNow, bool linear) = 0;
  // One simulation step of a network car: its lag correction places it.
  virtual void StepNetworkCar(VSceneCar* car, VLagCorrection* lag, int simNow, int32_t netNow,
                              bool linear) = 0;
  // Kind 8 and kind 14.
  virtual void PlaceCar(VSceneCar* car, const DVector3& position, const DVector3& velocity,
                        const DVector3& rotVelocity, const DQuaternion& rotation) = 0;
  virtual void SetCarVelocity(VSceneCar* car, const DVector3& velocity) = 0;
};
