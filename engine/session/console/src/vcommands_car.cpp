// Console words of cars and drivers: driving aids and gearbox mode, the
// computer driver, the set-up (parts by index), engine, lights, visibility,
// reload and reset, race flags and penalty. The set-up words and the aids
// act on the local car (the first that is not a network car), the display
// and AI-tuning words on the focused one. The car model is reached through
// VCarCommandTarget; nothing is written back to a car file.
#include <engine/session/execcommand.h>
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/session/vcarcommandtarget.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/track/vtrack.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <engine/session/vcommandbuiltins.h>

namespace {

// 180 / pi. Dividing by it turns a typed angle into radians: 10 degrees become about 0.1745.
constexpr float kDegreesPerRadian = 57.29578f;
// Sources opened beyond the console, command files and the engine.
constexpr uint32_t kFromNetwork = VCommandSourceBit(VCMD_NETWORK);
constexpr uint32_t kFromScriptAndNetwork = VCommandSourceBit(VCMD_SCRIPT) | VCommandSourceBit(VCMD_NETWORK);

// While null, CommandAISmooth rebuilds the best line through the track overlays; a procedure set
// here takes their place.
CommandBestLineProc g_bestLine = nullptr;

// The lookups chain from manager to scene to car to command target, and a null at one stage comes
// out as null at the end. They run anew for each command, so no car pointer is kept here between
// commands.
VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}
VSceneCar* LocalCar() {
  VScene* s = Scene();
  return s ? s->GetLocalCar() : nullptr;
}
VSceneCar* FocusCar() {
  VScene* s = Scene();
  return s ? s->GetFocusCar() : nullptr;
}
VCarCommandTarget* Target(VSceneCar* car) {
  return car ? car->GetCommandTarget() : nullptr;
}

// The text of a locale key ("?key?" when the manager has no such text).
void PrintLocale(const char* key) {
  QLanguage* lang = vmgr ? vmgr->GetLocale() : nullptr;
  if (lang)
    CommandPrintf("%s", lang->GetString(key));
  else
    CommandPrintf("?%s?", key);
}

// The argument text from a position behind the word; a line that ends
// before it gives the empty text (never a read past the line's end).
const char* At(const char* args, size_t pos) {
  // Stopping at the terminator turns a missing value into the empty text, which atof reads as 0.
  // For the arguments "3 0.5" position 2 gives "0.5", for "3" alone it gives "".
  const size_t len = std::strlen(args);
  return args + (pos < len ? pos : len);
}

// --- Driving aids and gearbox ------------------------------------------------

void Aid(VCarCommandTarget::Aid aid, bool on, const char* onKey, const char* offKey) {
  // The on and off words share this path and pass both keys, so the reply follows the state just
  // set. Without a local car the no-car text is printed and nothing changes.
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) {
    PrintLocale("errors.no_car");
    return;
  }
  t->SetAid(aid, on);
  PrintLocale(on ? onKey : offKey);
}

void CommandAbsOn(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_ABS, true, "drive_aids.abs_on", "drive_aids.abs_off");
}
void CommandAbsOff(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_ABS, false, "drive_aids.abs_on", "drive_aids.abs_off");
}
void CommandAslOn(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_ASL, true, "drive_aids.asl_on", "drive_aids.asl_off");
}
void CommandAslOff(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_ASL, false, "drive_aids.asl_on", "drive_aids.asl_off");
}
void CommandTcOn(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_TRACTION_CONTROL, true, "drive_aids.tc_on", "drive_aids.tc_off");
}
void CommandTcOff(const VCommandCall&) {
  Aid(VCarCommandTarget::AID_TRACTION_CONTROL, false, "drive_aids.tc_on", "drive_aids.tc_off");
}

void CommandAutomatic(const VCommandCall&) {
  // The gearbox mode is a flag of the manager, not a setting of the car, so the word works with no
  // car in the scene. Without a manager it does nothing and prints nothing.
  if (!vmgr) return;
  vmgr->SetFlag(VManager::AUTO_SHIFT, true);
  PrintLocale("gearbox.switch_to_automatic");
}
void CommandManual(const VCommandCall&) {
  if (!vmgr) return;
  vmgr->SetFlag(VManager::AUTO_SHIFT, false);
  PrintLocale("gearbox.switch_to_manual");
}

