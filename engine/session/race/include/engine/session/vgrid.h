// VGrid: the race's 50 grid slots (which car of the scene stands on which
// starting place, and under which network object id), the next-grid list
// that orders the race after a qualifying, the computer cars' performance
// table, and a network client's request for its cars.
//
// Slots are filled by the network layer when cars are requested, created
// and removed; the scene empties a slot and renumbers the others when a car
// leaves; the race's session start reorders them from the next grid. A slot
// keeps its values across session resets. The network side is reached
// through VGridNetHooks (an empty hook is skipped). Main thread only.
#pragma once

class QInfo;
class VSceneCar;
struct VSceneHooks;

// Filled by the network (engine/net, vmanagernetwork.cpp).
struct VGridNetHooks {
  // The first of the object ids the server gave this client; false while
  // there is none (not connected yet).
  bool (*objectIdBatch)(int* start) = nullptr;
  // Asks the server for a car: its folder, driver name, id ("AI" for a
  // computer car), setup, preferred grid slot and object id.
  void (*requestCar)(const char* car, const char* driver, const char* id, const char* setup, int gridSlot,
                     int objectId) = nullptr;
  // A car is removed: the network's and the multi-screen link's messages.
  void (*outRemoveCar)(VSceneCar* car) = nullptr;
  void (*multiviewRemoveCar)(VSceneCar* car) = nullptr;
};

class VGrid {
 public:
  static constexpr int SLOTS = 50;
  static constexpr int MAX_AI_CARS = SLOTS - 1;
  struct Slot {
    int carIndex = -1;  // the car's index in the scene, -1 empty
    int objectId = 0;
  };

  static void SetNetHooks(const VGridNetHooks* hooks);
  // Fills the scene's gridPositionOfCar slot (the manager's race's grid).
  static void FillSceneHooks(VSceneHooks* hooks);

  VGrid();

  // Network client: asks the server for its car and its computer cars
  // (race.car, race.ai_cars, ...). False without an object-id batch.
  bool RequestAllCarsToEnter();
  // Reorders the first slots (one per car of the scene) by the next grid.
  void ShuffleGrid();
  // The preferred slot when it is empty, else the first empty one; -1 (with
  // a warning) when all are taken.
  int FindEmptyGridPosition(int preferred) const;
  void SetGridPosition(int slot, int carIndex, int objectId);
  int FindGridPositionByObjectID(int objectId) const;
  int FindGridPositionOfCar(const VSceneCar* car) const;
  int FindGridPositionByClientID(int clientId) const;
  VSceneCar* GetCarAtGridPosition(int slot) const;
  void FreeGridPosition(int slot);
  // A car leaves the scene (which renumbers its cars): its slot is freed
  // first (FreeGridPosition), then slots at or above the car's index come
  // down by one. Call it while the car still holds its index (before the
  // scene's RemoveCar deletes it).
  void RemoveCarFromGrid(const VSceneCar* car);
  int NoofPositionsUsedForClient(int clientId, bool countResults) const;
  void NotifyRemoveCar(VSceneCar* car);
  void DumpGrid(const char* title) const;

  const Slot& GetSlot(int slot) const { return slots[ClampSlot(slot)]; }
  // race.ai.performance: one factor per car (a 0 becomes 1, warned); a
  // missing value is 1. The client's car request reads it too.
  void LoadAIPerformance(const QInfo* info);
  float GetAIPerformance(int car) const;
  // The next grid: object ids in starting order (the results of the
  // qualifying, or the host's message).
  void SetNextGrid(const int* objectIds, int count);
  const int* GetNextGrid() const { return nextGrid; }

 private:
  static int ClampSlot(int slot) { return slot < 0 ? 0 : slot >= SLOTS ? SLOTS - 1 : slot; }
  static bool IsSlot(int slot) { return slot >= 0 && slot < SLOTS; }

  Slot slots[SLOTS];
  int nextGrid[SLOTS] = {};
  float aiPerformance[SLOTS];
};
