/*
 * Owns the controllers and joins their channels into one table of game controls. Load creates the
 * controllers from the controls file; Update then polls them, gathers their safety bits, evaluates
 * the channels and applies the shift logic, after which GetControls and GetControlValue hand out
 * the results. SetFeedback goes the other way and drives the force effects, while SaveControls
 * merges the current state with the file. The table only points at channels that the controllers
 * own, so a slot must be cleared before its controller is deleted.
 */
#include <engine/input/motionsafetytotext.h>
#include <engine/input/vchaircontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vdboxcontroller.h>
#include <engine/input/vdelaycontroller.h>
#include <engine/input/vforcefeedback.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/input/vkeyboardcontroller.h>
#include <engine/input/vmousecontroller.h>
#include <engine/vehicle/vcarcontrols.h>
#include <engine/vehicle/vgearselector.h>
#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qtimer.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kControlNames[V_CONTROL_TYPES] = {
    "steerleft",     "steerright", "throttle",    "brakes",        "shiftup",        "shiftdown",
    "clutch",        "handbrake",  "starter",     "horn",          "shift_r",        "shift_1",
    "shift_2",       "shift_3",    "shift_4",     "shift_5",       "shift_6",        "shift_7",
    "shift_8",       "shift_9",    "automatic",   "change_camera", "reset_car",      "speedlimiter",
    "pov_yaw",       "pov_pitch",  "lights",      "sideload",      "generic1",       "generic2",
    "generic3",      "generic4",   "generic5",    "generic6",      "indicator_left", "indicator_right",
    "hazard_lights", "highbeam",   "prev_camera", "wipers",        "brakes_rear"};

// The shift types the mode detection watches: shiftup, shiftdown, then
// shift_r and shift_1 .. shift_7.
const int kShiftTypes[10] = {4, 5, 10, 11, 12, 13, 14, 15, 16, 17};

// The manager's profiling section of the controllers.
constexpr int kProfileSection = 9;

// The order ties three things together: the values index kKindWords and g_kindMakers, and KindOf
// tries the words in this order. A new kind has to be added to all of them at the same position,
// before KIND_NONE.
enum Kind { KIND_MOUSE, KIND_KEYBOARD, KIND_DELAY, KIND_JOYSTICK, KIND_CHAIR, KIND_DBOX, KIND_NONE };
const char* const kKindWords[] = {"mouse", "keyboard", "delay", "joystick", "chair", "dbox"};

// Looks for the word anywhere in the name, so "joystick2" is a joystick. If a name holds several
// words the first kind in the enum wins: "joystick_mouse" counts as a mouse.
Kind KindOf(const char* name) {
  for (int k = 0; k < KIND_NONE; k++)
    if (std::strstr(name, kKindWords[k])) return static_cast<Kind>(k);
  return KIND_NONE;
}

VController* MakeMouse() {
  return new VMouseController();
}
VController* MakeKeyboard() {
  return new VKeyboardController();
}
VController* MakeDelay() {
  return new VDelayController();
}
VController* MakeJoystick() {
  return new VJoystickController();
}

VController* MakeChair() {
  return new VChairController();
}
VController* MakeDBox() {
  return new VDBoxController();
}

// Shared by all engines in the process. SetKindMaker can replace an entry, and a null entry makes
// LoadControllers skip that kind.
VControllerEngine::KindMaker g_kindMakers[KIND_NONE] = {MakeMouse,    MakeKeyboard, MakeDelay,
                                                        MakeJoystick, MakeChair,    MakeDBox};

}  // namespace

const char* GetControlName(int type) {
  return type >= 0 && type < V_CONTROL_TYPES ? kControlNames[type] : "T_???";
}

VControllerEngine::VControllerEngine(VControllerHost* host_)
    : host(host_), timer(new QTimer()), forceFeedback(new VForceFeedback()) {
  timer->Start();
  steeringEffect = new VForceFeedbackEffect(VForceFeedbackEffect::CONSTANT);
  kerbEffect = new VForceFeedbackEffect(VForceFeedbackEffect::TRIANGLE);
  roadFeelEffect = new VForceFeedbackEffect(VForceFeedbackEffect::NOISE);
  forceFeedback->AddEffect(steeringEffect);
  forceFeedback->AddEffect(kerbEffect);
  forceFeedback->AddEffect(roadFeelEffect);
}