// --- Computer driver ----------------------------------------------------------

void CommandAIOn(const VCommandCall&) {
  // Acts on the local car through its command target, while the learning words below work on the
  // robot of the focused car.
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) {
    PrintLocale("errors.no_car");
    return;
  }
  t->EnableAI();
  PrintLocale("ai.enable");
}
void CommandAIOff(const VCommandCall&) {
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) {
    PrintLocale("errors.no_car");
    return;
  }
  t->DisableAI();
  PrintLocale("ai.disable");
}

// A true result also proves that vmgr and the current track are set. CommandAISmooth relies on
// that when it uses both after this test.
bool TrackHasSplines() {
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return track && track->spline.GetLineCount() > 0;
}

void CommandAILearnOn(const VCommandCall&) {
  VRobot* robot = VRobot::Of(FocusCar());
  if (!robot) return;
  // The state is tested before the track, so a robot that is already learning gets that reply even
  // on a track without splines. Where no robot is found there is no reply.
  if (robot->GetState() == VRobot::STATE_LEARN) {
    CommandPrintf("AI: is already learning");
  } else if (!TrackHasSplines()) {
    PrintLocale("ai.learn_fail");
  } else {
    robot->SetLearning(true);
    CommandPrintf("AI: started learning");
  }
}

void CommandAILearnOff(const VCommandCall&) {
  VRobot* robot = VRobot::Of(FocusCar());
  if (!robot) return;
  if (robot->GetState() != VRobot::STATE_LEARN) {
    CommandPrintf("AI: learning is already off");
  } else {
    robot->SetLearning(false);
    CommandPrintf("AI: stopped learning");
  }
}

// "ai learn save" and "ai save": the line being learned once it is
// complete, else the lines in use.
void CommandAISave(const VCommandCall&) {
  VRobot* robot = VRobot::Of(FocusCar());
  if (!robot) return;
  CommandPrintf("AI: Storing current race line");
  // A learning robot tries its new line first. When SaveLearnedLine gives false, control falls
  // through to SaveLines, so an unfinished line does not keep the lines in use from being stored.
  // The message above is printed before either attempt and tells nothing of the outcome.
  if (robot->GetState() == VRobot::STATE_LEARN && robot->SaveLearnedLine()) return;
  robot->SaveLines();
}

void CommandAISmooth(const VCommandCall& call) {
  const int n = std::atoi(call.args);
  VRobot* robot = VRobot::Of(LocalCar());
  if (!robot || !robot->GetLines() || !TrackHasSplines()) return;
  robot->GetLines()->SmoothStartFinish(n);
  // An installed builder gets the track and the smoothed lines, and the overlays are then left
  // alone. With neither a builder nor overlays the lines are still smoothed, but no best line is
  // rebuilt.
  if (g_bestLine) {
    g_bestLine(vmgr->GetCurrentTrack(), robot->GetLines());
  } else if (VTrackOverlays* overlays = vmgr->GetTrackOverlays()) {
    // The best line follows the smoothed lines.
    if (VTrack* track = vmgr->GetCurrentTrack())
      overlays->GetBestLine().Build(track->spline, *robot->GetLines());
  }
}

// The number goes straight into the robot's field without a reply, and text that is no number sets
// 0. The offset word below works the same way.
void CommandAIPerformance(const VCommandCall& call) {
  if (VRobot* robot = VRobot::Of(FocusCar())) robot->performance = float(std::atof(call.args));
}
void CommandAIUOffset(const VCommandCall& call) {
  if (VRobot* robot = VRobot::Of(FocusCar())) robot->uOffset = float(std::atof(call.args));
}

// --- Set-up by part index -----------------------------------------------------

// One indexed set-up word: the index is read behind the word, the value two
// characters further.
struct IndexedWord {
  // Must equal the installed word's text, trailing blank included, since CommandIndexed finds its
  // row by comparing the two.
  const char* word;
  VCarCommandTarget::Part part;
  VCarCommandTarget::Setting setting;
  // True for values typed in degrees, which are turned into radians before they reach the car.
  bool degrees;
  const char* rangeReply;  // null: an index out of range is ignored silently
  int diffType;            // a differential word: the type it needs (0: any part)
  // Needed in each row whose diffType is not 0, because it is printed without a null test. Its
  // format takes an int and then a string.
  const char* typeReply;
};

