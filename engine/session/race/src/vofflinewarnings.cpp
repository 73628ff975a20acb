/*
 * Turns the focus car's assist timers for no wheel, off road and no velocity into a countdown
 * text, a timer reset or a placing of the car back on the track. CheckWarnings enters through the
 * race hooks, and VRace::FrameUpdate runs it just before the race's own Update. The race's
 * FLAG_WARNING remembers that a warning was put up, so the info text is cleared once when the
 * cause is gone and is otherwise left to other messages.
 */
#include <engine/session/vofflinewarnings.h>

#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <cstddef>
#include <cstdio>

#include <tessel/qlanguage.h>

namespace {

// The locale's text with its one "%d" filled; a text with any other
// conversion (a damaged language file) is shown as it stands.
void FormatCount(const char* format, int value, char* out, size_t size) {
  int conversions = 0;
  bool plain = true;
  for (const char* p = format; *p; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    conversions++;
    if (p[1] != 'd') plain = false;
  }
  // Without a conversion the surplus argument is ignored and "%%" still prints as one percent
  // sign.
  if (plain && conversions <= 1)
    std::snprintf(out, size, format, value);
  else
    std::snprintf(out, size, "%s", format);
}

}  // namespace

void VOfflineWarnings::FillRaceHooks(VRaceHooks* hooks) {
  hooks->checkWarnings = CheckWarnings;
}

float VOfflineWarnings::GetNearestCarDistance(const VSceneCar* car, bool skipFlagged) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  const float length = track ? track->trackLength : 0;
  // Stays NO_CAR_DISTANCE when no other car counts, so callers can compare the result without a
  // special case.
  float nearest = NO_CAR_DISTANCE;
  for (int i = 0; scene && i < scene->GetCarCount(); i++) {
    const VSceneCar* other = scene->GetCar(i);
    if (other == car || (other->flags & VSceneCar::FLAG_HIDDEN)) continue;
    if (skipFlagged &&
        (other->raceFlags & (VSceneCar::RACE_FLAG_DISQUALIFIED | VSceneCar::RACE_FLAG_CAR_PROBLEM)))
      continue;
    // Both ways across the start line: a car just behind is near.
    const float d = std::fabs(VRace::GetTrackDistance(car, other, length));
    if (d < nearest) nearest = d;
  }
  return nearest;
}

void VOfflineWarnings::CheckWarnings(VRace* race) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  VSceneCar* car = scene ? scene->GetFocusCar() : nullptr;
  if (!car) return;
  const struct {
    int which;
    int allowed;
    const char* text;
  } cases[] = {{VSceneCar::TIMER_NO_WHEEL, vmgr->GetAssistTimeNoWheel(), "racing.wheel_warn"},
               {VSceneCar::TIMER_OFF_ROAD, vmgr->GetAssistTimeOffroad(), "racing.offroad_warn"},
               {VSceneCar::TIMER_NO_VELOCITY, vmgr->GetAssistTimeNoVelocity(), "racing.velocity_warn"}};
  // The order is the priority: the first timer past half its allowance decides the frame, as every
  // path from there returns.
  for (const auto& c : cases) {
    if (c.allowed <= 0) continue;
    const int t = car->GetAssistTime(c.which);
    // With 10000 allowed, nothing shows up to 5000; the second half is the warning time.
    if (t <= c.allowed / 2) continue;
    if (GetNearestCarDistance(car, false) < float(vmgr->GetAssistDistanceReset())) {
      car->ResetAssistTimer(c.which);
      return;
    }
    if (t > c.allowed) {
      if (const VRaceHooks* h = &VRace::GetHooks(); h->placeCarOnTrack) h->placeCarOnTrack(car, -1, true);
      return;
    }
    VInfoPaint* info = vmgr->GetInfoPaint();
    QLanguage* locale = vmgr->GetLocale();
    if (info && locale) {
      char text[256];
      // Rounded up to whole seconds: 1 ms left still reads 1, and 0 shows only when the allowance
      // is just used up.
      FormatCount(locale->GetString(c.text, c.text), (c.allowed - t + 999) / 1000, text, sizeof(text));
      info->SetText(text);
    }
    race->SetFlag(VRace::FLAG_WARNING, true);
    return;
  }
  if (race->GetFlags() & VRace::FLAG_WARNING) {
    if (VInfoPaint* info = vmgr->GetInfoPaint()) info->ClearText();
    race->SetFlag(VRace::FLAG_WARNING, false);
  }
}
