/*
 * Carries the network session's requests into the running game and reads the game's state back for
 * it. The manager, scene, race and grid are looked up anew where a call needs them, so the session
 * may call while some of them do not exist. CreateCar ties a new car to the scene, its grid
 * position, the driver names and a driver profile; RemoveCar and SceneWasReset undo those ties.
 * The movement of local cars goes out through GetCarState. What arrives for a network car enters a
 * VLagCorrection in ApplyCarState, and StepNetworkCar then moves the car by it.
 */
#include <engine/net/vnetenginescene.h>

#include <engine/net/vlagcorrection.h>
#include <engine/net/vlagscenecarbody.h>
#include <engine/net/vmultiviewlink.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vdriver.h>
#include <engine/session/vghostset.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>
#include <wirra/qnmessage.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

VGrid* Grid() {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race ? race->GetGrid() : nullptr;
}

VScriptManager* Scripts() {
  // The cast is not checked at run time, so the slot must hold a VScriptManager or null.
  return vmgr ? static_cast<VScriptManager*>(vmgr->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object) : nullptr;
}

// The car model's body as the lag correction moves it.
class LagCarBody : public VLagBody {
 public:
  // Both pointers are used without a check, so the car must have passed AsVehicle. The adapter
  // owns neither and is built on the stack for a single call.
  explicit LagCarBody(VCar* car_) : car(car_), body(car_->GetBody()) {}
  DVector3 GetPosition() const override { return body->GetPosition(); }
  void SetPosition(const DVector3& p) override { body->SetPosition(p); }
  DQuaternion GetRotation() const override { return body->GetRotation(); }
  void SetRotation(const DQuaternion& q) override {
    body->SetRotation(q);
    // The body keeps a matrix beside its quaternion; without this update the two would describe
    // different orientations.
    body->UpdateRotationMatrix();
  }
  void SetVelocity(const DVector3& v) override { car->SetVelocity(v); }
  // Turns a road speed into wheel rotation, speed / radius, with the direction taken from wheel 0,
  // where ApplyCarState has left the sender's sign. The sign is read before the loop, since the
  // loop overwrites wheel 0. Speed 20 with radius 0.25 gives 80, or -80 if wheel 0 was turning
  // backwards.
  void SpinWheels(float speed) override {
    VWheel* first = car->GetWheelPart(0);
    if (first && first->GetRotationalVelocity() < 0) speed = -speed;
    for (int i = 0; i < car->GetWheelCount(); i++) {
      VWheel* w = car->GetWheelPart(i);
      if (w && w->radius > 0) w->SetRotationalVelocity(speed / w->radius);
    }
  }
  // Forces and spin left from before are cleared, so that what AddWorldForce and AddWorldTorque
  // add next starts from zero.
  void PreStep() override {
    car->PreStep();
    body->ResetForces();
    body->SetOmega(DVector3());
  }
  // Goes through the car, where SetRotation turns its body alone.
  void WarpRotation(const DQuaternion& q) override { car->SetRotation(q); }
  float GetMass() const override { return body->GetMass(); }
  DVector3 GetInertia() const override { return body->GetInertia(); }
  void AddWorldForce(const DVector3& f) override { body->AddWorldForce(f); }
  void AddWorldTorque(const DVector3& t) override {
    DVector3 local;
    // The torque comes in world axes but the body takes it in its own, so it is turned first.
    body->WorldToBodyDir(t, &local);
    body->AddBodyTorque(local);
  }

 private:
  VCar* car;
  VBody* body;
};

// Gives null for a null car, a scene car of another kind, and a VCar that is not loaded or has no
// body. Callers then fall back on the plain fields of VSceneCar.
VCar* AsVehicle(VSceneCar* car) {
  VCar* v = dynamic_cast<VCar*>(car);
  return v && v->IsLoaded() && v->GetBody() ? v : nullptr;
}

const VCar* AsVehicle(const VSceneCar* car) {
  // The const is cast away just to share the checks above; the result is const again.
  return AsVehicle(const_cast<VSceneCar*>(car));
}

}  // namespace

bool VNetEngineScene::HasTrack() const {
  return vmgr && vmgr->GetCurrentTrack();
}