// A new set-up word needs a row here and another in InstallCarDriverWords. The range replies take
// two ints, the index given and the last one allowed; the wheel words have none, so a bad wheel
// index passes in silence.
const IndexedWord kIndexed[] = {
    {"arbrate ", VCarCommandTarget::PART_SUSPENSION, VCarCommandTarget::SET_ARB_RATE, false,
     "Suspension index %d out of range, 0-%d.", 0, nullptr},
    {"camber ", VCarCommandTarget::PART_WHEEL, VCarCommandTarget::SET_CAMBER, true, nullptr, 0, nullptr},
    {"toe ", VCarCommandTarget::PART_WHEEL, VCarCommandTarget::SET_TOE, true, nullptr, 0, nullptr},
    {"difflockcoeff ", VCarCommandTarget::PART_DIFFERENTIAL, VCarCommandTarget::SET_DIFF_LOCKING, false,
     "Differential index %d out of range, 0-%d.", VCarCommandTarget::DIFF_VISCOUS,
     "Setting the diff-LockingCoefficent is only valid for viscous differentials (current type for diff %d: "
     "%s."},
    {"diffpowerratio ", VCarCommandTarget::PART_DIFFERENTIAL, VCarCommandTarget::SET_DIFF_POWER_RATIO, false,
     "Differential index %d out of range, 0-%d.", VCarCommandTarget::DIFF_LSD,
     "Setting the diff-PowerRatio is only valid for LSD differentials (current type for diff %d: %s."},
    {"diffpreloadtorque ", VCarCommandTarget::PART_DIFFERENTIAL, VCarCommandTarget::SET_DIFF_PRELOAD, false,
     "Differential index %d out of range, 0-%d.", VCarCommandTarget::DIFF_LSD,
     "Setting the diff-PreloadTorque is only valid for LSD differentials (current type for diff %d: %s."},
    {"diffcoastratio ", VCarCommandTarget::PART_DIFFERENTIAL, VCarCommandTarget::SET_DIFF_COAST_RATIO, false,
     "Differential index %d out of range, 0-%d.", VCarCommandTarget::DIFF_LSD,
     "Setting the diff-CoastRatio is only valid for LSD differentials (current type for diff %d: %s."},
    {"gearratio ", VCarCommandTarget::PART_GEAR, VCarCommandTarget::SET_GEAR_RATIO, false,
     "Gear index %d out of range, 0-%d.", 0, nullptr},
    {"wingangle ", VCarCommandTarget::PART_WING, VCarCommandTarget::SET_WING_ANGLE, true,
     "Wing index %d out of range, 0-%d.", 0, nullptr},
    {"suspstifffactor ", VCarCommandTarget::PART_SUSPENSION, VCarCommandTarget::SET_STIFFNESS_FACTOR, false,
     "Suspension index %d out of range, 0-%d.", 0, nullptr},
    {"suspdampfactor ", VCarCommandTarget::PART_SUSPENSION, VCarCommandTarget::SET_DAMPING_FACTOR, false,
     "Suspension index %d out of range, 0-%d.", 0, nullptr},
    {"suspheight ", VCarCommandTarget::PART_SUSPENSION, VCarCommandTarget::SET_HEIGHT, false,
     "Suspension index %d out of range, 0-%d.", 0, nullptr},
};

// One handler serves the whole table: the text of the called word picks the row, and the row gives
// the part, the setting, the unit and the replies. For "camber 1 -2.5" the index is 1, the value
// text starts at position 2, and -2.5 degrees reach SetPartValue as about -0.0436 radians.
void CommandIndexed(const VCommandCall& call) {
  const IndexedWord* w = nullptr;
  for (const IndexedWord& e : kIndexed)
    if (std::strcmp(e.word, call.word->text) == 0) w = &e;
  if (!w) return;
  const int index = std::atoi(call.args);
  // Position 2 fits an index of one digit and a blank. After two digits it lands on the blank,
  // which atof skips, so "12 3.5" still gives 3.5.
  float value = float(std::atof(At(call.args, 2)));
  if (w->degrees) value /= kDegreesPerRadian;
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) return;
  const int count = t->GetPartCount(w->part);
  // Gears: the index may equal the count (neutral is slot 0).
  const int last = w->part == VCarCommandTarget::PART_GEAR ? count : count - 1;
  // With 4 wheels the last index is 3, with 6 gears it is 6. For parts other than gears a count of
  // 0 makes last -1, so no index passes.
  if (index < 0 || index > last) {
    if (w->rangeReply) CommandPrintf(w->rangeReply, index, last);
    return;
  }
  // Comes after the range check because the type is looked up by index. A preload word aimed at a
  // viscous differential, for example, is answered with the name of the current type, and the
  // setting stays as it was.
  if (w->diffType && t->GetDifferentialType(index) != w->diffType) {
    CommandPrintf(w->typeReply, index, t->GetDifferentialTypeName(index));
    return;
  }
  t->SetPartValue(w->setting, index, value);
}