VControllerEngine::~VControllerEngine() {
  // The controllers delete their own channels, so the entries of the controls table must not be
  // deleted here as well.
  for (int i = 0; i < count; i++) delete controllers[i];
  delete forceFeedback;
  delete gearSelector;
  delete timer;
}

void VControllerEngine::Print(const char* fmt, ...) const {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 1023 characters is cut off.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (host)
    host->ConsolePrint(buf);
  else
    qdbg("%s", buf);
}

// The returned pointer belongs to controlsPath and is good only until the next call, which assigns
// that string anew.
const char* VControllerEngine::GetControlsPath() const {
  const QInfo* main = host ? host->GetMainSettings() : nullptr;
  qstring name;
  if (main) main->GetString("ini.controls", name, "default.ini");
  controlsPath = FindDataFile(name.cstr() && *name.cstr() ? name.cstr() : "default.ini", "data/controls");
  return controlsPath.cstr();
}

// The caller owns the result and has to delete it.
QInfo* VControllerEngine::OpenControlsIni() const {
  QInfo* info = new QInfo(GetControlsPath());
  const QInfo* main = host ? host->GetMainSettings() : nullptr;
  qstring fallback;
  if (main) main->GetString("ini.controls_fallback", fallback, "");
  if (fallback.cstr() && *fallback.cstr()) {
    qstring path(FindDataFile(fallback.cstr(), "data/controls"));
    path.Convertenv();
    // A fallback that is named but doesn't exist is left out without a message, and the controls
    // file is then used alone.
    if (QFileExists(path.cstr())) {
      info->SetFallback(new QInfo(path.cstr()));
      qinfo("Controls: fall back to '%s'", path.cstr());
    }
  }
  return info;
}

bool VControllerEngine::Load() {
  // Counts as success although no controller is made.
  if (host && host->SkipsSimulation()) return true;
  QInfo* info = OpenControlsIni();
  const bool r = LoadControllers(info, "controllers");
  delete info;
  return r;
}

bool VControllerEngine::LoadControllers(const QInfo* info, const char* path) {
  if (info->GetInt("global.free_shifting", 0) != 0)
    engineFlags |= FREE_SHIFTING;
  else
    engineFlags &= ~FREE_SHIFTING;
  // Unlike free shifting, which follows the file at each load, the selector is made once and kept;
  // the test stops a repeated load from making a second one.
  if (info->GetBool("global.gearbox_c2", false) && !gearSelector) {
    gearSelector = new VGearSelector();
    engineFlags |= GEAR_SELECTOR;
  }
  // Only a tree holds controllers. The iterator walks from a node that is
  // not a tree along its siblings, which would take trees beside a key
  // named "controllers" for controllers that no saved file could keep.
  if (!info->IsTree(path)) return true;
  QInfoIterator it(const_cast<QInfo*>(info), path);
  qstring child;
  // Length of the path plus its dot: for "controllers" this is 12, so "controllers.mouse" yields
  // the name "mouse".
  const size_t skip = std::strlen(path) + 1;
  while (it.GetNext(child, false)) {
    if (!info->IsTree(child)) continue;
    // Makes sure the name really starts at the offset skip. The dot is looked at only after the
    // prefix has matched, which keeps the index inside the string.
    if (std::strncmp(child.cstr(), path, skip - 1) != 0 || child.cstr()[skip - 1] != '.') continue;
    const char* name = child.cstr() + skip;
    const Kind kind = KindOf(name);
    if (kind == KIND_NONE) {
      qwarn("VControllerEngine: unknown controller type '%s'", child.cstr());
      continue;
    }
    if (!g_kindMakers[kind]) {
      qwarn("VControllerEngine: controller kind of '%s' is not available; skipped", child.cstr());
      continue;
    }
    VController* c = g_kindMakers[kind]();
    // A user's file never stops the program: the later one is skipped.
    if (FindController(name)) {
      qwarn("VControllerEngine: name '%s' is seen more than once", name);
      delete c;
      continue;
    }
    if (count >= MAX_CONTROLLERS) {
      qwarn("VControllerEngine: too many controllers defined (max=%d)", MAX_CONTROLLERS);
      delete c;
      continue;
    }
    c->SetName(name);
    // Engine and host have to be set before LoadSettings, since it registers the channels through
    // the engine.
    c->SetEngine(this);
    c->SetHost(host);
    if (c->LoadSettings(info, child.cstr())) {
      controllers[count++] = c;
    } else {
      // Deleting c also deletes its channels, so slots that point at them are cleared first;
      // otherwise Update would run on freed memory.
      for (VControl*& slot : controls)
        if (slot && slot->GetController() == c) {
          slot->SetController(nullptr);
          slot = nullptr;
        }
      delete c;
    }
  }
  return true;
}