void VNetEngineScene::Print(const char* text) {
  if (vmgr && vmgr->HasConsole())
    vmgr->ConsolePrint(text);
  else
    qdbg("%s", text);
}

bool VNetEngineScene::IsAudience() const {
  return vmgr && (vmgr->GetFlags() & VManager::MULTIPLAYER_AUDIENCE);
}

int VNetEngineScene::GetSimTime() const {
  return vmgr ? vmgr->GetSimTimeMs() : 0;
}

int VNetEngineScene::GetRealTime() const {
  return vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetRealTime() : 0;
}

void VNetEngineScene::ExecNetworkCommand(const char* line) {
  // A filter that returns true has dealt with the line, which then goes no further.
  if (commandFilter && line && commandFilter(line)) return;
  ExecCommand(line, VCMD_NETWORK);
}

bool VNetEngineScene::WriteSharedVariables(QNMessage* msg) {
  VScriptManager* s = Scripts();
  return s && s->WriteSharedVariables(msg, true);
}

void VNetEngineScene::ReadSharedVariables(QNMessage* msg, bool hosting) {
  if (VScriptManager* s = Scripts()) s->ReadSharedVariables(msg, hosting);
}

void VNetEngineScene::BreakGame() {
  if (vmgr) vmgr->BreakGame();
}

int VNetEngineScene::GetRaceState() const {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race ? race->GetState() : 0;
}

void VNetEngineScene::SetRaceState(int state) {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  // A number the race refuses is logged and otherwise dropped; without a race nothing happens at
  // all.
  if (race && !race->SetState(state)) qwarn("VNetEngineScene: the server's race state %d is no state", state);
}

const char* VNetEngineScene::GetLanguageText(const char* key) const {
  // Its address, not its content, marks a missing key: a translation that is itself empty is still
  // returned as text, while an unknown key gives null and lets the caller use its fallback.
  static const char kMissing[] = "";
  QLanguage* lang = vmgr ? vmgr->GetLocale() : nullptr;
  const char* text = lang ? lang->GetString(key, kMissing) : kMissing;
  return text == kMissing ? nullptr : text;
}

void VNetEngineScene::ShowLoadingText(const char* text) {
  VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr;
  if (!paint) return;
  if (!text || !*text) {
    paint->ClearText();
    return;
  }
  paint->SetText(text);
  // Only with a window to paint into.
  if (app && app->GetShell()) {
    // The session may be polling for the server with no frame being drawn, so the text is painted
    // and shown right here.
    paint->ShowLoadingScreen();
    SwapAppBuffers();
  }
}

bool VNetEngineScene::IsPaceCarEnabled() const {
  return vmgr && vmgr->GetInfo() && vmgr->GetInfo()->GetInt("race.pace_car.enable", 0) != 0;
}

bool VNetEngineScene::NotifyListServer(const char* host, int cars) {
  return listServer && listServer(host, cars);
}

// Picks the starting place; the first case that fits wins: random spline line for computer
// drivers, qualifying, racing class 1, and last the grid position the server gave. False means
// that the car was not placed.
bool VNetEngineScene::PlaceNewCar(VCar* car, const VNetNewCar& info, CarRole role) {
  const QInfo* ini = vmgr ? vmgr->GetInfo() : nullptr;
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  const bool computer = role == CAR_LOCAL_AI || role == CAR_LOCAL_PACE;
  // At least two spline lines are needed, since the direction of the car comes from a neighbouring
  // line.
  if (computer && track && ini && ini->GetInt("race.ai.random_scenario", 0) &&
      track->spline.GetLineCount() > 1) {
    const int line = std::rand() % track->spline.GetLineCount();
    char text[64];
    std::snprintf(text, sizeof(text), "Random warp to spline line %d\n", line);
    Print(text);
    VCarPlacement p;
    SplineLinePlacement(track->spline, line, &p.from, &p.to);
    car->Warp(p);
    return true;
  }
  const VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  if (race && race->GetSessionType() == VRace::SESSION_QUALIFY) {
    // With this setting at 1, also its default, every qualifying car starts at position 0,
    // whatever its grid position.
    if (!ini || ini->GetInt("race.qualify_start", 1) == 1) return car->WarpToPosition(0, 0);
    const int pits = track ? int(track->pit.size()) : 0;
    // Cars beyond the last pit share it: with 10 pits, grid position 12 becomes pit 9. A track
    // without pits gives false.
    return pits > 0 && car->WarpToPosition(1, info.gridPosition < pits ? info.gridPosition : pits - 1);
  }
  if (race && race->GetRacingClass() == 1) return car->WarpToPosition(0, 0);
  // Unlike the pits, a position past the end goes to the front: on a grid of 8, position 8 becomes
  // 0.
  return car->WarpToPosition(0, info.gridPosition < GetTrackGridCount() ? info.gridPosition : 0);
}

