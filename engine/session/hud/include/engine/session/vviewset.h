// VViewSet: the HUD views of one car (its views.ini) or of the scene
// (data/gui/globalviews.ini): up to four views, kept in the order found.
// A car's slots have fixed roles: 0 default, 1 cockpit (3-D), 2 in-car,
// 3 television.
//
// Values come from the owner car (VSceneCar::GetViewValue), from the
// scene's value hooks (lap times, standings, pace notes: filled by the
// parts that own them) and, in a set without a car, from a 164-byte
// live-data packet the host hands in (SetLiveData; none by default).
//
// Loaded and painted on the main thread; Update runs in the car's 1 ms step.
#pragma once

#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>

class QInfo;
class VSceneCar;
class VView;

// Values the scene's parts give per car; an empty entry reads 0.
// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp)
// from the lap timing, the standings, the track's pace notes, the controller
// engine and the track's sun; a value a host set stays.
struct VViewSceneHooks {
  // Running lap time and best lap time, ms.
  int (*lapTime)(const VSceneCar* car) = nullptr;
  int (*bestTime)(const VSceneCar* car) = nullptr;
  // Current lap (-1 before the first).
  int (*lap)(const VSceneCar* car) = nullptr;
  // Position in the race (1 leads); 0 unknown.
  int (*racePosition)(const VSceneCar* car) = nullptr;
  // Last split time, ms.
  int (*lastSplit)(const VSceneCar* car) = nullptr;
  // The current pace note's kind + 1; 0 none.
  int (*paceNote)(const VSceneCar* car) = nullptr;
  // Gap to the car ahead and behind, ms.
  int (*gapAhead)(const VSceneCar* car) = nullptr;
  int (*gapBehind)(const VSceneCar* car) = nullptr;
  // The car's fuel at the start of the lap, litres (negative: unknown).
  float (*lapStartFuel)(const VSceneCar* car) = nullptr;
  // The controller engine's value of a control type (indicators, high beam).
  float (*control)(int type) = nullptr;
  // The track's time of day, seconds since midnight.
  float (*timeOfDay)() = nullptr;
};

class VViewSet {
 public:
  static constexpr int MAX_VIEWS = 4;
  enum Slot { SLOT_DEFAULT = 0, SLOT_3D = 1, SLOT_INCAR = 2, SLOT_TV = 3 };
  static constexpr int LIVE_DATA_BYTES = 164;

  // car: the owner, or null for the scene's global set.
  explicit VViewSet(VSceneCar* car = nullptr);
  ~VViewSet();
  VViewSet(const VViewSet&) = delete;
  VViewSet& operator=(const VViewSet&) = delete;

  // What a car's set needs of its car before Load: its folder (images and
  // map curves, e.g. "data/cars/sample"), its name (reports) and the shift
  // of 3-D elements (the centre of gravity when the car moves it, else 0).
  void SetCarInfo(const char* folder, const char* name, const DVector3& cgShift);
  // Reads views 0 to 3 of an open tree; returns true.
  bool Load(QInfo* info);
  // Opens and loads a file; false when it does not exist (the set stays
  // empty).
  bool LoadFile(const char* fileName);
  void Destroy();
  // Every sample-and-hold element takes its variable (dt seconds).
  void Update(float dt);

  VSceneCar* GetCar() const { return car; }
  const char* GetCarFolder() const { return carFolder.cstr() ? carFolder.cstr() : ""; }
  const char* GetCarName() const { return carName.cstr() ? carName.cstr() : ""; }
  const DVector3& GetCGShift() const { return cgShift; }
  bool HasCarFolder() const { return carFolder.cstr() && *carFolder.cstr(); }
  // The live-data packet (164 bytes, not owned; null: none).
  void SetLiveData(const uint8_t* packet) { liveData = packet; }
  const uint8_t* GetLiveData() const { return liveData; }
  int GetViewCount() const { return count; }
  VView* GetView(int i) const { return i >= 0 && i < count ? views[i] : nullptr; }

  // The hooks every set reads (process-wide; the parts that own the values
  // fill their entries).
  static VViewSceneHooks& Hooks();

 private:
  VSceneCar* car;
  qstring carFolder, carName;
  DVector3 cgShift;
  const uint8_t* liveData = nullptr;
  VView* views[MAX_VIEWS] = {};
  int count = 0;
};