namespace {

// Builds the tree a save writes. The file's nodes are copied as lookups
// reach them: the first live node of a name, inherited children flattened
// in (a reference cannot be set from here), empty trees kept. A held
// controller is written from its state where its tree stands, and its
// tree's other keys follow without replacing what the state wrote. Comments
// are not kept.
class ControlsWriter {
 public:
  ControlsWriter(const VControllerEngine* engine_, QInfo* out_) : engine(engine_), out(out_) {}

  bool Set(const std::string& path, const char* value) {
    if (out->SetString(path.c_str(), value)) return true;
    Fail(path);
    return false;
  }
  void Fail(const std::string& path) {
    // Keeps the first failing path, which is the one SaveControls reports.
    if (ok) failedPath = path;
    ok = false;
  }

  // Path is the dotted place of the tree in the output, empty for the root, and depth its level.
  // What already stands in the output wins over what is copied, so anything that should take
  // precedence has to be written before this runs.
  void CopyTree(const QInfoNode* tree, const std::string& path, int depth) {
    // Own children first, then the trees it inherits from, as lookups go.
    // The controllers tree loads its own children only: its inherited ones
    // are no controllers and stay out, so that none become one.
    std::vector<const QInfoNode*> reach;
    std::set<std::string> names;
    int hops = 0;
    // The hop limit ends the walk even if references form a ring.
    for (const QInfoNode* t = tree; t && hops < kMaxHops; t = t->GetReference(), hops++) {
      // The nearest node of a name wins: if a tree and the one it inherits from both hold "min",
      // only the tree's own is taken. The name is recorded last in the test, so a deleted node or
      // a comment doesn't hide an inherited one.
      for (const QInfoNode* n = t->GetChild(); n; n = n->GetNext())
        if (!n->IsDeleted() && !n->IsComment() && names.insert(n->GetName().cstr()).second)
          reach.push_back(n);
      if (path == "controllers") break;
    }
    for (const QInfoNode* n : reach) {
      const std::string p = path.empty() ? n->GetName().cstr() : path + "." + n->GetName().cstr();
      // The count runs over the whole save. Once it is past the limit, each outer loop stops at
      // its next node too, so the recursion unwinds quickly.
      if (++nodes > kMaxNodes) {
        Fail(p);
        return;
      }
      const QInfoNode* there = out->FindNode(p.c_str());
      if (n->IsKey()) {
        // What the state wrote, or a tree it made in this place, stands.
        if (!there) Set(p, n->GetValue() ? n->GetValue() : "");
        continue;
      }
      // A plain key already written here can't also take the tree's children, so the key stands
      // and the tree is dropped.
      if (there && !there->IsTree()) continue;
      // Trees deeper than a file can hold are only reached through
      // references that inherit from their own trees.
      if (depth + 1 >= QINFO_MAX_LEVEL) continue;
      // The state goes in before the file's keys of the same tree. If the lock is now 300 and the
      // file says 240, CopyTree finds the 300 in place and leaves it.
      if (path == "controllers")
        if (VController* c = engine->FindController(n->GetName().cstr())) WriteController(c);
      CopyTree(n, p, depth + 1);
      // Nothing appears in the output for a tree without live children, so it has to be made
      // explicitly to be kept.
      if (!out->FindNode(p.c_str())) MakeEmptyTree(p);
      // A tree's own value (a key that also holds a block) is kept.
      if (n->GetValue())
        if (QInfoNode* t = out->FindNode(p.c_str()); t && t->IsTree() && !t->GetValue())
          t->SetValue(n->GetValue());
    }
  }

  // Can be called twice for one controller, from CopyTree when the file has its tree and from the
  // closing loop of SaveControls. The written list turns the second call into a no-op.
  void WriteController(VController* c) {
    for (VController* w : written)
      if (w == c) return;
    written.push_back(c);
    const std::string prefix = std::string("controllers.") + c->GetName();
    if (!c->SaveSettings(out, prefix.c_str())) Fail(prefix);
    // Every channel of the controller, also one that a later controller
    // replaced: it is the driver's setting all the same.
    for (int t = 0; t < V_CONTROL_TYPES; t++) {
      const VControl* control = c->GetControl(t);
      if (!control) continue;
      const std::string p = prefix + "." + GetControlName(t);
      if (!control->Save(out, p.c_str())) Fail(p);
    }
  }