// Derives a position and a point behind it from the middles of two neighbouring spline lines. A
// line number out of range is moved to the nearest end, and a spline without lines gives two zero
// vectors.
void SplineLinePlacement(const VSplineRep& spline, int line, DVector3* from, DVector3* to) {
  const int n = spline.GetLineCount();
  const VSplineLine* lines = spline.GetLines();
  auto middle = [lines](int i) {
    const VSplineLine& l = lines[i];
    return DVector3((l.left[0] + l.right[0]) * 0.5f, (l.left[1] + l.right[1]) * 0.5f,
                    (l.left[2] + l.right[2]) * 0.5f);
  };
  if (n <= 0 || !lines) {
    *from = *to = DVector3();
    return;
  }
  if (line < 0) line = 0;
  if (line >= n) line = n - 1;
  // The car faces along the road: towards "from", from "to" behind it.
  *from = middle(line);
  if (line > 0)
    *to = middle(line - 1);
  else if (n > 1)
    *to = *from * 2.0f - middle(1);
  else
    *to = *from - DVector3(0, 0, 1);
}

int VNetEngineScene::GetTrackGridCount() const {
  VTrack* t = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return t ? int(t->grid.size()) : 0;
}

int VNetEngineScene::FindGridPositionByObjectID(int objectId) const {
  VGrid* g = Grid();
  return g ? g->FindGridPositionByObjectID(objectId) : -1;
}

int VNetEngineScene::FindEmptyGridPosition(int preferred) const {
  VGrid* g = Grid();
  return g ? g->FindEmptyGridPosition(preferred) : -1;
}

void VNetEngineScene::ReserveGridPosition(int slot, int objectId) {
  // The -2 stands where a scene index would be, as the car does not exist yet. CreateCar later
  // writes the real index with the object id.
  if (VGrid* g = Grid()) g->SetGridPosition(slot, -2, objectId);
}

VSceneCar* VNetEngineScene::GetCarAtGridPosition(int slot) const {
  VGrid* g = Grid();
  return g ? g->GetCarAtGridPosition(slot) : nullptr;
}

int VNetEngineScene::FindGridPositionOfCar(const VSceneCar* car) const {
  VGrid* g = Grid();
  return g ? g->FindGridPositionOfCar(car) : -1;
}

int VNetEngineScene::CountGridPositionsOfClient(int clientId) const {
  VGrid* g = Grid();
  return g ? g->NoofPositionsUsedForClient(clientId, false) : 0;
}

// With store false the order of cars is left alone, and the race is only told that the next grid
// has arrived.
void VNetEngineScene::SetNextGrid(const int* objectIds, int count, bool store) {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  if (!race) return;
  if (store) race->GetGrid()->SetNextGrid(objectIds, count);
  race->SetNextGridArrived();
}

void VNetEngineScene::DumpGrid(const char* title) {
  if (VGrid* g = Grid()) g->DumpGrid(title);
}

int VNetEngineScene::GetCarCount() const {
  VScene* s = Scene();
  return s ? s->GetCarCount() : 0;
}

VSceneCar* VNetEngineScene::GetCar(int index) const {
  VScene* s = Scene();
  return s ? s->GetCar(index) : nullptr;
}

VSceneCar* VNetEngineScene::FindCarByObjectID(int objectId) const {
  VScene* s = Scene();
  return s ? s->FindCarByObjectID(objectId) : nullptr;
}

