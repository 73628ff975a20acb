// FakeNetScene: a small engine side of the multiplayer codec for tests and
// the fuzz target: a track of `gridCount` grid positions, scene cars made
// by hand (VSceneCar), a 50-slot grid, a console and command log, and the
// shared variables as a counter. Cars of the folder "broken" fail to load;
// "sample" and "devtest" are installed.
#pragma once

#include <engine/net/vlagcorrection.h>
#include <engine/net/vlagscenecarbody.h>
#include <engine/net/vnetscene.h>
#include <engine/session/vscenecar.h>
#include <wirra/qnmessage.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Stands in for the scene with plain public fields: a test sets the inputs, lets the codec call
// the virtual methods, then reads the counters, logs and last-seen values. Cars enter through
// AddCar, either straight from a test or by way of CreateCar, and leave through RemoveCar. The car
// list owns them, while the grid slots and the driver list only point at them. Several methods do
// nothing but record the call, so a test can check that it happened and in what order.
class FakeNetScene : public VNetScene {
 public:
  static constexpr int SLOTS = 50;
  struct Slot {
    // A slot is free only when car is null and reserved is false. A reservation holds the object
    // id before the car itself exists.
    VSceneCar* car = nullptr;
    int objectId = 0;
    bool reserved = false;
  };

  bool hasTrack = true;
  bool audience = false;
  int gridCount = 10;
  int simTime = 0;
  int realTime = 0;
  int raceState = 0;
  int wheels = 4;
  std::vector<std::string> prints;
  std::vector<std::string> commands;
  std::vector<int> nextGrid;
  bool nextGridArrived = false;
  // These count calls, not data: a write is counted even when there was nothing to send.
  int sharedWrites = 0, sharedReads = 0;
  bool sharedToSend = false;
  bool lastReadHosting = false;
  int brokenOff = 0;
  int statesApplied = 0;
  VNetCarState lastState;
  int32_t lastStateTime = 0;
  // Owns the cars. Each is allocated on its own, so raw pointers to it stay valid while the vector
  // grows, until RemoveCar erases it.
  std::vector<std::unique_ptr<VSceneCar>> cars;
  Slot slots[SLOTS];

  // --- Test helpers ---------------------------------------------------------------
  VSceneCar* AddCar(int slot, int clientId, int objectId, const char* folder = "sample",
                    bool network = false) {
    auto car = std::make_unique<VSceneCar>();
    car->clientId = clientId;
    car->objectId = objectId;
    car->folderName = folder;
    if (network) car->flags |= VSceneCar::FLAG_NETWORK;
    // Taken before the push, so it equals the index the car is about to get: 0 for the first car.
    car->sceneIndex = int(cars.size());
    VSceneCar* raw = car.get();
    cars.push_back(std::move(car));
    // A slot outside 0 to 49 still adds the car to the scene, just without a grid position. A
    // valid slot is overwritten whatever it held, and filling it ends its reservation.
    if (slot >= 0 && slot < SLOTS) {
      slots[slot].car = raw;
      slots[slot].objectId = objectId;
      slots[slot].reserved = false;
    }
    return raw;
  }
  bool Printed(const std::string& text) const {
    // Matches any part of a printed line, so a test need not spell out the whole message.
    for (const std::string& p : prints)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }

