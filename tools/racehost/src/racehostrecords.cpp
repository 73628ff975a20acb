#include "racehostrecords.h"

#include <racehost/racehost.h>

#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vreplay.h>
#include <engine/session/vresultstable.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace {

// Who drives the car: the name the HUD and the results screen give its
// driver (Player, AI-1, ..., another machine's driver), one word.
std::string DriverText(const VCar* car) {
  const char* name = car ? VLapTiming::CarDriver(car) : nullptr;
  std::string text = name && *name ? name : "-";
  for (char& c : text)
    if (c == ' ' || c == '\t') c = '_';
  return text;
}

// printf into a string.
void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n > 0) text->append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

}  // namespace

std::string RaceHostRecords::NewOutFolder(const char* kind) {
  char name[64];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char format[48];
  std::snprintf(format, sizeof format, "out/%s-%%Y%%m%%d-%%H%%M%%S", kind);
  std::strftime(name, sizeof name, format, &tm);
  std::string path = name;
  // Two races in the same second get their own folders.
  for (int i = 2; fs::exists(path); i++) path = std::string(name) + "-" + std::to_string(i);
  return path;
}

std::string RaceHostRecords::LapText(int ms) {
  if (ms <= 0) return "-";
  char t[32];
  std::snprintf(t, sizeof t, "%d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
  return t;
}

std::string RaceHostRecords::FolderAtEnd(const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(out, ec)) {
    std::fprintf(stderr, "racehost: the output folder '%s' is gone (removed while the race host ran)%s%s\n",
                 out.string().c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
    return "";
  }
  const fs::path whole = fs::absolute(out, ec);
  return (ec ? out : whole).lexically_normal().string();
}

bool RaceHostRecords::MakeOutFolder(const std::string& asked, const char* kind, fs::path* out) {
  *out = asked.empty() ? fs::path(NewOutFolder(kind)) : fs::path(asked);
  std::error_code ec;
  fs::create_directories(*out, ec);
  if (ec || !fs::is_directory(*out)) {
    std::fprintf(stderr, "racehost: can't make the folder '%s'\n", out->string().c_str());
    return false;
  }
  return true;
}

bool RaceHostRecords::WriteText(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void RaceHostRecords::StartSettings(const fs::path& path, int width, int height,
                                    const std::string& settings) {
  WriteText(path,
            "; The race host's settings of this race; the rest come from vorta.ini.\n"
            "resolution\n{\n  width=" +
                std::to_string(width) + "\n  height=" + std::to_string(height) + "\n}\n" + settings);
  VManager::SetMainIniName(path.string().c_str());
}

void RaceHostRecords::WriteFile(const char* name, const std::string& text) {
  if (WriteText(out / name, text)) written->push_back(name);
}

bool RaceHostRecords::WriteResults(RaceHost& host, int laps, const std::vector<int>& retired) {
  const VResultsTable* results =
      host.GetRaceView() ? host.GetRaceView()->GetResults(VRace::SESSION_RACE) : nullptr;
  VScene* scene = host.GetManager()->GetScene();
  VLapTiming* timing = host.GetLapTiming();
  std::string text;
  Append(&text, "race on %s, %d laps, %d cars\n", host.GetTrack()->shortName.cstr(), laps,
         scene->GetCarCount());
  Append(&text, "pos car driver   grid laps  total       best lap\n");
  const int n = results ? results->GetCount() : 0;
  // Totals count from the green: the race's clock reaches it at a moment
  // of its own on each machine of a network race.
  const VRace* race = host.GetManager()->GetRace();
  const int green = race && race->GetState() >= VRace::RUNNING ? race->GetRaceStartTime() : 0;
  for (int i = 0; i < n; i++) {
    const VResultsTable::Entry* e = results->GetEntry(i);
    VCar* car = host.GetVehicle(e->carIndex);
    const bool gone = std::find(retired.begin(), retired.end(), e->carIndex) != retired.end();
    Append(&text, "%3d %3d %-8s %4d %4d  %-11s %s%s\n", i + 1, e->carIndex, DriverText(car).c_str(),
           e->gridPosition + 1, e->lapsDone, LapText(e->totalTime > 0 ? e->totalTime - green : 0).c_str(),
           LapText(e->bestLap).c_str(), gone ? "  retired" : "");
  }
  // Every lap of every car: the laps it completed. A lap still running
  // when the race ended has no time (the table holds its start there: the
  // run from the grid to the line for the first).
  for (int c = 0; c < scene->GetCarCount(); c++) {
    VSceneCar* car = scene->GetCar(c);
    const int completed = timing->GetCurrentLap(car);
    Append(&text, "car %d laps:", c);
    for (int l = 0; l < laps; l++)
      Append(&text, " %s", l < completed ? LapText(timing->GetLapTime(car, l)).c_str() : "-");
    Append(&text, "\n");
  }
  // When the race went green on this machine's race clock (a network
  // race's machines compare their records from there).
  if (race && race->GetState() >= VRace::RUNNING)
    Append(&text, "green at %d ms of the race clock\n", race->GetRaceStartTime());
  // Listed whenever it was written whole, also for a race broken off or
  // stopped at its time limit (its laps so far).
  if (!WriteText(out / "results.txt", text)) {
    std::fprintf(stderr, "racehost: can't write '%s': %s\n", (out / "results.txt").string().c_str(),
                 std::strerror(errno ? errno : EIO));
    return false;
  }
  written->push_back("results.txt");
  return true;
}

void RaceHostRecords::SaveReplay(RaceHost& host) {
  VReplay* replay = host.GetManager()->GetReplay(0);
  if (!replay || !replay->IsEnabled() || !replay->GetBuffer()) return;
  if (replay->Save((out / "race.rpl").string().c_str()))
    written->push_back("race.rpl");
  else
    std::fprintf(stderr, "racehost: the replay was not saved\n");
}

void RaceHostRecords::CopyEngineRecords(const std::string& track) {
  const fs::path trackDir = fs::path("data/tracks") / track;
  Copy("data/dump/laplog.txt");
  Copy("short_term.ini");
  Copy(trackDir / "bestlaps.ini");
  std::error_code ec;
  if (fs::is_directory(trackDir / "ghosts", ec))
    for (const fs::directory_entry& e : fs::directory_iterator(trackDir / "ghosts", ec)) Copy(e.path());
}

void RaceHostRecords::Copy(const fs::path& from) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return;
  // Written where the output folder is (the race run in that folder).
  if (fs::equivalent(from, out / from.filename(), ec)) {
    written->push_back(from.filename().string());
    return;
  }
  fs::copy_file(from, out / from.filename(), fs::copy_options::overwrite_existing, ec);
  if (ec)
    std::fprintf(stderr, "racehost: can't copy '%s': %s\n", from.string().c_str(), ec.message().c_str());
  else
    written->push_back(from.filename().string());
}
