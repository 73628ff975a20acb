/*
 * Keeps the starting grid as a table of slots, each tying a car's scene index to its network
 * object id, with scene index -1 for an empty slot. Lookups that need the car itself go through
 * the global manager's scene at the time of the call, so without a manager they find nothing.
 * Entering the race runs through the network hooks: an object id batch is fetched first, then one
 * request goes out for the local car and one for each computer car. A new order is stored as
 * object ids by SetNextGrid and applied by ShuffleGrid, so the two must be called in that order.
 */
#include <engine/session/vgrid.h>

#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>

#include <cstdio>
#include <cstring>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

namespace {

const VGridNetHooks kNoNetHooks;
// Shared by all grids and never null: with no hooks installed it points at an empty set, so
// callers test only the slot they want to call.
const VGridNetHooks* g_net = &kNoNetHooks;

VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

// Matches the car's own sceneIndex field rather than its place in the scene's list. An empty
// slot's -1 is refused up front, so callers may pass a slot's carIndex unchecked.
VSceneCar* SceneCarWithIndex(int index) {
  VScene* scene = Scene();
  if (!scene || index < 0) return nullptr;
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (scene->GetCar(i)->sceneIndex == index) return scene->GetCar(i);
  return nullptr;
}

// A car folder name from a setting: spaces become underscores.
qstring CarSetting(const QInfo* info, const char* key, const char* def, const char* error) {
  qstring name;
  if (info)
    info->GetString(key, name, def);
  else
    name = def;
  if (name.Contains(" ")) {
    // The error text serves as the format string, so it needs exactly one %s. It is logged before
    // the replacement so that the message shows the name as it was configured.
    qerr(error, name.cstr());
    name.ReplaceAll(" ", "_");
  }
  return name;
}

int GridPositionOfCar(const VSceneCar* car) {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race ? race->GetGrid()->FindGridPositionOfCar(car) : -1;
}

}  // namespace

// Keeps the pointer and makes no copy, so the hooks must outlive their use here. Null goes back to
// the empty set.
void VGrid::SetNetHooks(const VGridNetHooks* hooks) {
  g_net = hooks ? hooks : &kNoNetHooks;
}

void VGrid::FillSceneHooks(VSceneHooks* hooks) {
  hooks->gridPositionOfCar = GridPositionOfCar;
}

VGrid::VGrid() {
  for (float& p : aiPerformance) p = 1.0f;
}

// The preferred slot wins when it is valid and empty; otherwise the lowest empty slot is taken. A
// full grid gives -1, which SetGridPosition ignores as a slot.
int VGrid::FindEmptyGridPosition(int preferred) const {
  if (IsSlot(preferred) && slots[preferred].carIndex == -1) return preferred;
  for (int i = 0; i < SLOTS; i++)
    if (slots[i].carIndex == -1) return i;
  qwarn("VRace:FindEmptyGridPosition(); can't find empty spot!");
  return -1;
}

void VGrid::SetGridPosition(int slot, int carIndex, int objectId) {
  if (!IsSlot(slot)) return;
  slots[slot].carIndex = carIndex;
  slots[slot].objectId = objectId;
}

int VGrid::FindGridPositionByObjectID(int objectId) const {
  // The carIndex test matters because FreeGridPosition leaves the old objectId in place; without
  // it a freed slot would still be found by its former car's id.
  for (int i = 0; i < SLOTS; i++)
    if (slots[i].carIndex != -1 && slots[i].objectId == objectId) return i;
  return -1;
}

int VGrid::FindGridPositionOfCar(const VSceneCar* car) const {
  // A car with scene index -1 must be refused here, or it would match the first empty slot.
  if (!car || car->sceneIndex < 0) return -1;
  for (int i = 0; i < SLOTS; i++)
    if (slots[i].carIndex == car->sceneIndex) return i;
  return -1;
}

int VGrid::FindGridPositionByClientID(int clientId) const {
  for (int i = 0; i < SLOTS; i++) {
    if (slots[i].carIndex == -1) continue;
    const VSceneCar* car = SceneCarWithIndex(slots[i].carIndex);
    if (car && car->clientId == clientId) return i;
  }
  return -1;
}

VSceneCar* VGrid::GetCarAtGridPosition(int slot) const {
  return IsSlot(slot) ? SceneCarWithIndex(slots[slot].carIndex) : nullptr;
}

void VGrid::FreeGridPosition(int slot) {
  if (IsSlot(slot)) slots[slot].carIndex = -1;
}

void VGrid::RemoveCarFromGrid(const VSceneCar* car) {
  if (!car || car->sceneIndex < 0) return;
  for (Slot& s : slots)
    if (s.carIndex >= car->sceneIndex) s.carIndex--;
}

int VGrid::NoofPositionsUsedForClient(int clientId, bool countResults) const {
  if (countResults) {
    qerr("NoofPositionsUsedForClient (countRes=true) NYI!");
    return 0;
  }
  int n = 0;
  for (int i = 0; i < SLOTS; i++) {
    if (slots[i].carIndex == -1) continue;
    const VSceneCar* car = SceneCarWithIndex(slots[i].carIndex);
    if (car && car->clientId == clientId) n++;
  }
  return n;
}

void VGrid::NotifyRemoveCar(VSceneCar* car) {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  // A multi-screen slave skips the multiview notice, while the second hook is called on every
  // machine that has it filled.
  if (!(mv && mv->IsSlave()) && g_net->multiviewRemoveCar) g_net->multiviewRemoveCar(car);
  if (g_net->outRemoveCar) g_net->outRemoveCar(car);
}

void VGrid::DumpGrid(const char* title) const {
  CommandPrintf("Race grid (%s)\n", title ? title : "");
  for (int i = 0; i < 3; i++)
    CommandPrintf("  %d: carIndex %d, objectID %d", i, slots[i].carIndex, slots[i].objectId);
}