  bool ok = true;
  std::string failedPath;

 private:
  // A tree with no key: one key set and deleted leaves it empty, and the
  // writer skips the deleted key.
  void MakeEmptyTree(const std::string& p) {
    const std::string k = p + ".empty";
    if (!out->SetString(k.c_str(), "") || !out->Delete(k.c_str())) Fail(p);
  }

  // Longest chain of references that is followed from one tree.
  static constexpr int kMaxHops = 32;
  // Flattened references can multiply a file; past this the save fails.
  static constexpr int kMaxNodes = 20000;
  const VControllerEngine* engine;
  QInfo* out;
  // Controllers already saved; the pointers aren't owned.
  std::vector<VController*> written;
  int nodes = 0;
};

}  // namespace

bool VControllerEngine::SaveControls() {
  QInfo* file = OpenControlsIni();
  // The new tree is built in memory and written only at the end, so a failure on the way leaves
  // the file on disk untouched.
  QInfo out("", QInfo::QUIET);
  ControlsWriter w(this, &out);
  // The engine's own keys first: the file's keys of those names give way.
  w.Set("global.free_shifting", IsFreeShifting() ? "1" : "0");
  // Without a selector nothing is set here, so CopyTree carries over whatever the file says for
  // this key.
  if (gearSelector) w.Set("global.gearbox_c2", "1");
  w.CopyTree(file->GetRoot(), "", 0);
  delete file;
  // Controllers that the file does not hold in its controllers tree.
  for (int i = 0; i < count; i++) w.WriteController(controllers[i]);
  const char* path = GetControlsPath();
  if (!w.ok) {
    qwarn("VControllerEngine:SaveControls(); '%s' can't be written; '%s' is left as it was",
          w.failedPath.c_str(), path);
    return false;
  }
  return out.Write(path);
}

// The order counts: input is read before the channels are evaluated, and the gear selector comes
// after them because it overwrites values they have just computed. With forceInput the
// controllers' poll periods are bypassed.
void VControllerEngine::Update(bool forceInput) {
  if (host) host->ProfilePush(kProfileSection);
  const int previous = safety;
  // The bits are collected anew on each call, so a condition that a controller no longer reports
  // disappears. The old value is kept to detect a change.
  safety = 0;
  for (int i = 0; i < count; i++) {
    VController* c = controllers[i];
    if (!c->IsEnabled()) continue;
    if (forceInput)
      c->Input();
    else
      c->CheckInput();
    safety |= c->GetSafety();
  }
  // Cleared before the comparison below, so ignored bits aren't reported as a change either.
  if (host && host->IgnoresSafety()) safety = 0;
  const int now = timer->GetMilliSeconds();
  // Timer milliseconds to seconds: 16 ms gives 0.016. This is the engine's own timer, not the
  // simulation time that the poll periods use.
  const float dt = (now - lastTime) * 0.001f;
  lastTime = now;
  for (VControl* c : controls)
    if (c) c->Update(dt);
  if (engineFlags & GEAR_SELECTOR) GearSelectorStep();
  if (host && host->GetSimTime() % 16 == 0) ShiftModeStep();
  // firstReport makes the first call report the state even if no bit is set.
  if (safety != previous || firstReport) {
    Print("#safety %d", safety);
    qstring text;
    SafetyToText(safety, text, host ? host->GetLanguage() : 0);
    std::string t = text.cstr() ? text.cstr() : "";
    // Puts the report on one line: "a\nb" becomes "a, b". The replacement holds no newline, so the
    // loop ends.
    for (size_t p; (p = t.find('\n')) != std::string::npos;) t.replace(p, 1, ", ");
    Print("Safety changed: %s\n", t.c_str());
    qinfo("Safety changed: %s", t.c_str());
    firstReport = false;
  }
  if (host) host->ProfilePop();
}

void VControllerEngine::GearSelectorStep() {
  // Controls 28 to 31 are generic1 to generic4 in kControlNames; together they form the selector's
  // input code.
  const int code = VGearSelector::InputCode(GetControlValue(28), GetControlValue(29), GetControlValue(30),
                                            GetControlValue(31));
  gearSelector->Update(code);
  // Overrides the value the channel just computed, and the channel's next Update replaces it
  // again. Without a channel in the slot SetControlValue does nothing, so the shift would be lost.
  if (gearSelector->GetOutput() == VGearSelector::UP) SetControlValue(SHIFTUP, 1.0f);
  if (gearSelector->GetOutput() == VGearSelector::DOWN) SetControlValue(SHIFTDOWN, 1.0f);
}

