/*
 * Lists the cars and tracks found in the data folders, finds them by id and sorts them by name.
 * Cars are scanned once and a flag stops later scans, while tracks are scanned again by each call
 * that does not pass SKIP. FindCar and FindTrack run the scan themselves and then compare ids one
 * by one. The entries live in arrays of fixed size, so a pointer to a car keeps its place, but a
 * new scan or a sort can put another entry there.
 */
#include <engine/session/vglobalinfo.h>

#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cstring>
#include <utility>

namespace {
bool HasUpper(const char* s) {
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') return true;
  return false;
}

bool EndsWith(const char* s, const char* suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  // The lengths are compared first, so that s + n - m cannot point before the start of s.
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// Ignores case, so a folder "Default" is left out of the cars like "default".
bool IsDefault(const char* s) {
  qstring lower(s);
  lower.ToLower();
  return lower == "default";
}

// Exchange sort in byte order of the display name: for every position each
// later entry whose name is smaller is swapped into it.
template <class T>
void ExchangeSort(T* entries, int count) {
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (std::strcmp(entries[j].name.cstr(), entries[i].name.cstr()) < 0) std::swap(entries[i], entries[j]);
}
}  // namespace

VGlobalInfo::VGlobalInfo() : cars(new Car[MAX_CARS]), tracks(new Track[MAX_TRACKS]) {}

VGlobalInfo::~VGlobalInfo() = default;

void VGlobalInfo::FindAllCars() {
  if (flags & CARS_LISTED) return;
  carCount = 0;
  QDirectory dir;
  if (dir.Open("data/cars")) {
    qstring name;
    while (dir.ReadFile(name)) {
      const char* n = name.cstr();
      if (!n || !*n || n[0] == '.' || IsDefault(n) || EndsWith(n, "_ghost")) continue;
      // The engine names cars by lower-case folder names without spaces;
      // the user's folder is left as it is.
      if (HasUpper(n)) {
        qwarn("VGlobalInfo:FindAllCars: car '%s' has uppercase characters; rename its folder to lowercase",
              n);
        continue;
      }
      if (std::strchr(n, ' ')) {
        qwarn(
            "VGlobalInfo:FindAllCars: car '%s' has space in directory name; rename its folder to use "
            "underscores",
            n);
        continue;
      }
      const qstring file = qstring("data/cars/") + n + "/car.ini";
      if (!QFileExists(file.cstr())) continue;
      // Cars beyond the limit are left out without a message, but the scan goes on and still warns
      // about badly named folders.
      if (carCount >= MAX_CARS) continue;
      QInfo ini(file.cstr(), QInfo::QUIET);
      // The slot is taken only after all checks, so the list has no gaps.
      Car& c = cars[carCount++];
      c.id = n;
      ini.GetString("car.name", c.name, "<untitled>");
      ini.GetString("car.year", c.year, "");
      ini.GetString("car.credits", c.credits, "");
      ini.GetString("car.comments", c.comments, "");
    }
  }
  // Set even when data/cars could not be opened: later calls then keep the empty list instead of
  // trying again.
  flags |= CARS_LISTED;
}

void VGlobalInfo::FindAllTracks(int listFlags) {
  // SKIP keeps the present list, including its order.
  if (listFlags & SKIP) return;
  // Cleared before the folder is opened, so a missing data/tracks gives an empty list and not the
  // old one.
  trackCount = 0;
  QDirectory dir;
  if (!dir.Open("data/tracks")) return;
  qstring name;
  while (dir.ReadFile(name)) {
    const char* n = name.cstr();
    // The comparison is exact here, unlike for cars: a folder "Default" is not skipped.
    if (!n || !*n || n[0] == '.' || std::strcmp(n, "default") == 0) continue;
    if (std::strchr(n, ' ')) {
      qwarn(
          "VGlobalInfo:FindAllTracks: track '%s' has space in directory name; rename its folder to use "
          "underscores",
          n);
      continue;
    }
    const qstring folder = qstring("data/tracks/") + n;
    const qstring trackIni = folder + "/track.ini";
    if (!QFileExists(trackIni.cstr())) {
      qwarn("Track directory '%s' does not contain a track.ini file", n);
      continue;
    }
    const qstring specialIni = folder + "/special.ini";
    // With NO_SPECIAL_INI a track is listed even without a special.ini, and its grid size stays
    // GRID_NOT_READ.
    const bool readSpecial = !(listFlags & NO_SPECIAL_INI);
    if (readSpecial && !QFileExists(specialIni.cstr())) {
      qwarn("Track directory '%s' does not contain a special.ini file", n);
      continue;
    }
    if (trackCount >= MAX_TRACKS) {
      qwarn("Too many tracks to fit in list of tracks (max=%d)", MAX_TRACKS);
      continue;
    }
    Track& t = tracks[trackCount++];
    t.id = n;
    QInfo ini(trackIni.cstr(), QInfo::QUIET);
    ini.GetString("track.name", t.name, "<untitled>");
    ini.GetString("track.year", t.year, "<unknown year>");
    ini.GetString("track.length", t.length, "<unknown length>");
    ini.GetString("track.creator", t.creator, "<unknown creator>");
    ini.GetString("track.id", t.trackId, "unknown_trk");
    ini.GetString("track.version", t.version, "010f");
    t.gridSize = GRID_NOT_READ;
    if (readSpecial) {
      QInfo special(specialIni.cstr(), QInfo::QUIET);
      t.gridSize = special.GetInt("grid.count", 9999999);
    }
  }
}

const VGlobalInfo::Car* VGlobalInfo::FindCar(const char* id) {
  FindAllCars();
  if (!id) return nullptr;
  for (int i = 0; i < carCount; i++)
    if (cars[i].id == id) return &cars[i];
  return nullptr;
}

const VGlobalInfo::Track* VGlobalInfo::FindTrack(const char* id) {
  // Scans with no flags, so a track without a special.ini is not found. The scan also replaces the
  // list, which loses the order made by SortTracks.
  FindAllTracks(0);
  if (!id) return nullptr;
  for (int i = 0; i < trackCount; i++)
    if (tracks[i].id == id) return &tracks[i];
  return nullptr;
}

// Sorts only what is already listed, so FindAllCars has to come first. The order is by bytes:
// "Zebra" comes before "apple".
void VGlobalInfo::SortCars() {
  ExchangeSort(cars.get(), carCount);
}

void VGlobalInfo::SortTracks() {
  ExchangeSort(tracks.get(), trackCount);
}