void VGrid::LoadAIPerformance(const QInfo* info) {
  float ones[SLOTS];
  for (float& p : ones) p = 1.0f;
  for (int i = 0; i < SLOTS; i++) aiPerformance[i] = 1.0f;
  // The array is preset to 1.0 for the case without settings; the second array of ones gives the
  // reader its default for each value.
  if (info) info->GetFloats("race.ai.performance", SLOTS, aiPerformance, ones);
  for (int i = 0; i < SLOTS; i++) {
    // Just an exact zero is replaced; other values, negative ones included, are kept as read. The
    // warning counts cars from 1.
    if (aiPerformance[i] == 0.0f) {
      qwarn("0.0 ai performance (car %d) not allowed, defaulting to 1.0", i + 1);
      aiPerformance[i] = 1.0f;
    }
  }
}

float VGrid::GetAIPerformance(int car) const {
  return IsSlot(car) ? aiPerformance[car] : 1.0f;
}

void VGrid::SetNextGrid(const int* objectIds, int count) {
  // Entries past count, or all of them when the list is null, become 0, so an older order cannot
  // linger at the end.
  for (int i = 0; i < SLOTS; i++) nextGrid[i] = objectIds && i < count ? objectIds[i] : 0;
}

void VGrid::ShuffleGrid() {
  VScene* scene = Scene();
  const int n = scene ? scene->GetCarCount() : 0;
  qstring line = "ShuffleGrid:";
  for (int i = 0; i < n; i++) {
    line += " ";
    line += nextGrid[i];
  }
  CommandPrintf("%s\n", line.cstr());
  // The new order is built aside because each step still searches the old slots. With A, B on the
  // grid and B, A wanted, writing B straight into slot 0 would erase A's entry before A is looked
  // up.
  Slot fresh[SLOTS];
  for (int i = 0; i < n; i++) {
    const VSceneCar* car = scene->FindCarByObjectID(nextGrid[i]);
    if (!car) {
      qerr("Bad shuffle car=0\n");
      CommandPrintf("** Bad shuffle car=0\n");
      continue;
    }
    const int j = FindGridPositionOfCar(car);
    // A car that stood on no slot takes its place from what it is.
    fresh[i] = j >= 0 ? slots[j] : Slot{car->sceneIndex, car->objectId};
    CommandPrintf("Car obj %d previously on gridpos %d, now on %d\n", nextGrid[i], j, i);
  }
  // Slots from the car count onwards keep what they held.
  for (int i = 0; i < n; i++) slots[i] = fresh[i];
}

bool VGrid::RequestAllCarsToEnter() {
  CommandPrintf("VRace:RequestAllCarsToEnter\n");
  int batch = 0;
  // Nothing is requested before an id batch is there. False tells the caller that no request was
  // sent, so the call can be repeated later.
  if (!g_net->objectIdBatch || !g_net->objectIdBatch(&batch)) {
    CommandPrintf("* Not connected yet or no objectID batch\n");
    return false;
  }
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  const qstring car =
      CarSetting(info, "race.car", "devtest",
                 "race.car='%s'; no spaces allowed in car directories; replacing with underscores (_).");
  qstring driver, cid, setup;
  if (info) {
    info->GetString("race.driver", driver, "<driverName>");
    info->GetString("race.cid", cid, "<cid>");
    info->GetString("race.setup", setup, "");
  } else {
    driver = "<driverName>";
    cid = "<cid>";
  }
  const int gridSlot = info ? info->GetInt("race.grid_position", 0) : 0;
  // The local car takes the batch's first id and computer car k takes batch + k, so with batch 200
  // the first computer car gets 201. The numbering of computer cars must therefore start at 1.
  if (g_net->requestCar)
    g_net->requestCar(car.cstr(), driver.cstr(), cid.cstr(), setup.cstr(), gridSlot, batch);

  LoadAIPerformance(info);

  auto requestAI = [&](int k, const char* aiCar) {
    char name[32];
    std::snprintf(name, sizeof(name), "AI-%d", k);
    if (g_net->requestCar) g_net->requestCar(aiCar, name, "AI", "", 0, batch + k);
  };
  qstring multiple;
  if (info) info->GetString("race.ai_car_multiple", multiple, "");
  // A filled list takes precedence over race.ai_cars and race.ai_car. Blanks separate names here,
  // so they are not turned into underscores as in CarSetting.
  if (!multiple.IsEmpty()) {
    // One computer car per blank-separated name.
    const char* p = multiple.cstr();
    int k = 0;
    while (*p) {
      while (*p == ' ') p++;
      const char* start = p;
      while (*p && *p != ' ') p++;
      // Trailing blanks lead here with an empty name; without this stop they would request a car
      // with no name.
      if (p == start) break;
      if (k >= MAX_AI_CARS) break;  // the grid holds no more
      // The end index passed is the name's length minus one: for "abc def" the first pass hands
      // over 0 and 2.
      requestAI(++k, qstring(start).GetSubstring(0, int(p - start) - 1).cstr());
    }
  } else {
    int n = info ? info->GetInt("race.ai_cars", 0) : 0;
    if (n > MAX_AI_CARS) {
      qwarn("race.ai_cars set to %d, max=%d (clipped)", n, MAX_AI_CARS);
      n = MAX_AI_CARS;
    }
    const qstring aiCar =
        CarSetting(info, "race.ai_car", "devtest",
                   "race.ai_car='%s'; no spaces allowed in car directories; replacing with underscores (_).");
    for (int k = 1; k <= n; k++) requestAI(k, aiCar.cstr());
  }
  return true;
}