bool VNetEngineScene::IsInstalledCar(const char* folder) const {
  // The name becomes part of a file path, so it has to pass IsPlainName before the disk is
  // touched.
  if (!folder || !VCar::IsPlainName(folder)) return false;
  const std::string file = std::string("data/cars/") + folder + "/car.ini";
  return QFileExists(file.c_str());
}

// Makes a car, marks it with its owner and role, and enters it everywhere the game looks for cars.
// The scene comes first: if loading or AddCar fails, null is returned and no grid position, driver
// name or profile refers to the car.
VSceneCar* VNetEngineScene::CreateCar(const VNetNewCar& info, CarRole role) {
  VScene* scene = Scene();
  if (!scene) return nullptr;
  VSceneCar* car = nullptr;
  // A carMaker replaces the loading below, and its cars are not placed on the track here either.
  if (carMaker) {
    car = carMaker(info, role);
  } else {
    auto* v = new VCar(info.folder, 0);
    if (info.setup && *info.setup) v->SetSetupName(info.setup);
    if (!v->Load()) {
      delete v;
    } else {
      car = v;
    }
  }
  if (!car) {
    char line[400];
    std::snprintf(line, sizeof(line), "Can't load car '%s'; see QLOG\n", info.folder);
    Print(line);
    qwarn("Can't load car '%s'", info.folder);
    return nullptr;
  }
  // Ids and role flags are set before AddCar, so the scene never holds a car without them.
  car->clientId = info.owner;
  car->objectId = info.objectId;
  if (role == CAR_NETWORK) car->flags |= VSceneCar::FLAG_NETWORK;
  if (role == CAR_LOCAL_AI || role == CAR_LOCAL_PACE) car->flags |= VSceneCar::FLAG_AI;
  if (role == CAR_LOCAL_PACE) car->flags |= VSceneCar::FLAG_PACE_CAR;
  if (VCar* v = dynamic_cast<VCar*>(car)) {
    v->SetNetworkCar(role == CAR_NETWORK);
    if (!carMaker) PlaceNewCar(v, info, role);
  }
  // Ownership passes to the scene only when AddCar succeeds; until then the car has to be deleted
  // here.
  if (!scene->AddCar(car)) {
    delete car;
    return nullptr;
  }
  // Has to follow AddCar, since the slot stores the car's index in the scene.
  if (VGrid* g = Grid()) g->SetGridPosition(info.gridPosition, car->sceneIndex, info.objectId);
  // The live recording learns of the car that joined.
  if (VReplay* replay = vmgr ? vmgr->GetReplay(0) : nullptr) replay->RecordNewCar(car);
  // The map is keyed by the car's address, which a later car may get again, so an entry must go
  // when its car does.
  drivers[car] = info.driver ? info.driver : "";
  // The grid position's driver profile takes the driver and is linked with
  // the car (the scene's pause saves it).
  if (VDriver* d = vmgr ? vmgr->GetDriver(info.gridPosition) : nullptr) {
    // A car is linked with one profile at a time, so an earlier link is cut before the new one is
    // made.
    if (VDriver* before = VDriver::FindProfileOfCar(car)) before->SetCar(nullptr);
    const VCar* v = dynamic_cast<const VCar*>(car);
    d->SetCarID(v && v->GetId() && *v->GetId() ? v->GetId() : info.folder);
    d->Load();
    // Set after Load, so that the name which came with the car wins over a stored one.
    d->SetName(info.driver);
    d->SetSecondText(v ? v->GetName() : info.folder);
    d->SetCar(car);
  }
  // The event statistics log names every car that joins.
  if (VLogStats* log = vmgr ? vmgr->GetLogStats() : nullptr) {
    const VCar* v = dynamic_cast<const VCar*>(car);
    log->Join(drivers[car].c_str(), "Team X", v ? v->GetName() : info.folder, "The Netherlands");
  }
  return car;
}

VNetEngineScene::~VNetEngineScene() {
  VScene* scene = Scene();
  // The scene merely borrows the ghost, so it must let go before the member frees it. A ghost from
  // elsewhere is left in place.
  if (ghost && scene && scene->GetGhostCar() == ghost.get()) scene->SetGhostCar(nullptr);
}

bool VNetEngineScene::IsStartAIEnabled() const {
  return vmgr && vmgr->GetInfo() && vmgr->GetInfo()->GetInt("dbg_car.start_ai", 0) != 0;
}