// Watches only the channels of the other mode. While shifting is free, a change of shiftup or
// shiftdown (entries 0 and 1) ends it; otherwise a change of shift_r or shift_1 to shift_7
// (entries 2 to 9) starts it.
void VControllerEngine::ShiftModeStep() {
  const bool free = IsFreeShifting();
  const int from = free ? 0 : 2, to = free ? 2 : 10;
  bool changed = false;
  for (int i = from; i < to; i++) {
    if (!controls[kShiftTypes[i]]) continue;
    // Dropping the fraction hides part-way movement: going from 0.2 to 0.9 stays at 0, and only
    // reaching 1 counts as a change.
    const float whole = std::trunc(controls[kShiftTypes[i]]->GetValue());
    if (whole != lastShift[i]) {
      lastShift[i] = whole;
      changed = true;
    }
  }
  if (changed) {
    if (free)
      engineFlags &= ~FREE_SHIFTING;
    else
      engineFlags |= FREE_SHIFTING;
  }
}

// Calls Output directly, so the output period that CheckOutput keeps doesn't apply. Pass null to
// leave no controller out.
void VControllerEngine::OutputAll(VController* except) {
  if (host) host->ProfilePush(kProfileSection);
  for (int i = 0; i < count; i++)
    if (controllers[i] != except && controllers[i]->IsEnabled()) controllers[i]->Output();
  if (host) host->ProfilePop();
}

void VControllerEngine::GetControls(VCarControls* c) const {
  c->Reset();
  // Each side delivers 0 or more, so the difference is positive to the left and negative to the
  // right: 0 left and 30 right give -30.
  c->steer() = GetControlValue(STEERLEFT) - GetControlValue(STEERRIGHT);
  c->throttle() = GetControlValue(THROTTLE);
  c->brakes() = GetControlValue(BRAKES);
  c->clutch() = GetControlValue(CLUTCH);
  c->handbrake() = GetControlValue(HANDBRAKE);
  // The bare numbers index kControlNames: 9 is the horn, 34 and 35 the indicators, 36 the hazard
  // lights.
  c->horn() = GetControlValue(9);
  c->indicatorLeft() = GetControlValue(34);
  c->indicatorRight() = GetControlValue(35);
  c->hazardLights() = GetControlValue(36);
}

VControl* VControllerEngine::GetControl(int type) const {
  return type >= 0 && type < V_CONTROL_TYPES ? controls[type] : nullptr;
}

// A control that no controller provides reads as 0, the same as one at rest.
float VControllerEngine::GetControlValue(int type) const {
  const VControl* c = GetControl(type);
  return c ? c->GetValue() : 0.0f;
}

void VControllerEngine::SetControlValue(int type, float value) {
  if (VControl* c = GetControl(type)) c->SetValue(value);
}

// Stores the pointer without taking ownership; a channel that is replaced stays with its
// controller.
void VControllerEngine::SetControl(int type, VControl* control) {
  if (type >= 0 && type < V_CONTROL_TYPES) controls[type] = control;
}

void VControllerEngine::WaitForRelease(int type) {
  if (VControl* c = GetControl(type)) c->WaitForRelease();
}

bool VControllerEngine::IsControlNegated(int type) const {
  const VControl* c = GetControl(type);
  return c && c->IsInverted();
}

// The full lock of whichever controller holds the left steering channel, or a fixed value if there
// is none.
float VControllerEngine::GetSteeringRange() const {
  const VControl* c = GetControl(STEERLEFT);
  return c && c->GetController() ? c->GetController()->GetLock() : UNBOUND_STEERING_RANGE;
}

int VControllerEngine::GetSafety() const {
  return host && host->IgnoresSafety() ? 0 : safety;
}

float VControllerEngine::GetForceFeedbackOutput() const {
  return forceFeedback->GetTotal();
}

float VControllerEngine::GetKerbEffectOutput() const {
  return kerbEffect->GetOutput();
}