// The front wheels (0, 1) take the share v of the brake force, the rear
// wheels (2, 3) 1 - v. A share outside 0..1 would make a brake push the
// wheel on: refused.
void CommandBrakeBalance(const VCommandCall& call) {
  const float v = float(std::atof(call.args));
  VCarCommandTarget* t = Target(LocalCar());
  // Wheels 0 to 3 are written below, so a car with fewer than four is left unchanged, without a
  // reply.
  if (!t || t->GetPartCount(VCarCommandTarget::PART_WHEEL) < 4) return;
  // The negated form also refuses NaN, which atof returns for the text "nan"; testing v < 0 || v >
  // 1 would let it through.
  if (!(v >= 0 && v <= 1)) {
    CommandPrintf("** Brake balance %.2f outside 0..1\n", v);
    return;
  }
  // A share of 0.6 gives wheels 0 and 1 the value 0.6 each, and wheels 2 and 3 the value 0.4 each.
  for (int i = 0; i < 4; i++) t->SetPartValue(VCarCommandTarget::SET_BRAKE_SHARE, i, i < 2 ? v : 1 - v);
}

void CenterOfGravity(const VCommandCall& call, int axis) {
  const float v = float(std::atof(call.args));
  VCarCommandTarget* t = Target(FocusCar());
  if (!t) return;
  // The whole vector is read, one component replaced and the vector set again, so the other two
  // axes keep their values. The conditional below yields the component itself and not a copy,
  // which is why it can be assigned to.
  DVector3 cg = t->GetCenterOfGravity();
  (axis == 0 ? cg.x : axis == 1 ? cg.y : cg.z) = v;
  t->SetCenterOfGravity(cg);
}
void CommandCGX(const VCommandCall& call) {
  CenterOfGravity(call, 0);
}
void CommandCGY(const VCommandCall& call) {
  CenterOfGravity(call, 1);
}
void CommandCGZ(const VCommandCall& call) {
  CenterOfGravity(call, 2);
}

void CommandGrip(const VCommandCall& call) {
  const float v = float(std::atof(call.args));
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) return;
  CommandPrintf("Setting player grip to %.2f.\n", v);
  t->SetGrip(v);
}

void CommandScaleCar(const VCommandCall& call) {
  const float v = float(std::atof(call.args));
  if (VCarCommandTarget* t = Target(LocalCar())) t->Scale(v);
}

void CommandEtorvixSpare(const VCommandCall& call) {
  const int index = std::atoi(call.args);
  // Same layout as the indexed set-up words: "3 0.5" sets spare 3 to 0.5, and a missing value
  // counts as 0.
  const float v = float(std::atof(At(call.args, 2)));
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) {
    CommandPrintf("** etorvix spare: no car found\n");
    return;
  }
  CommandPrintf("Set eTorvix spare %d to %.3f\n", index, v);
  t->SetSpare(index, v);
}

// --- Car actions ----------------------------------------------------------------

void CommandHoverOn(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(LocalCar())) t->SetAid(VCarCommandTarget::AID_HOVER, true);
}
void CommandHoverOff(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(LocalCar())) t->SetAid(VCarCommandTarget::AID_HOVER, false);
}

// Answers with the no-car text when there is no target, whereas the hover and engine words around
// it stay silent.
void Lights(bool on) {
  VCarCommandTarget* t = Target(LocalCar());
  if (!t) {
    PrintLocale("errors.no_car");
    return;
  }
  t->SetLights(on);
}
void CommandLightsOn(const VCommandCall&) {
  Lights(true);
}
void CommandLightsOff(const VCommandCall&) {
  Lights(false);
}