bool VNetEngineScene::IsMultiviewSlave() const {
  return vmgr && vmgr->IsMultiviewSlave();
}

void VNetEngineScene::StartAI(VSceneCar* car) {
  // A car that is no VCar has no driver to switch on, so it only gets the flag.
  if (VCar* v = dynamic_cast<VCar*>(car))
    v->EnableAI();
  else if (car)
    car->flags |= VSceneCar::FLAG_AI;
}

bool VNetEngineScene::IsGhostEnabled() const {
  return vmgr && (vmgr->GetFlags() & VManager::GHOST_ENABLE);
}

bool VNetEngineScene::HasGhostCar() const {
  VScene* scene = Scene();
  return scene && scene->GetGhostCar();
}

// Makes the one ghost car the scene can have and refuses if there is one already. The ghost is not
// added to the scene's cars: this object owns it and the scene gets a plain pointer.
bool VNetEngineScene::CreateGhostCar(const VNetNewCar& info) {
  VScene* scene = Scene();
  if (!scene || scene->GetGhostCar()) return false;
  std::unique_ptr<VSceneCar> car;
  if (carMaker) {
    car.reset(carMaker(info, CAR_LOCAL_PLAYER));
  } else {
    auto v = std::make_unique<VCar>(info.folder, VCar::CAR_GHOST);
    if (v->Load()) car = std::move(v);
  }
  if (!car) {
    qwarn("Can't load ghost car '%s'", info.folder);
    return false;
  }
  car->clientId = info.owner;
  car->flags |= VSceneCar::FLAG_HIDDEN;
  // The ghost stands for the car in its lap timing.
  if (const VSceneCar* local = scene->GetLocalCar()) car->sceneIndex = local->sceneIndex;
  // The member takes the car before the scene learns its address, so the pointer handed over has
  // an owner.
  ghost = std::move(car);
  scene->SetGhostCar(ghost.get());
  const QInfo* ini = vmgr->GetInfo();
  if (VGhostSet* set = VGhostSet::GetCurrent()) {
    VGhost* playback = set->GetPlayback();
    if (ini) {
      playback->SetVisible(ini->GetInt("ghost.show", 1) != 0);
      playback->SetTimeOffset(ini->GetInt("ghost.time_offset", 0));
    }
    qstring name;
    if (ini) ini->GetString("ghost.load", name, "");
    VTrack* track = vmgr->GetCurrentTrack();
    // A recording is loaded only when there is a track, whose directory it is looked up with, and
    // the setting names one.
    if (track && name.cstr() && *name.cstr()) set->LoadPlayback(track->GetDir().cstr(), name.cstr());
  }
  return true;
}

void VNetEngineScene::RunCommandFile(const char* name) {
  VScriptFile(name, true);
}

bool VNetEngineScene::LoadStateOnJoin() {
  return VSessionControl::LoadStateOnJoin();
}

void VNetEngineScene::ShowError(const char* text) {
  if (!text || !*text) return;
  qwarn("%s", text);
  if (VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr) paint->SetText(text);
  // A program with a window shows it in a box; a headless host has the
  // console and its log.
  if (app && app->GetShell()) VSessionControl::MessageBox("Error", text, false);
}

// The driver profiles are unlinked first, because the map is what tells which cars there were. Its
// keys are addresses of deleted cars by now and must not be followed.
void VNetEngineScene::SceneWasReset() {
  // The scene deleted its cars: nothing may name them any more.
  for (auto& d : drivers)
    if (VDriver* p = VDriver::FindProfileOfCar(d.first)) p->SetCar(nullptr);
  drivers.clear();
}

void VNetEngineScene::AnnounceRemovalToScreens(VSceneCar* car) {
  AnnounceCarRemovalToScreens(car);
}

// Also called by the grid's removal hook, so both ways of removing a car tell the screens alike.
// It reads the id and folder from the car, so it has to run before the car is removed.
void AnnounceCarRemovalToScreens(VSceneCar* car) {
  auto* link = vmgr ? dynamic_cast<VMultiviewLink*>(vmgr->GetMultiview()) : nullptr;
  // Only the master of a multiview set sends; other machines do nothing here.
  if (!car || !link || !link->IsMaster()) return;
  link->SendRemoveCar(car->objectId, car->GetFolderName());
}

