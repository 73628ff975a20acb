/*
 * Saves pictures of a race as it runs: one for each of its first frames, and one for each of five
 * moments from the grid to the flag. Due reads the race and returns the moments now owed as bits,
 * changing nothing; AtMoments takes those pictures and marks them done. Both kinds go through
 * Take, which lists a name only once its file is written.
 */
#include "racehostpictures.h"

#include <racehost/racehost.h>

#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vsplash.h>
#include <engine/session/vstartlights.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qapp.h>
#include <tessel/qshell.h>
#include <world/worldforegroundnode.h>

#include <cstdio>

bool RaceHostPictures::Take(const std::string& name) {
  const std::string path = (out / name).string();
  if (!app || !app->GetShell() || !app->GetShell()->Screenshot(path.c_str())) {
    std::fprintf(stderr, "racehost: can't write the picture '%s'\n", path.c_str());
    return false;
  }
  written->push_back(name);
  return true;
}

void RaceHostPictures::FirstFrame(RaceHost& host, int count, int now, int state) {
  if (firstFrames >= count) return;
  char name[32];
  // Counted before the name is made, so the first is frame-001.tga; a failed picture still uses up
  // its number and gets its log line.
  std::snprintf(name, sizeof name, "frame-%03d.tga", ++firstFrames);
  Take(name);
  const auto* fade =
      static_cast<const WorldForegroundNode*>(host.GetManager()->GetSlot(VManager::SLOT_FOREGROUND).object);
  char line[96];
  std::snprintf(line, sizeof line, "%d %d %d %d %.3f\n", firstFrames, now, state, SplashIsActive() ? 1 : 0,
                fade ? double(fade->GetValue()) : 0.0);
  frameLog += line;
}

unsigned RaceHostPictures::Due(RaceHost& host, int frames, int now, int greenAt) const {
  const int state = host.GetManager()->GetRace()->GetState();
  VCar* local = host.GetVehicle(0);
  unsigned due = 0;
  // The grid once the fade-in from black is over.
  const auto* fadeIn =
      static_cast<const WorldForegroundNode*>(host.GetManager()->GetSlot(VManager::SLOT_FOREGROUND).object);
  // Without a foreground node there is no fade to wait for.
  if (!grid && frames >= 10 && (!fadeIn || fadeIn->GetValue() < 0.02f)) due |= GRID;
  if (!lights && state == VRace::START_LIGHTS && host.GetStartLights() &&
      host.GetStartLights()->GetShownStage() >= 2)
    due |= LIGHTS;
  // A negative greenAt means no green yet; with greenAt 5000 the picture is due from 8000 on.
  if (!green && greenAt >= 0 && now - greenAt >= 3000) due |= GREEN;
  if (!lap && host.GetLapTiming()->GetCurrentLap(local) >= 1) due |= LAP;
  if (!flag && (local->flags & VSceneCar::FLAG_FINISHED)) due |= FLAG;
  return due;
}

bool RaceHostPictures::MayTake(RaceHost& host, int firstFrameCount, int frames, int now, int greenAt) const {
  // True until the grid picture is taken, even while Due still returns 0.
  return firstFrames < firstFrameCount || !grid || Due(host, frames, now, greenAt) != 0;
}

void RaceHostPictures::AtMoments(RaceHost& host, int frames, int now, int greenAt) {
  const unsigned due = Due(host, frames, now, greenAt);
  // A failed Take leaves the moment unmarked, so the next call tries again if it is still due.
  if (due & GRID) grid = Take("1-grid.tga");
  if (due & LIGHTS) lights = Take("2-lights.tga");
  if (due & GREEN) green = Take("3-green.tga");
  if (due & LAP) lap = Take("4-lap1.tga");
  if (due & FLAG) flag = Take("5-flag.tga");
}
