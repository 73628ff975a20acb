// VDriver: a driver's profile, data/drivers/<id>/driver.ini: name, country
// and age (misc.*), and per car the ten best laps (results.<key>.best<n>.*)
// and the distance driven (driving.<key>.odometer, m). The key of a car is
// its car id with everything but the letters A-Z and a-z dropped, so
// "gt_2000 evo" keeps its laps under "gtevo".
//
// The profile file is open only while it is read or written. A profile
// refuses to load or save the car part without a car id, or with a car id
// that has no letters (it would write keys "results." and
// "driving..odometer"). A profile whose car is driven by another machine or
// by the computer is not saved: the 50 profiles of the manager share the id
// "default", and only the local driver's laps and distance belong in it.
//
// Main thread only.
#pragma once

#include <engine/session/vlaprecords.h>

#include <tessel/qstring.h>

#include <string>

class QInfo;
class VSceneCar;
struct VSceneHooks;

class VDriver {
 public:
  static constexpr const char* DEFAULT_ID = "default";

  explicit VDriver(const char* id = nullptr);
  ~VDriver();
  VDriver(const VDriver&) = delete;
  VDriver& operator=(const VDriver&) = delete;

  // "data/drivers/<id>/driver.ini"; empty for an id that is not a plain
  // folder name (letters, digits, '_', '-', '.', never "..").
  std::string GetFileName() const;
  // Closes an open tree, then opens the profile file; false for an id that
  // names no plain folder.
  bool Open();
  // Name, country and age; with a car id also the car's best laps and
  // odometer. The file is closed afterwards. False without a car key.
  bool Load();
  // The car's best laps (when changed) and odometer + the car's run
  // distance; the file is written back unless keepOpen. False without a
  // car key, for a car driven by the computer or another machine, or when
  // the file could not be written.
  bool Save(bool keepOpen = false);
  // Save keeping the tree open; with a track name (non-empty) also
  // results.<key>.name; then the tree is closed and written.
  bool SaveWithTrack(const char* trackName);
  void Close();

  void SetCarID(const char* carId_) { carId = carId_ ? carId_ : ""; }
  const char* GetCarID() const { return carId.cstr(); }
  // The car's key (letters of the car id only).
  std::string GetCarKey() const { return MakeCarKey(carId.cstr()); }
  static std::string MakeCarKey(const char* carId);

  float GetOdometer() const;
  void SetOdometer(float m) { odometer = m; }
  void SetCar(const VSceneCar* car_) { car = car_; }
  const VSceneCar* GetCar() const { return car; }
  // The manager's profile linked with the car (null: none).
  static VDriver* FindProfileOfCar(const VSceneCar* car);
  // The scene's pause: the car's profile saved and closed (nothing without
  // one). FillSceneHooks puts it into the scene's saveProfile slot.
  static void SaveProfileOfCar(VSceneCar* car);
  static void FillSceneHooks(VSceneHooks* hooks);
  // The run distance (m) of the driver's car; null (default): 0.
  typedef float (*RunDistanceFunc)(const VSceneCar* car);
  static void SetRunDistanceFunc(RunDistanceFunc f);

  const char* GetID() const { return id.cstr(); }
  const char* GetName() const { return name.cstr(); }
  const char* GetCountry() const { return country.cstr(); }
  int GetAge() const { return age; }
  void SetName(const char* s) { name = s ? s : ""; }
  void SetCountry(const char* s) { country = s ? s : ""; }
  void SetAge(int a) { age = a; }
  // The joining car's name, as the network layer sets it.
  void SetSecondText(const char* s) { secondText = s ? s : ""; }
  const char* GetSecondText() const { return secondText.cstr(); }
  bool IsOpen() const { return info != nullptr; }
  VLapRecords& GetBestLaps() { return bestLaps; }
  const VLapRecords& GetBestLaps() const { return bestLaps; }

 private:
  bool CanSaveCar() const;

  qstring id, name, country;
  int age = 0;
  QInfo* info = nullptr;
  qstring carId, secondText;
  const VSceneCar* car = nullptr;
  float odometer = 0;  // m
  VLapRecords bestLaps;
};

// "AI-<n + 1>".
void MakeAIDriverName(int n, qstring& out);
