/*
 * Carries out the console words that switch the analog input board, set joystick force-feedback
 * strengths and set the safety mask. InstallDeviceCommands ties each word to a small handler,
 * which fetches the board or the manager's controller engine at the time of the call, so nothing
 * here goes stale when these are replaced. The four "ff" words share one path: FeedbackWord turns
 * the argument into a number and SetJoystickFeedback applies it to the joysticks that qualify.
 */
#include <engine/input/qpmd.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vdevicecommands.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotioncommands.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>

#include <cstdlib>
#include <cstring>

namespace {

void PmdOn(const VCommandCall&) {
  if (QPMD* board = GetManagerBoard()) {
    board->SetEnabled(true);
    CommandPrintf("PMD enabled\n");
  }
}

void PmdOff(const VCommandCall&) {
  if (QPMD* board = GetManagerBoard()) {
    board->SetEnabled(false);
    CommandPrintf("PMD disabled\n");
  }
}

void FeedbackWord(const VCommandCall& call, const char* which) {
  // atof yields 0 for text that is no number, so such an argument sets the strength to 0.
  SetJoystickFeedback(GetManagerControllerEngine(vmgr), which, float(std::atof(call.args)));
}

void FFFriction(const VCommandCall& call) {
  FeedbackWord(call, "friction");
}
void FFStickFriction(const VCommandCall& call) {
  FeedbackWord(call, "stickfriction");
}
void FFDamping(const VCommandCall& call) {
  FeedbackWord(call, "damping");
}
void FFInertia(const VCommandCall& call) {
  FeedbackWord(call, "inertia");
}

void Safety(const VCommandCall& call) {
  const int mask = std::atoi(call.args);
  if (VControllerEngine* e = GetManagerControllerEngine(vmgr)) e->SetSafety(mask);
  CommandPrintf("Safety mask set to 0x%x", unsigned(mask));
}

}  // namespace

int SetJoystickFeedback(VControllerEngine* engine, const char* which, float v) {
  if (!engine || !which) return 0;
  // The setters are given whole numbers; the fraction is cut off, so 12.9 becomes 12.
  const int n = int(v);
  int set = 0;
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    VController* c = engine->GetController(i);
    const uint32_t f = c->GetFlags();
    // Both flags are required: a disabled joystick keeps its old setting and is not counted.
    if (!(f & VController::ENABLED) || !(f & VController::FORCE_FEEDBACK)) continue;
    if (std::strcmp(c->TypeName(), "joystick") != 0) continue;
    auto* j = static_cast<VJoystickController*>(c);
    if (std::strcmp(which, "friction") == 0)
      j->SetFriction(n);
    else if (std::strcmp(which, "stickfriction") == 0)
      j->SetStickFriction(n);
    else if (std::strcmp(which, "damping") == 0)
      j->SetDamping(n);
    else if (std::strcmp(which, "inertia") == 0)
      j->SetInertia(n);
    else
      continue;
    // Reached only when a setter ran; an unknown name takes the continue above, so the result is
    // then 0.
    set++;
  }
  return set;
}

void InstallDeviceCommands() {
  VCommandWords::SetHandler("pmd on", PmdOn);
  VCommandWords::SetHandler("pmd off", PmdOff);
  // The trailing blank belongs to the words whose handlers read call.args; "pmd on" and "pmd off"
  // take none.
  VCommandWords::SetHandler("ff friction ", FFFriction);
  VCommandWords::SetHandler("ff stickfriction ", FFStickFriction);
  VCommandWords::SetHandler("ff damping ", FFDamping);
  VCommandWords::SetHandler("ff inertia ", FFInertia);
  VCommandWords::SetHandler("safety ", Safety, 2);
}