void CommandStartEngine(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(LocalCar())) t->StartEngine();
}
void CommandStopEngine(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(LocalCar())) t->StopEngine();
}

void CommandCarHide(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(FocusCar())) t->Hide();
}
void CommandCarShow(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(FocusCar())) t->Show();
}

// Passes null where the word with a trailing blank passes a folder name. The two are separate
// entries in the word table.
void CommandReloadCar(const VCommandCall&) {
  if (VCarCommandTarget* t = Target(FocusCar())) t->Reload(nullptr);
}

// Another car folder: only a plain name of an installed car, so that a
// missing folder never tears the running car down.
void CommandReloadCarFolder(const VCommandCall& call) {
  VCarCommandTarget* t = Target(FocusCar());
  if (!t) return;
  const char* name = call.args;
  // A leading dot is refused, which rules out "." and "..", and the characters accepted below
  // include no slash, so the name stays a single folder under "data/cars". With at most 64
  // characters the path needs 83 bytes including its terminator, which fits the 128 of the buffer.
  bool plain = name[0] != 0 && name[0] != '.' && std::strlen(name) <= 64;
  for (const char* p = name; plain && *p; p++) {
    const char c = *p;
    plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.' || c == ' ';
  }
  char path[128];
  if (plain) std::snprintf(path, sizeof(path), "data/cars/%s/car.ini", name);
  // The order matters: path is filled for a plain name only, and testing !plain first keeps an
  // unfilled buffer from being read.
  if (!plain || !QFileExists(path)) {
    CommandPrintf("** Car '%.40s' is not installed\n", name);
    return;
  }
  t->Reload(name);
}

void CommandResetCar(const VCommandCall& call) {
  // Finding a local car also proves that vmgr is set, as the car is reached through it; the call
  // below depends on that.
  if (!LocalCar()) {
    CommandPrintf("No local car found.\n");
    return;
  }
  // "reset car" has nine characters, so line + 9 is whatever follows it: "reset car 250" gives
  // 250, and the bare word gives -1.
  const int d = std::strlen(call.line) >= 10 ? std::atoi(call.line + 9) : -1;
  vmgr->PlaceCarOnTrack(nullptr, float(d), true);
  CommandPrintf("Car reset\n");
}

void CommandPenalty(const VCommandCall& call) {
  const int n = std::atoi(call.args);
  VCarCommandTarget* t = Target(FocusCar());
  if (!t) {
    CommandPrintf("No car.\n");
    return;
  }
  // AddPenalty returns the new total, which the console line prints next to the amount given. vmgr
  // needs no test after this, since the focused car was found through it.
  const int total = t->AddPenalty(n);
  if (VInfoPaint* info = vmgr->GetInfoPaint()) {
    QLanguage* lang = vmgr->GetLocale();
    info->SetText(lang ? lang->GetString("racing.penalty_given") : "?racing.penalty_given?");
  }
  CommandPrintf("Penalty increased with %d to %d.\n", n, total);
}

void CommandFlag(const VCommandCall& call) {
  VCarCommandTarget* t = Target(FocusCar());
  if (!t) return;
  const char* name = call.args;
  // A leading "!" clears the flag instead of setting it: "!wrongdir" selects mask 4 and calls
  // SetRaceFlag with false. The name is moved past the mark, so both forms use the same
  // comparisons.
  const bool clear = name[0] == '!';
  if (clear) name++;
  uint32_t mask = 0;
  if (std::strcmp(name, "disqualify") == 0)
    mask = 1;
  else if (std::strcmp(name, "carproblem") == 0)
    mask = 2;
  else if (std::strcmp(name, "wrongdir") == 0)
    mask = 4;
  // No known name leaves the mask at 0, so an empty or misspelt name ends here and no flag is
  // touched.
  if (!mask) {
    CommandPrintf("** Flag not recognized (%s)", name);
    return;
  }
  t->SetRaceFlag(mask, !clear);
}