void VNetEngineScene::AnnounceToScreens(const VNetNewCar& info) {
  auto* link = vmgr ? dynamic_cast<VMultiviewLink*>(vmgr->GetMultiview()) : nullptr;
  if (!link || !link->IsMaster()) return;
  VMultiviewNewCar car;
  car.gridPosition = info.gridPosition;
  car.ghost = info.ghost;
  car.folder = info.folder ? info.folder : "";
  car.objectId = info.objectId;
  if (info.driver && *info.driver) car.driver = info.driver;
  link->SendNewCar(car);
}

// Cuts each tie that CreateCar made and takes the car out of the scene last, since the lookups
// before that still need it.
void VNetEngineScene::RemoveCar(VSceneCar* car) {
  VScene* scene = Scene();
  if (!scene || !car) return;
  drivers.erase(car);
  if (VDriver* d = VDriver::FindProfileOfCar(car)) d->SetCar(nullptr);
  if (VGrid* g = Grid()) {
    const int slot = g->FindGridPositionOfCar(car);
    if (slot >= 0) g->FreeGridPosition(slot);
    g->RemoveCarFromGrid(car);
  }
  scene->RemoveCar(car);
}

// The text belongs to the map, so the pointer must not be kept beyond the car's removal or a scene
// reset. An unknown car gives an empty string, not null.
const char* VNetEngineScene::GetDriverName(const VSceneCar* car) const {
  auto it = drivers.find(car);
  return it != drivers.end() ? it->second.c_str() : "";
}

int VNetEngineScene::GetWheelCount(const VSceneCar* car) const {
  const VCar* v = AsVehicle(car);
  return v ? v->GetWheelCount() : 0;
}

// The plain fields are filled in first and overwritten from the body if the car is a loaded
// vehicle. For other cars the engine, pedal and flag fields stay as the caller set them.
void VNetEngineScene::GetCarState(const VSceneCar* car, VNetCarState* out) const {
  out->position = car->position;
  out->velocity = car->velocity;
  out->raceFlags = int32_t(car->raceFlags);
  const VCar* v = AsVehicle(car);
  if (!v) {
    VLagSceneCarBody plain(const_cast<VSceneCar*>(car));
    out->rotation = plain.GetRotation();
    out->wheels = 0;
    return;
  }
  VBody* body = v->GetBody();
  out->position = body->GetPosition();
  out->rotation = body->GetRotation();
  out->velocity = body->GetLinearVelocity();
  out->rotVelocity = body->GetAngularVelocity();
  // The message has room for MAX_WHEELS; further wheels are not sent.
  out->wheels = v->GetWheelCount() < VNetCarState::MAX_WHEELS ? v->GetWheelCount() : VNetCarState::MAX_WHEELS;
  for (int i = 0; i < out->wheels; i++) {
    const VWheel* w = v->GetWheelPart(i);
    VNetCarState::Wheel& s = out->wheel[i];
    s.height = w->centre.y;
    s.steering = w->steeringAngle;
    s.slipRatio = w->slipRatio;
    s.skidLong = w->skidLongitudinal;
    s.skidLat = w->skidLateral;
  }
  if (const VEngine* e = v->GetEngine()) {
    out->engineRotV = e->GetRotationalVelocity();
    out->engineTorque = e->GetTorque();
  }
  out->throttle = v->GetThrottle();
  out->brakes = v->GetControls().value[VCarControls::BRAKES];
  uint8_t flags = 0;
  // The gear shares one byte with the flags below, and the mask keeps its other bits from setting
  // them.
  if (const VGearBox* g = v->GetGearBox()) flags |= uint8_t(g->GetGear() & VNetCarState::GEAR_MASK);
  if (v->GetControls().value[VCarControls::HORN] != 0) flags |= VNetCarState::HORN;
  if (v->IsHidden()) flags |= VNetCarState::HIDDEN;
  if (v->GetWheelPart(0) && v->GetWheelPart(0)->GetRotationalVelocity() < 0)
    flags |= VNetCarState::WHEEL_BACKWARD;
  out->flags = flags;
}

