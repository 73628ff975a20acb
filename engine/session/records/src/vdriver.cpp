/*
 * Keeps a driver's profile in data/drivers/<id>/driver.ini: personal data, plus best laps and an
 * odometer stored per car under a key made from the car id. Load and Save each reopen the file
 * through Open and end with Close, which frees the settings object. SaveWithTrack is built on a
 * Save that leaves the file open, so that the track name goes out in the same write. The scene
 * reaches a car's profile through the save hook, which looks the car up among the manager's driver
 * slots.
 */
#include <engine/session/vdriver.h>

#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
VDriver::RunDistanceFunc gRunDistance = nullptr;

// The name becomes one part of a path, so separators are refused and so is ".." at any position:
// "a.b" passes, "a..b" does not.
bool PlainFolderName(const char* s) {
  if (!s || !s[0] || std::strcmp(s, ".") == 0 || std::strstr(s, "..")) return false;
  for (const char* p = s; *p; p++) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

void VDriver::SetRunDistanceFunc(RunDistanceFunc f) {
  gRunDistance = f;
}

VDriver::VDriver(const char* id_)
    : id(id_ && id_[0] ? id_ : DEFAULT_ID), name(""), country(""), carId(""), secondText("") {}

VDriver::~VDriver() {
  Close();
}

// Keeps the ASCII letters and drops the rest, so "gt_40" gives "gt" and "917" gives an empty key,
// which Load and Save refuse.
std::string VDriver::MakeCarKey(const char* carId) {
  std::string key;
  for (const char* p = carId ? carId : ""; *p; p++)
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) key += *p;
  return key;
}

std::string VDriver::GetFileName() const {
  if (!PlainFolderName(id.cstr())) return "";
  return std::string("data/drivers/") + id.cstr() + "/driver.ini";
}

bool VDriver::Open() {
  Close();
  const std::string file = GetFileName();
  if (file.empty()) {
    qwarn("VDriver:Open(); '%s' is not a plain profile name", id.cstr());
    return false;
  }
  info = new QInfo(file.c_str(), QInfo::QUIET);
  return true;
}

void VDriver::Close() {
  delete info;  // written back when modified
  info = nullptr;
}

// Adds the current run to the stored distance. Save writes this sum but leaves the odometer member
// alone, so saving twice in one run does not count the run twice.
float VDriver::GetOdometer() const {
  return odometer + (car && gRunDistance ? gRunDistance(car) : 0.0f);
}

bool VDriver::Load() {
  if (!Open()) return false;
  info->GetString("misc.name", name, "");
  info->GetString("misc.country", country, "");
  age = info->GetInt("misc.age", 0);
  const std::string key = GetCarKey();
  // The personal data has already been taken over at this point, even though the result is false.
  if (key.empty()) {
    // Nothing of a car to read; the file is not kept open for it.
    Close();
    return false;
  }
  bestLaps.Load(info, ("results." + key).c_str());
  odometer = info->GetFloat(("driving." + key + ".odometer").c_str(), 0);
  Close();
  return true;
}

// A profile without a car may be saved as long as its car id gives a key; a computer-driven or
// network car blocks it.
bool VDriver::CanSaveCar() const {
  if (GetCarKey().empty()) {
    if (carId.IsNotEmpty())
      qwarn("VDriver:Save(); car id '%s' has no letters to key its results", carId.cstr());
    return false;
  }
  if (car && (car->flags & (VSceneCar::FLAG_AI | VSceneCar::FLAG_NETWORK))) return false;
  return true;
}

// With keepOpen the odometer is set but not yet written here, and the caller has to write and
// close.
bool VDriver::Save(bool keepOpen) {
  if (!CanSaveCar()) return false;
  if (!Open()) return false;
  const std::string key = GetCarKey();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(GetFileName()).parent_path(), ec);
  // The lap-record table writes the tree itself when its laps changed.
  bool ok = bestLaps.SaveIfModified(info, ("results." + key).c_str());
  info->SetFloat(("driving." + key + ".odometer").c_str(), GetOdometer());
  if (!keepOpen) {
    // Write stands first so that it still runs when saving the laps has failed.
    if (info->IsModified()) ok = info->Write() && ok;
    Close();
  }
  return ok;
}

bool VDriver::SaveWithTrack(const char* trackName) {
  if (!Save(true)) {
    // Save can fail after it has opened the file, so it is closed here too; closing twice does no
    // harm.
    Close();
    return false;
  }
  if (trackName && trackName[0]) info->SetString(("results." + GetCarKey() + ".name").c_str(), trackName);
  bool ok = !info->IsModified() || info->Write();
  Close();
  return ok;
}

VDriver* VDriver::FindProfileOfCar(const VSceneCar* car) {
  if (!vmgr || !car) return nullptr;
  for (int i = 0; i < VManager::DRIVER_SLOTS; i++) {
    VDriver* d = vmgr->GetDriver(i);
    if (d && d->GetCar() == car) return d;
  }
  return nullptr;
}

void VDriver::SaveProfileOfCar(VSceneCar* car) {
  // Save writes and closes; the profiles of cars driven elsewhere or by the
  // computer are left as they are.
  if (VDriver* d = FindProfileOfCar(car)) d->Save();
}

void VDriver::FillSceneHooks(VSceneHooks* hooks) {
  hooks->saveProfile = SaveProfileOfCar;
}

// Counts from 0, so n = 0 gives "AI-1".
void MakeAIDriverName(int n, qstring& out) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "AI-%d", n + 1);
  out = buf;
}