  // --- VNetScene --------------------------------------------------------------------
  bool HasTrack() const override { return hasTrack; }
  void Print(const char* text) override { prints.push_back(text); }
  bool IsAudience() const override { return audience; }
  int GetSimTime() const override { return simTime; }
  int GetRealTime() const override { return realTime; }
  void ExecNetworkCommand(const char* line) override { commands.push_back(line); }
  bool WriteSharedVariables(QNMessage* msg) override {
    sharedWrites++;
    // Returning false here leaves msg untouched. Otherwise the single integer 1234 stands for the
    // whole set of variables.
    if (!sharedToSend) return false;
    return msg->AddInt(1234);
  }
  void ReadSharedVariables(QNMessage* msg, bool hosting) override {
    (void)msg;
    // Only notes the call and the role; nothing is taken out of msg.
    sharedReads++;
    lastReadHosting = hosting;
  }
  void BreakGame() override { brokenOff++; }
  // The host's refusal of new cars (null: it takes them); the refusals
  // this machine heard.
  const char* newCarRefusal = nullptr;
  std::vector<std::string> refusals;
  const char* NewCarRefusal() const override { return newCarRefusal; }
  void CarRefused(const char* reason) override { refusals.push_back(reason); }
  int GetRaceState() const override { return raceState; }
  void SetRaceState(int s) override { raceState = s; }
  // Reported to the codec only. The slot searches below cover all 50 slots, whatever gridCount
  // says.
  int GetTrackGridCount() const override { return gridCount; }
  int FindGridPositionByObjectID(int objectId) const override {
    // The check for a car or a reservation matters because an unused slot has object id 0, and a
    // search for 0 would otherwise find it.
    for (int i = 0; i < SLOTS; i++)
      if ((slots[i].car || slots[i].reserved) && slots[i].objectId == objectId) return i;
    return -1;
  }
  // Gives the preferred slot if it is in range and free, else the lowest free one, else -1. With
  // slots 0 and 1 taken, a preference of 1 yields 2.
  int FindEmptyGridPosition(int preferred) const override {
    auto empty = [this](int i) { return !slots[i].car && !slots[i].reserved; };
    if (preferred >= 0 && preferred < SLOTS && empty(preferred)) return preferred;
    for (int i = 0; i < SLOTS; i++)
      if (empty(i)) return i;
    return -1;
  }
  void ReserveGridPosition(int slot, int objectId) override {
    if (slot < 0 || slot >= SLOTS) return;
    slots[slot].reserved = true;
    slots[slot].objectId = objectId;
  }
  VSceneCar* GetCarAtGridPosition(int slot) const override {
    return slot >= 0 && slot < SLOTS ? slots[slot].car : nullptr;
  }
  int FindGridPositionOfCar(const VSceneCar* car) const override {
    // The null test keeps a null car from matching the first empty slot, whose car pointer is null
    // too.
    for (int i = 0; i < SLOTS; i++)
      if (car && slots[i].car == car) return i;
    return -1;
  }
  int CountGridPositionsOfClient(int clientId) const override {
    int n = 0;
    // Counts seated cars only; a reservation carries no client id, so it adds nothing.
    for (const Slot& s : slots)
      if (s.car && s.car->clientId == clientId) n++;
    return n;
  }
  void SetNextGrid(const int* ids, int count, bool store) override {
    // With store false the arrival is still flagged, but nextGrid keeps its earlier contents.
    if (store) nextGrid.assign(ids, ids + count);
    nextGridArrived = true;
  }
  int GetCarCount() const override { return int(cars.size()); }
  VSceneCar* GetCar(int i) const override {
    return i >= 0 && i < int(cars.size()) ? cars[size_t(i)].get() : nullptr;
  }
  VSceneCar* FindCarByObjectID(int objectId) const override {
    for (const auto& c : cars)
      if (c->objectId == objectId) return c.get();
    return nullptr;
  }
  bool IsInstalledCar(const char* folder) const override {
    // "broken" counts as installed so that it passes this check and fails later, in CreateCar,
    // which lets a test reach the load failure.
    return std::strcmp(folder, "sample") == 0 || std::strcmp(folder, "devtest") == 0 ||
           std::strcmp(folder, "broken") == 0;
  }
  bool IsPaceCarEnabled() const override { return paceCar; }
  bool NotifyListServer(const char* host, int carCount) override {
    (void)carCount;
    listNotices++;
    lastListHost = host ? host : "";
    return false;
  }
  const char* GetLanguageText(const char* key) const override {
    // The returned pointer belongs to the string in languageTexts, so changing that list can
    // invalidate it. An unknown key gives null.
    for (const auto& t : languageTexts)
      if (t.first == key) return t.second.c_str();
    return nullptr;
  }
  void ShowLoadingText(const char* text) override { loadingTexts.push_back(text ? text : ""); }
  std::vector<std::pair<std::string, std::string>> languageTexts;
  std::vector<std::string> loadingTexts;
  bool paceCar = false;
  int listNotices = 0;
  std::string lastListHost;
  CarRole lastRole = CAR_NETWORK;
  std::vector<std::string> announcedToScreens;  // "folder/object id"
  void AnnounceToScreens(const VNetNewCar& info) override {
    announcedToScreens.push_back(std::string(info.folder) + "/" + std::to_string(info.objectId));
    // A ghost adds a suffix here only, as in "screens sample/510 ghost"; announcedToScreens keeps
    // the bare "sample/510".
    steps.push_back("screens " + announcedToScreens.back() + (info.ghost ? " ghost" : ""));
  }
  // The steps after a car is made, in the order they came ("ai 510",
  // "ghost sample_ghost", "screens sample/510", "file oncar", "state",
  // "error <text>", "screens-remove 510", "reset").
  std::vector<std::string> steps;
  bool startAI = false, multiviewSlave = false, ghostEnabled = false, ghostLoads = true;
  std::unique_ptr<VSceneCar> ghostCar;
  bool IsStartAIEnabled() const override { return startAI; }
  bool IsMultiviewSlave() const override { return multiviewSlave; }
  void StartAI(VSceneCar* car) override {
    car->flags |= VSceneCar::FLAG_AI;
    steps.push_back("ai " + std::to_string(car->objectId));
  }
  bool IsGhostEnabled() const override { return ghostEnabled; }
  bool HasGhostCar() const override { return ghostCar != nullptr; }
  bool CreateGhostCar(const VNetNewCar& info) override {
    // Logged before the ghostLoads test, so a failed attempt shows up in steps as well.
    steps.push_back(std::string("ghost ") + info.folder);
    if (!ghostLoads) return false;
    // The ghost is held apart from cars, so GetCarCount, GetCar and FindCarByObjectID don't see
    // it.
    ghostCar = std::make_unique<VSceneCar>();
    ghostCar->folderName = info.folder;
    ghostCar->clientId = info.owner;
    return true;
  }
  void RunCommandFile(const char* name) override { steps.push_back(std::string("file ") + name); }
  bool LoadStateOnJoin() override {
    steps.push_back("state");
    return false;
  }
  void ShowError(const char* text) override { steps.push_back(std::string("error ") + text); }
  void AnnounceRemovalToScreens(VSceneCar* car) override {
    steps.push_back("screens-remove " + std::to_string(car->objectId));
  }
  void SceneWasReset() override { steps.push_back("reset"); }
  VSceneCar* CreateCar(const VNetNewCar& info, CarRole role) override {
    // Set before the load can fail, so the role is known even for a "broken" car.
    lastRole = role;
    if (std::strcmp(info.folder, "broken") == 0) {
      Print("Can't load car 'broken'; see QLOG");
      return nullptr;
    }
    // Only CAR_NETWORK sets the network flag. The car is seated at the grid position from info,
    // and any reservation there ends.
    VSceneCar* car = AddCar(info.gridPosition, info.owner, info.objectId, info.folder, role == CAR_NETWORK);
    if (role == CAR_LOCAL_AI) car->flags |= VSceneCar::FLAG_AI;
    drivers.push_back(info.driver);
    driverOf.push_back(car);
    return car;
  }
  void RemoveCar(VSceneCar* car) override {
    // Slots are cleared before the erase below destroys the car, so none is left pointing at freed
    // memory. Assigning a fresh Slot also drops the object id and makes the position free again.
    for (Slot& s : slots)
      if (s.car == car) s = Slot();
    for (size_t i = 0; i < cars.size(); i++)
      if (cars[i].get() == car) {
        cars.erase(cars.begin() + long(i));
        break;
      }
  }
  const char* GetDriverName(const VSceneCar* car) const override {
    for (size_t i = 0; i < driverOf.size(); i++)
      if (driverOf[i] == car) return drivers[i].c_str();
    // Cars that a test adds directly with AddCar have no driver entry and get this name.
    return "ADriver";
  }
  int GetWheelCount(const VSceneCar* car) const override {
    (void)car;
    return wheels;
  }
  void GetCarState(const VSceneCar* car, VNetCarState* out) const override {
    out->position = car->position;
    out->velocity = car->velocity;
    out->wheels = wheels;
    // Each wheel gets its own steering value, 0 for wheel 0 and about 0.3 for wheel 3, so a test
    // can tell wheels apart after a round trip. The loop also stops at MAX_WHEELS, which keeps a
    // large wheels setting from writing past the array.
    for (int i = 0; i < wheels && i < VNetCarState::MAX_WHEELS; i++) out->wheel[i].steering = 0.1f * float(i);
    out->engineRotV = 300;
    out->throttle = 0.5f;
    out->flags = 3;
    out->raceFlags = int32_t(car->raceFlags);
  }
  void ApplyCarState(VSceneCar* car, const VNetCarState& state, int32_t time, VLagCorrection* lag,
                     int32_t netNow, bool linear) override {
    // The state is recorded first, so it can be checked even when lag is null, in which case the
    // car is not touched.
    statesApplied++;
    lastState = state;
    lastStateTime = time;
    VLagSceneCarBody body(car);
    // Passes both clocks on: simTime is this scene's own field, netNow comes from the caller. A
    // test must therefore set simTime itself to make time move.
    if (lag)
      lag->AddState(body, time, state.position, state.velocity, state.rotation, simTime, netNow, linear);
  }
  void StepNetworkCar(VSceneCar* car, VLagCorrection* lag, int simNow, int32_t netNow, bool linear) override {
    VLagSceneCarBody body(car);
    if (lag) lag->Update(body, simNow, netNow, linear);
  }
  void PlaceCar(VSceneCar* car, const DVector3& position, const DVector3& velocity,
                const DVector3& rotVelocity, const DQuaternion& rotation) override {
    (void)rotVelocity;
    (void)rotation;
    // Only position and velocity are kept; the rotation arguments are ignored.
    car->position = position;
    car->velocity = velocity;
  }
  void SetCarVelocity(VSceneCar* car, const DVector3& velocity) override { car->velocity = velocity; }

 private:
  // Filled together by CreateCar, so the same index in both lists belongs to the same car.
  std::vector<std::string> drivers;
  std::vector<const VSceneCar*> driverOf;
};