// Wheels, engine, gear, visibility and race flags take effect at once. Position, velocity and
// rotation only go to the lag correction, so without one they are not used.
void VNetEngineScene::ApplyCarState(VSceneCar* car, const VNetCarState& state, int32_t time,
                                    VLagCorrection* lag, int32_t netNow, bool linear) {
  VCar* v = AsVehicle(car);
  if (v) {
    const float speed = state.velocity.Length();
    // Bounded by both counts, as the sender's car may have more or fewer wheels than the one here.
    for (int i = 0; i < state.wheels && i < v->GetWheelCount(); i++) {
      VWheel* w = v->GetWheelPart(i);
      const VNetCarState::Wheel& s = state.wheel[i];
      w->centre.y = s.height;
      w->SetSteeringAngle(s.steering);
      w->slipRatio = s.slipRatio;
      w->skidLongitudinal = s.skidLong;
      w->skidLateral = s.skidLat;
      (void)speed;
    }
    // Only the sign counts: SpinWheels reads it from wheel 0 and replaces the value with one that
    // fits the speed.
    if (VWheel* w = v->GetWheelPart(0))
      w->SetRotationalVelocity((state.flags & VNetCarState::WHEEL_BACKWARD) ? -1.0f : 1.0f);
    if (VEngine* e = v->GetEngine()) e->SetRotationalVelocity(state.engineRotV);
    v->SetThrottle(state.throttle);
    if (VGearBox* g = v->GetGearBox()) g->SetGear(state.flags & VNetCarState::GEAR_MASK);
    if (state.flags & VNetCarState::HIDDEN)
      v->Hide();
    else
      v->Show();
    // The lowest two bits are not passed on: 6 raises flag 4, while 3 counts as no flag and clears
    // the wrong-direction one.
    if (state.raceFlags & ~3)
      v->Raceflag(uint32_t(state.raceFlags) & ~3u);
    else
      v->ClearRaceflag(VCar::RACE_WRONG_DIRECTION);
  }
  if (!lag) return;
  if (v) {
    LagCarBody body(v);
    // A correction that has not started is first reset on this car, before it takes its first
    // state.
    if (!lag->IsStarted()) lag->Reset(body);
    lag->AddState(body, time, state.position, state.velocity, state.rotation, GetSimTime(), netNow, linear);
  } else {
    VLagSceneCarBody body(car);
    if (!lag->IsStarted()) lag->Reset(body);
    lag->AddState(body, time, state.position, state.velocity, state.rotation, GetSimTime(), netNow, linear);
  }
}

// Called for each network car in the session's step, also when no new state has arrived. It may
// even come before the first state, hence the same reset as in ApplyCarState.
void VNetEngineScene::StepNetworkCar(VSceneCar* car, VLagCorrection* lag, int simNow, int32_t netNow,
                                     bool linear) {
  if (!lag) return;
  if (VCar* v = AsVehicle(car)) {
    LagCarBody body(v);
    if (!lag->IsStarted()) lag->Reset(body);
    lag->Update(body, simNow, netNow, linear);
  } else {
    VLagSceneCarBody body(car);
    if (!lag->IsStarted()) lag->Reset(body);
    lag->Update(body, simNow, netNow, linear);
  }
}

// Puts the car there directly, past any lag correction. A plain scene car has no use for the
// rotational velocity, which is dropped.
void VNetEngineScene::PlaceCar(VSceneCar* car, const DVector3& position, const DVector3& velocity,
                               const DVector3& rotVelocity, const DQuaternion& rotation) {
  if (VCar* v = AsVehicle(car)) {
    v->SetPosition(position);
    v->SetVelocity(velocity);
    v->SetRotationalVelocity(rotVelocity);
    v->SetRotation(rotation);
    return;
  }
  car->position = position;
  car->velocity = velocity;
  // The adapter writes the rotation in the form in which GetCarState reads it back.
  VLagSceneCarBody(car).SetRotation(rotation);
}

void VNetEngineScene::SetCarVelocity(VSceneCar* car, const DVector3& velocity) {
  if (VCar* v = AsVehicle(car))
    v->SetVelocity(velocity);
  else
    car->velocity = velocity;
}