// The eTorvix link's auxiliary input 0 takes nothing.
void CommandEtorvixAux0(const VCommandCall& call) {
  CommandPrintf("Set etorvix aux0 to %d\n", std::atoi(call.args));
}
// No eTorvix link object exists in this engine: the word does nothing.
void CommandEtorvixNoiseGain(const VCommandCall&) {}

}  // namespace

// Passing null brings back the rebuild through the track overlays.
void SetCommandBestLineBuilder(CommandBestLineProc proc) {
  g_bestLine = proc;
}

// The last field of a row names the sources a word is opened to besides the console, command files
// and the engine. Network peers may switch aids, gearbox mode, engine and lights, but the set-up,
// learning and tuning words have 0 there and stay closed to them. A row that uses CommandIndexed
// also needs its text in kIndexed; without it the handler returns without doing anything.
void InstallCarDriverWords() {
  const VCommandFamilyWord kWords[] = {
      {"automatic", 3, CommandAutomatic, kFromNetwork},
      {"manual", 3, CommandManual, kFromNetwork},
      {"abs on", 3, CommandAbsOn, kFromNetwork},
      {"abs off", 3, CommandAbsOff, kFromNetwork},
      {"asl on", 3, CommandAslOn, kFromNetwork},
      {"asl off", 3, CommandAslOff, kFromNetwork},
      {"tc on", 3, CommandTcOn, kFromNetwork},
      {"tc off", 3, CommandTcOff, kFromNetwork},
      {"ai on", 3, CommandAIOn, kFromNetwork},
      {"ai off", 3, CommandAIOff, kFromNetwork},
      {"ai learn on", 3, CommandAILearnOn, 0},
      {"ai learn off", 3, CommandAILearnOff, 0},
      {"ai learn save", 3, CommandAISave, 0},
      {"ai save", 3, CommandAISave, 0},
      {"ai smooth ", 3, CommandAISmooth, 0},
      {"ai performance ", 3, CommandAIPerformance, 0},
      {"ai uoffset ", 3, CommandAIUOffset, 0},
      {"arbrate ", 3, CommandIndexed, 0},
      {"camber ", 3, CommandIndexed, 0},
      {"toe ", 3, CommandIndexed, 0},
      {"difflockcoeff ", 3, CommandIndexed, 0},
      {"diffpowerratio ", 3, CommandIndexed, 0},
      {"diffpreloadtorque ", 3, CommandIndexed, 0},
      {"diffcoastratio ", 3, CommandIndexed, 0},
      {"gearratio ", 3, CommandIndexed, 0},
      {"wingangle ", 3, CommandIndexed, 0},
      {"suspstifffactor ", 3, CommandIndexed, 0},
      {"suspdampfactor ", 3, CommandIndexed, 0},
      {"suspheight ", 3, CommandIndexed, 0},
      {"brakebalance ", 3, CommandBrakeBalance, 0},
      {"cg x ", 3, CommandCGX, 0},
      {"cg y ", 3, CommandCGY, 0},
      {"cg z ", 3, CommandCGZ, 0},
      {"grip ", 3, CommandGrip, 0},
      {"scale car ", 3, CommandScaleCar, 0},
      {"etorvix spare ", 3, CommandEtorvixSpare, 0},
      {"hover on", 3, CommandHoverOn, 0},
      {"hover off", 3, CommandHoverOff, 0},
      {"lights on", 3, CommandLightsOn, kFromScriptAndNetwork},
      {"lights off", 3, CommandLightsOff, kFromScriptAndNetwork},
      {"start engine", 3, CommandStartEngine, kFromNetwork},
      {"stop engine", 3, CommandStopEngine, kFromNetwork},
      {"car hide", 3, CommandCarHide, kFromScriptAndNetwork},
      {"car show", 3, CommandCarShow, kFromScriptAndNetwork},
      {"reload car", 3, CommandReloadCar, kFromNetwork},
      {"reload car ", 3, CommandReloadCarFolder, 0},
      {"reset car", 3, CommandResetCar, kFromNetwork},
      {"penalty ", 1, CommandPenalty, kFromScriptAndNetwork},
      {"flag ", 3, CommandFlag, kFromScriptAndNetwork},
      {"etorvix aux0 ", 3, CommandEtorvixAux0, 0},
      {"etorvix motionnoisegain ", 3, CommandEtorvixNoiseGain, 0},
  };
  InstallFamilyWords(kWords);
}
