/*
 * Keeps the gear of a car and carries out its shifts in simulated time. ProcessShiftRequests looks
 * at engine speed, shift buttons or direct gear buttons and records a shift as a target gear and a
 * start time. Integrate then works through it over later steps, changing gear through SetGear and
 * moving the clutch along a timed profile. A shiftStart of 0 means that no shift is running, and
 * new requests wait for that. Gear indices are 0 for neutral, 1 for reverse and 2 upwards for
 * first gear and beyond.
 */
#include <engine/vehicle/vgearbox.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vpartsettings.h>
#include <engine/vehicle/vracequery.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdint>
#include <cstdio>

#include "vpartkeys.h"

// SaveState and LoadState must change together with this size: 8 bytes of base record plus 3 * 4
// for gear, shift start and target.
static_assert(VGearBox::STATE_BYTES == 20, "the base record and three 32-bit integers");

namespace {

constexpr float kMaxRatio = 1000.0f;

// A shift start of 0 means "no shift": a shift starting at simulated time
// 0 (or moved back onto it) is dated 1 ms earlier, so that it runs.
int ShiftTime(int64_t t) {
  // The clamp comes before the cast because Integrate passes a 64-bit difference that may lie
  // outside the int range.
  if (t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return t == 0 ? -1 : int(t);
}

}  // namespace

VGearBox::VGearBox(VCarContext* car_) : car(car_) {
  name = "gearbox";
  for (int i = 0; i < GEAR_SLOTS; i++) {
    ratios[i] = 1;
    inertias[i] = 0;
  }
  VGearBox::Reset();
}

bool VGearBox::Load(QInfo* info, const char* prefix) {
  // A null or empty prefix reads the shifting keys under "engine"; the ratios further down come
  // from "gearbox" whatever the prefix.
  VPartKeys shifting(info, prefix && *prefix ? prefix : "engine");
  flags = 0;
  if (shifting.Int("shifting.automatic", 0)) flags |= AUTOMATIC;
  shiftUpRPM = shifting.Float("shifting.shift_up_rpm", 3500);
  shiftDownRPM = shifting.Float("shifting.shift_down_rpm", 2000);
  if (shifting.Int("shifting.fast", 0)) flags |= FAST;
  // Slot 0 is the time to open the clutch, 1 the pause in neutral, 2 the time to close it;
  // Integrate reads them by position. With the defaults an upshift takes 500 + 0 + 500 ms.
  upTiming[0] = shifting.Int("shifting.time_to_declutch", 500);
  upTiming[2] = shifting.Int("shifting.time_to_clutch", 500);
  upTiming[1] = shifting.Int("shifting.time_in_neutral", 0);
  downTiming[0] = shifting.Int("shifting.time_to_declutch_down", 0);
  downTiming[2] = shifting.Int("shifting.time_to_clutch_down", 0);
  downTiming[1] = shifting.Int("shifting.time_in_neutral_down", 0);
  speedShiftAllow = shifting.Float("shifting.speedshift_allow", 1000);
  badShiftPenalty = car ? car->GetSettings().badShiftPenalty : 250;

  VPartKeys gears(info, "gearbox");
  gearCount = gears.Int("gears", 4);
  // The cap keeps index d + 1 below inside the tables, whose slot 0 belongs to neutral.
  if (gearCount > MAX_GEAR) {
    qwarn("Too many gears defined (%d, max=%d)", gearCount, MAX_GEAR);
    gearCount = MAX_GEAR;
  } else if (gearCount < 0) {
    qwarn("VGearBox:Load(); gearbox.gears=%d is negative; using 0", gearCount);
    gearCount = 0;
  }
  for (int i = 0; i < GEAR_SLOTS; i++) {
    ratios[i] = 1;
    inertias[i] = 0;
  }
  char key[32];
  for (int d = 0; d < gearCount; d++) {
    std::snprintf(key, sizeof(key), "gear%d.ratio", d);
    // Key gear0 is reverse and lands in index 1, gear1 is first gear in index 2. The default count
    // of 4 therefore means reverse and three forward gears.
    ratios[d + 1] = gears.Float(key, 1.0f, kMaxRatio);
    std::snprintf(key, sizeof(key), "gear%d.inertia", d);
    inertias[d + 1] = gears.Float(key, 0);
  }
  // Equal speeds are reported too: without a gap between them an automatic box could shift up and
  // straight back down.
  if (!(shiftDownRPM < shiftUpRPM))
    qwarn("[%s] Shift UP RPM (%.f) should be greater than shift DOWN RPM (%.f)", car ? car->GetCarName() : "",
          double(shiftUpRPM), double(shiftDownRPM));
  return true;
}

void VGearBox::Reset() {
  VDriveLineComp::Reset();
  gear = 0;
  shiftStart = 0;
  targetGear = 0;
  buttonLatch = -1;
  lockout = 0;
  neutralTime = 0;
  gearBeforeNeutral = 0;
}

bool VGearBox::LoadState(QByteReader* in) {
  float v, a;
  // The whole record is read and checked before anything is set, so a rejected one leaves the box
  // as it was.
  bool ok = ReadBaseState(in, &v, &a);
  const int32_t index = in->S32LE();
  const int32_t start = in->S32LE();
  const int32_t target = in->S32LE();
  ok = ok && in->Ok();
  if (ok && (index < 0 || index > MAX_GEAR || target < 0 || target > MAX_GEAR)) {
    qwarn("VGearBox:LoadState(); gear %d or target %d not in 0..%d; state not applied", int(index),
          int(target), MAX_GEAR);
    return false;
  }
  if (!ok) {
    qwarn("VGearBox:LoadState(); damaged state record; not applied");
    return false;
  }
  ApplyBaseState(v, a);
  // The gear with its ratio and inertia: a gear index alone would leave the
  // previous gear's ratio in force.
  SetGear(index);
  shiftStart = start;
  targetGear = target;
  return true;
}

bool VGearBox::SaveState(QByteWriter* out) const {
  VDriveLineComp::SaveState(out);
  out->S32LE(gear);
  out->S32LE(shiftStart);
  out->S32LE(targetGear);
  return out->Ok();
}

// Index, ratio and inertia change together, and PrepareDriveLine comes last so that it runs with
// the new values in place. An index out of range changes nothing.
void VGearBox::SetGear(int index) {
  if (index < 0 || index > MAX_GEAR) {
    qwarn("VGearBox:SetGear(%d) out of range", index);
    return;
  }
  gear = index;
  SetRatio(ratios[index]);
  inertia = inertias[index];
  if (car) car->PrepareDriveLine();
}

// Only the table changes. If this is the engaged gear, the old ratio stays in force until the next
// SetGear.
void VGearBox::SetGearRatio(int index, float r) {
  if (index >= 0 && index < GEAR_SLOTS) ratios[index] = r;
}

bool VGearBox::IsAutomatic() const {
  if (flags & AUTOMATIC) return true;
  if (!car) return false;
  return car->GetSettings().autoShift || (car->GetCarFlags() & VCarContext::CAR_AI);
}

// A true result also guarantees a car and a control source, which ProcessDirectButtons uses
// without a check. AI cars count as automatic and so never shift freely.
bool VGearBox::FreeShifting() const {
  if (!car || IsAutomatic()) return false;
  const VControlSource* src = car->GetControlSource();
  return src && (src->GetFlags() & VControlSource::FREE_SHIFTING);
}

void VGearBox::PlayShiftSample(bool in) {
  if (car) car->PlaySound(in ? VCarContext::SOUND_SHIFT_IN : VCarContext::SOUND_SHIFT_OUT);
}

void VGearBox::StartShift(int now, const int timing[3]) {
  shiftStart = ShiftTime(now);
  for (int i = 0; i < 3; i++) activeTiming[i] = timing[i];
}

void VGearBox::ShiftUp(int now) {
  // In the top gear the press is still latched, so holding the button counts as one request that
  // led nowhere.
  if (gear >= gearCount) {
    buttonLatch = VControlSource::SHIFTUP;
    return;
  }
  const bool ai = (car->GetCarFlags() & VCarContext::CAR_AI) != 0;
  StartShift(now, upTiming);
  if (ai) lockout = AI_SHIFT_LOCKOUT;
  VEngine* engine = car->GetEngine();
  if (engine && ((car->GetCarFlags() & VCarContext::CAR_CUT_THROTTLE) || ai))
    engine->SetFlags(VEngine::SHIFT_CUT);
  // Reverse goes up to neutral and neutral to first gear, index 2; above that it is the next
  // index, such as 3 to 4.
  targetGear = gear == 0 ? 2 : gear == 1 ? 0 : gear + 1;
  if (engine) engine->StartJitter();
  PlayShiftSample(false);
  buttonLatch = VControlSource::SHIFTUP;
}

void VGearBox::ShiftDown(int now) {
  if (gear == 1) {
    buttonLatch = VControlSource::SHIFTDOWN;
    return;
  }
  const bool ai = (car->GetCarFlags() & VCarContext::CAR_AI) != 0;
  StartShift(now, downTiming);
  VEngine* engine = car->GetEngine();
  if (ai) {
    lockout = AI_SHIFT_LOCKOUT;
  } else if (engine) {
    // A blip takes precedence over a throttle cut. Either flag stays set until Integrate ends the
    // timed shift.
    if (car->GetBlipThrottle() > 0)
      engine->SetFlags(VEngine::SHIFT_BLIP);
    else if (car->GetCarFlags() & VCarContext::CAR_CUT_THROTTLE)
      engine->SetFlags(VEngine::SHIFT_CUT);
  }
  targetGear = gear == 0 ? 1 : gear == 2 ? 0 : gear - 1;
  if (engine) engine->StartJitter();
  PlayShiftSample(false);
  buttonLatch = VControlSource::SHIFTDOWN;
}

void VGearBox::ProcessDirectButtons(int now) {
  const VControlSource* src = car->GetControlSource();
  // The buttons act as lever positions: with none pressed this stays 0, neutral, and with several
  // the lowest control code wins.
  int wanted = 0;
  for (int c = VControlSource::SHIFT_R; c <= VControlSource::SHIFT_9; c++) {
    if (src->GetControlValue(c) != 0) {
      wanted = c - VControlSource::SHIFT_R + 1;
      break;
    }
  }
  // A button of a gear the box does not have ("shift_9" asks for index 10,
  // beyond the nine gears; "shift_5" on a four-gear box) is a lever slot
  // without a gear: neutral.
  if (wanted > gearCount) wanted = 0;
  if (wanted == gear) return;
  if (wanted == 0) {
    gearBeforeNeutral = gear;
    SetGear(0);
    neutralTime = now;
    return;
  }
  // Dating the shift from the moment the lever reached neutral, with no delay, lets Integrate
  // engage the gear as soon as simulated time has passed that moment.
  shiftStart = neutralTime != 0 ? neutralTime : ShiftTime(now);
  targetGear = wanted;
  engageDelay = 0;
}

void VGearBox::ProcessShiftRequests() {
  if (!car) return;
  const int now = car->GetSimTime();
  const bool ai = (car->GetCarFlags() & VCarContext::CAR_AI) != 0;
  VControlSource* src = car->GetControlSource();
  auto control = [src](int type) { return src ? src->GetControlValue(type) : 0.0f; };

  // A request needs an idle box, a released button and an expired lockout; otherwise a held button
  // would shift again after each completed shift.
  bool mayRequest = shiftStart == 0 && buttonLatch < 0 && lockout <= 0;
  if (mayRequest) {
    const VRaceQuery* race = car->GetRace();
    if (race && !race->CanShift(IsAutomatic())) mayRequest = false;
  }
  if (mayRequest) {
    bool buttons = true;
    if (IsAutomatic()) {
      bool shifted = false;
      // Neutral and reverse are left to the buttons; the automatic only moves between forward
      // gears, and the test for gear > 2 stops it at first.
      if (gear != 0 && gear != 1) {
        const VEngine* engine = car->GetEngine();
        const float rpm = engine ? engine->GetRPM() : 0;
        if (rpm > shiftUpRPM && gear < gearCount) {
          ShiftUp(now);
          shifted = true;
        } else if (rpm < shiftDownRPM && gear > 2) {
          ShiftDown(now);
          shifted = true;
        }
      }
      // A driver with an automatic box may still use the buttons in a step where the box itself
      // did not shift.
      buttons = !shifted && !ai;
    } else if (FreeShifting()) {
      ProcessDirectButtons(now);
      buttons = false;
    }
    if (buttons) {
      if (control(VControlSource::SHIFTUP) != 0)
        ShiftUp(now);
      else if (control(VControlSource::SHIFTDOWN) != 0)
        ShiftDown(now);
    }
  }
  // An AI car has no button to release. For an automatic shift without a press the control reads
  // 0, so the latch goes in this same call.
  if (ai)
    buttonLatch = -1;
  else if (buttonLatch >= 0 && control(buttonLatch) == 0)
    buttonLatch = -1;
}

void VGearBox::Integrate() {
  VDriveLineComp::Integrate();
  // The lockout counts calls of Integrate, not milliseconds.
  if (lockout > 0) lockout--;
  if (shiftStart == 0 || !car) return;
  const int64_t e = int64_t(car->GetSimTime()) - shiftStart;

  if (FreeShifting()) {
    // Free shifting leaves the clutch to the driver: the gear goes in once the delay has passed,
    // and the timed profile below is skipped.
    if (e > engageDelay) {
      SetGear(targetGear);
      PlayShiftSample(gear != 0);
      shiftStart = 0;
    }
    return;
  }

  // Timed shift. The clutch baseline is what the automatic clutch (the
  // engine's anti-stall) holds already.
  VDriveLine* dl = car->GetDriveLine();
  const bool autoclutch = (car->GetCarFlags() & VCarContext::CAR_AUTO_CLUTCH) != 0;
  float baseline = 0;
  if (dl && dl->IsAutomaticClutch())
    baseline = dl->GetClutchPedal();
  else if (autoclutch && dl)
    dl->SetAutomaticClutch(true);

  // Example with 500, 0, 500 from index 2 to 3: at 250 ms the clutch value is 0.5, at 500 ms gear
  // 3 goes in with the value 1, at 750 ms it is back to 0.5, and at 1000 ms the shift ends.
  const int64_t D = activeTiming[0], N = activeTiming[1], C = activeTiming[2];
  float value;
  if (gear != targetGear) {
    // Without FAST the gear waits for the shift button to be released; until then the box stays in
    // neutral with the clutch open.
    const bool mayEngage = (flags & FAST) || buttonLatch < 0;
    if (e >= D + N && mayEngage) {
      SetGear(targetGear);
      PlayShiftSample(true);
      value = 1;
    } else if (e < D) {
      // Rising in steps of 0.001 while the clutch opens.
      value = D > 0 ? float((e * 1000) / D) * 0.001f : 1.0f;
    } else if (targetGear != 0) {
      if (gear != 0) SetGear(0);
      value = 1;
    } else {
      // Neutral as the target needs no pause, so the start moves back by N and the closing phase
      // begins now. With 100, 50, 100 a shift 100 ms old counts as 150, which is D + N.
      shiftStart = ShiftTime(int64_t(shiftStart) - N);
      SetGear(0);
      PlayShiftSample(true);
      value = 1;
    }
  } else if (e >= C + D + N) {
    shiftStart = 0;
    if (VEngine* engine = car->GetEngine()) engine->ClearFlags(VEngine::SHIFT_CUT | VEngine::SHIFT_BLIP);
    value = 0;
  } else {
    value = C > 0 ? 1.0f - float(((e - D - N) * 1000) / C) * 0.001f : 1.0f;
  }

  if (!autoclutch || !dl) return;
  // The profile may open the clutch further than the anti-stall does, but not close it below that.
  if (value < baseline) value = baseline;
  const VRaceQuery* race = car->GetRace();
  if (!race || race->IsRacing()) {
    // A driver pressing the clutch harder than the profile wins.
    if (car->GetClutch() < value) dl->SetClutchApplication(value);
  } else {
    dl->SetClutchApplication(1);
  }
}

const char* VGearBox::GetGearName() const {
  static const char* const kNames[GEAR_SLOTS] = {"N",   "R",   "1st", "2nd", "3rd",
                                                 "4th", "5th", "6th", "7th", "8th"};
  return gear >= 0 && gear < GEAR_SLOTS ? kNames[gear] : "G??";
}

char VGearBox::GetGearChar() const {
  if (gear == 0) return 'N';
  if (gear == 1) return 'R';
  // Index 2 gives '1' and index 9 gives '8', one digit for each forward gear.
  return char('0' + (gear - 1));
}

int VGearBox::GetGearNumber() const {
  if (gear == 0) return 0;
  if (gear == 1) return -1;
  return gear - 1;
}

// Takes the numbers GetGearNumber returns: -1 for reverse, 0 for neutral, and for example 3 for
// index 4.
void VGearBox::SetGearNumber(int n) {
  // Only numbers of the nine gears: another would index past the tables.
  if (n < -1 || n > MAX_GEAR - 1) {
    qwarn("VGearBox:SetGearNumber(%d) out of range", n);
    return;
  }
  if (n == -1)
    gear = 1;
  else if (n == 0)
    gear = 0;
  else
    gear = n + 1;
}
