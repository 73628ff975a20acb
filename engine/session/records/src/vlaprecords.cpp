#include <engine/session/vlaprecords.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long (*g_clock)() = nullptr;

long long Now() {
  return g_clock ? g_clock() : static_cast<long long>(std::time(nullptr));
}

void Key(char* out, size_t size, const char* prefix, int n, const char* field) {
  std::snprintf(out, size, "%s.best%d.%s", prefix ? prefix : "", n, field);
}

// Empty (no slot) or a whole number, as the table writes it.
bool ReadsAsNumber(const char* text) {
  if (!text || !*text) return true;
  char* end = nullptr;
  std::strtol(text, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) end++;
  return end && end != text && *end == 0;
}

}  // namespace

void VLapRecords::SetClock(long long (*clock)()) {
  g_clock = clock;
}

bool VLapRecords::Load(const QInfo* tree, const char* prefix) {
  Destroy();
  if (!tree) return false;
  char key[300];
  // Entered one by one, as laps are, so that a hand-edited or damaged file
  // still gives a sorted table (a time of 0 or below is an empty slot).
  for (int n = 0; n < MAX_RECORDS; n++) {
    Key(key, sizeof(key), prefix, n, "laptime");
    const int t = tree->GetInt(key, 0);
    const int slot = FindSlot(t);
    if (t <= 0 || slot < 0) {
      // A slot whose time does not read as a number is left out, and the
      // next save writes the table without it: say which car it held.
      qstring text;
      tree->GetString(key, text, "");
      if (t == 0 && !ReadsAsNumber(text.cstr())) {
        qstring name;
        char carKey[300];
        Key(carKey, sizeof(carKey), prefix, n, "car");
        tree->GetString(carKey, name, "");
        qwarn("VLapRecords: the lap time '%s' of %s is not a number; the record of car '%s' is left out",
              text.cstr(), key, name.cstr());
      }
      continue;
    }
    qstring name, id;
    Key(key, sizeof(key), prefix, n, "car");
    tree->GetString(key, name, "");
    Key(key, sizeof(key), prefix, n, "car_id");
    tree->GetString(key, id, "");
    Key(key, sizeof(key), prefix, n, "date");
    const int d = tree->GetInt(key, 0);
    Key(key, sizeof(key), prefix, n, "flags");
    InsertAt(slot, t, d, tree->GetInt(key, 0), name.cstr(), id.cstr());
  }
  modified = false;
  return true;
}

int VLapRecords::FindSlot(int t) const {
  int n = 0;
  while (n < MAX_RECORDS && lapTime[n] != 0 && lapTime[n] <= t) n++;
  return n < MAX_RECORDS ? n : -1;
}

void VLapRecords::InsertAt(int n, int t, int date_, int flags_, const char* carName, const char* id) {
  for (int i = MAX_RECORDS - 1; i > n; i--) {
    lapTime[i] = lapTime[i - 1];
    date[i] = date[i - 1];
    flags[i] = flags[i - 1];
    car[i] = car[i - 1];
    carId[i] = carId[i - 1];
  }
  lapTime[n] = t;
  date[n] = date_;
  flags[n] = flags_;
  car[n] = carName ? carName : "";
  carId[n] = id ? id : "";
}

bool VLapRecords::Insert(int t, const char* carName, const char* id) {
  // A lap of no time is no lap (and would read as an empty slot).
  if (t <= 0) return false;
  const int n = FindSlot(t);
  if (n < 0) return false;
  InsertAt(n, t, static_cast<int>(Now()), 0, carName, id);
  modified = true;
  return true;
}

bool VLapRecords::Save(QInfo* tree, const char* prefix) {
  if (!modified) return true;
  if (!Store(tree, prefix)) {
    qwarn("VLapRecords:Save(); the lap records can't be stored under '%s'", prefix ? prefix : "");
    return false;
  }
  if (!tree->Write()) return false;
  modified = false;
  return true;
}

bool VLapRecords::Store(QInfo* tree, const char* prefix) const {
  if (!tree) return false;
  char key[300];
  // A tree where a key stands in a slot's place (a damaged file) cannot take
  // the slot: the save then fails and the records stay modified.
  bool ok = true;
  for (int n = 0; n < MAX_RECORDS; n++) {
    Key(key, sizeof(key), prefix, n, "laptime");
    ok = tree->SetInt(key, lapTime[n]) && ok;
    Key(key, sizeof(key), prefix, n, "date");
    ok = tree->SetInt(key, date[n]) && ok;
    Key(key, sizeof(key), prefix, n, "car");
    ok = tree->SetString(key, GetCar(n)) && ok;
    Key(key, sizeof(key), prefix, n, "car_id");
    ok = tree->SetString(key, GetCarId(n)) && ok;
    Key(key, sizeof(key), prefix, n, "flags");
    ok = tree->SetInt(key, flags[n]) && ok;
  }
  return ok;
}

void VLapRecords::Destroy() {
  for (int n = 0; n < MAX_RECORDS; n++) {
    lapTime[n] = date[n] = flags[n] = 0;
    car[n] = "";
    carId[n] = "";
  }
  modified = false;
}