void VControllerEngine::ScaleForceFeedbackLevels(float friction, float stickFriction, float damping,
                                                 float inertia) {
  for (int i = 0; i < count; i++) {
    if (!controllers[i]->IsGameController()) continue;
    // The cast is unchecked: it relies on IsGameController being true for joystick controllers
    // only.
    auto* j = static_cast<VJoystickController*>(controllers[i]);
    if (!(j->GetFlags() & VController::FORCE_FEEDBACK)) continue;
    // Scales the base strengths, not the current ones, so repeated calls don't add up: a base of
    // 40 at 0.5 gives 20 each time. Fractions are cut off.
    j->SetFriction(static_cast<int>(j->baseFriction * friction));
    j->SetStickFriction(static_cast<int>(j->baseStickFriction * stickFriction));
    j->SetDamping(static_cast<int>(j->baseDamping * damping));
    j->SetInertia(static_cast<int>(j->baseInertia * inertia));
  }
}

void VControllerEngine::SetFeedback(float steeringTorque, float kerb, float speed, float roadFeel) {
  steeringEffect->SetAmplitude(steeringTorque);
  roadFeelEffect->SetAmplitude(roadFeel);
  // A kerb input of 5000 gives an amplitude of 5; 10 is the ceiling, reached at 10000.
  float amplitude = kerb * 0.001f;
  if (amplitude < 0) amplitude = 0;
  if (amplitude > 10) amplitude = 10;
  float frequency = speed * 0.5f;
  if (frequency > 20) frequency = 20;
  // At a speed below 0.02, which includes negative speeds, the kerb effect is silenced. Up to a
  // speed of 40 the frequency is half the speed, then it stays at 20.
  if (speed * 0.5f < 0.01f) amplitude = 0;
  kerbEffect->SetAmplitude(amplitude);
  kerbEffect->SetFrequency(frequency);
  forceFeedback->Update(host ? host->GetSimTime() : 0);
}

// Runs op on each enabled controller and goes on after a refusal, so one failing device doesn't
// keep the others from being handled. The result is true only if none refused, which includes
// having no enabled controller.
bool VControllerEngine::ForEach(const char* verb, const char* refusal, bool (VController::*op)(),
                                bool gotoSafe) {
  bool ok = true;
  for (int i = 0; i < count; i++) {
    VController* c = controllers[i];
    if (!c->IsEnabled()) continue;
    Print("VCE: %s controller %d: %s\n", verb, i, c->GetName());
    if ((c->*op)()) {
      // Done only after op succeeded on this controller.
      if (gotoSafe) c->GotoSafe();
    } else {
      qwarn("VControllerEngine: controller %d (%s) %s", i, c->GetName(), refusal);
      ok = false;
    }
  }
  return ok;
}

bool VControllerEngine::Connect() {
  return ForEach("Connecting", "didn't connect", &VController::Connect, true);
}
bool VControllerEngine::Engage() {
  return ForEach("Engaging", "didn't engage", &VController::Engage);
}
bool VControllerEngine::Disengage() {
  return ForEach("Disengaging", "didn't disengage", &VController::Disengage);
}
bool VControllerEngine::Disconnect() {
  return ForEach("Disconnecting", "didn't disconnect", &VController::Disconnect);
}
bool VControllerEngine::GotoRest() {
  return ForEach("Resting", "didn't go to Rest", &VController::GotoRest);
}

// Wants the exact word, unlike KindOf. A null maker switches the kind off; controllers that
// already exist are not affected.
bool VControllerEngine::SetKindMaker(const char* word, KindMaker make) {
  for (int k = 0; k < KIND_NONE; k++)
    if (word && std::strcmp(word, kKindWords[k]) == 0) {
      g_kindMakers[k] = make;
      return true;
    }
  return false;
}

// Takes ownership in any case: a refused controller is deleted here, so the caller must not touch
// it after a false return. No settings are loaded for it.
bool VControllerEngine::AddController(VController* c) {
  if (!c) return false;
  if (FindController(c->GetName()) || count >= MAX_CONTROLLERS) {
    qwarn("VControllerEngine:AddController(); '%s' refused (name taken or %d controllers)", c->GetName(),
          MAX_CONTROLLERS);
    delete c;
    return false;
  }
  c->SetEngine(this);
  c->SetHost(host);
  controllers[count++] = c;
  return true;
}

// The match is exact and case-sensitive. Both ways of adding a controller check here first, which
// keeps names unique when they are added.
VController* VControllerEngine::FindController(const char* name) const {
  for (int i = 0; i < count; i++)
    if (std::strcmp(controllers[i]->GetName(), name) == 0) return controllers[i];
  return nullptr;
}

// Only the motion platform reports safety bits.
void VControllerEngine::SafetyToText(int bits, qstring& out, int language) {
  MotionSafetyToText(bits, out, language);
}
