// VGlobalInfo: the catalogue of installed cars (data/cars) and tracks
// (data/tracks) with the descriptive fields of their ini files, for a host
// that offers a choice of car and track. Entries are found by folder name.
//
// Folders whose names the engine cannot use (upper-case letters or spaces
// in a car folder, spaces in a track folder) are reported and left out;
// the catalogue never renames a user's folder.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <memory>

class VGlobalInfo {
 public:
  static constexpr int MAX_CARS = 500;
  static constexpr int MAX_TRACKS = 500;
  // Grid size of a track whose special.ini was not read.
  static constexpr int GRID_NOT_READ = 999999;
  enum : uint32_t { CARS_LISTED = 1 };
  // Flags of FindAllTracks.
  enum : int { NO_SPECIAL_INI = 1, SKIP = 2 };

  struct Car {
    qstring id;  // folder name
    qstring name, year, credits, comments;
  };
  struct Track {
    qstring id;  // folder name
    qstring name, year, length, creator, trackId, version;
    int gridSize = GRID_NOT_READ;
  };

  VGlobalInfo();
  ~VGlobalInfo();
  VGlobalInfo(const VGlobalInfo&) = delete;
  VGlobalInfo& operator=(const VGlobalInfo&) = delete;

  // Lists the cars once; later calls do nothing.
  void FindAllCars();
  // Lists the tracks anew (flags: NO_SPECIAL_INI, SKIP).
  void FindAllTracks(int flags = 0);
  // The entry of that folder name (listing first); null when none.
  const Car* FindCar(const char* id);
  const Track* FindTrack(const char* id);
  // By display name, in byte order.
  void SortCars();
  void SortTracks();

  int GetCarCount() const { return carCount; }
  int GetTrackCount() const { return trackCount; }
  const Car& GetCar(int i) const { return cars[i]; }
  const Track& GetTrack(int i) const { return tracks[i]; }
  uint32_t GetFlags() const { return flags; }

 private:
  uint32_t flags = 0;
  int carCount = 0;
  int trackCount = 0;
  std::unique_ptr<Car[]> cars;
  std::unique_ptr<Track[]> tracks;
};
