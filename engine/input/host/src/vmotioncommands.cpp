/*
 * Carries out the console's motion and calibration words. Each handler looks up what it needs when
 * called: the controller by its type name in the manager's engine, the test screen in the
 * manager's slot, or the board from g_board. Most motion words act on the E2M platform, while
 * "recover motion" serves the FCS one as well. The heave test has its own entry point,
 * VDebugMotionHeaveTest, which starts, adjusts or ends the test and shows or hides the test screen
 * by issuing the console words handled here.
 */
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/qpmd.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotioncommands.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotionfcscontroller.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Borrowed, not owned: whoever set the board must clear it with SetManagerBoard(nullptr) before
// deleting it.
QPMD* g_board = nullptr;

void Print(const char* text) {
  if (vmgr) vmgr->ConsolePrint(text);
}

VControllerEngine* Engine() {
  return GetManagerControllerEngine(vmgr);
}

QMotionPlatformE2M* E2M(VControllerEngine* e) {
  // A missing engine needs no test here, as FindControllerByType returns null for it. The cast
  // relies on the type name belonging to this class alone.
  auto* c = static_cast<VMotionE2MController*>(FindControllerByType(e, "motione2m"));
  return c ? c->GetPlatform() : nullptr;
}

VMotionTestScreen* TestScreen() {
  void* o = vmgr ? vmgr->GetSlot(VManager::SLOT_MOTION_TEST_SCREEN).object : nullptr;
  // Goes back through VOverlayPainter, the type under which the slot's object was stored, and only
  // then down to the screen.
  return o ? static_cast<VMotionTestScreen*>(static_cast<VOverlayPainter*>(o)) : nullptr;
}

void InfoText(const char* text) {
  if (vmgr && vmgr->GetInfoPaint()) {
    if (text)
      vmgr->GetInfoPaint()->SetText(text);
    else
      vmgr->GetInfoPaint()->ClearText();
  }
}

// Serves both platform kinds, and an engine with neither is left alone. The FCS platform is also
// sent on to engage after its recovery.
void RecoverMotion(const VCommandCall&) {
  VControllerEngine* e = Engine();
  if (auto* c = static_cast<VMotionFCSController*>(FindControllerByType(e, "motionfcs"))) {
    c->GetPlatform()->RecoverMotion();
    c->GetPlatform()->GotoEngage(true);
  }
  if (QMotionPlatformE2M* p = E2M(e)) p->RecoverMotion(false);
}

void MotionPark(const VCommandCall&) {
  if (QMotionPlatformE2M* p = E2M(Engine()))
    p->Park();
  else
    Print("No E2M motion controller found.\n");
}

// A whole number behind the word; false (reported) for anything else.
bool Number(const VCommandCall& call, int* out) {
  char* end = nullptr;
  const long v = std::strtol(call.args, &end, 10);
  // Rejects text without digits, text after the number ("12x") and values beyond a million either
  // way. The range test also catches overflow, where strtol returns its largest or smallest value,
  // and it keeps the conversion to int exact.
  if (end == call.args || *end != '\0' || v < -1000000 || v > 1000000) {
    Print("Usage: a whole number expected.\n");
    return false;
  }
  *out = int(v);
  return true;
}

void SeatingMode(const VCommandCall& call) {
  int m;
  QMotionPlatformE2M* p = E2M(Engine());
  if (!p) {
    Print("No E2M motion controller found.\n");
  } else if (Number(call, &m)) {
    p->SetSeatingMode(m);
  }
}

void DoorsOpen(const VCommandCall& call) {
  int m;
  QMotionPlatformE2M* p = E2M(Engine());
  if (!p) {
    Print("No E2M motion controller found.\n");
  } else if (Number(call, &m)) {
    p->SetDoorMode(m);
  }
}

void Heave(const VCommandCall& call) {
  float amplitude = 0, frequency = 0;
  // Both numbers are required even to end the test: "motion heave 0 0" works, "motion heave 0"
  // prints the usage.
  if (std::sscanf(call.args, "%f %f", &amplitude, &frequency) != 2) {
    Print("Usage: motion heave <amplitude> <frequency>\n");
    return;
  }
  VDebugMotionHeaveTest(Engine(), amplitude, frequency);
}

void ShowMotion(const VCommandCall&) {
  if (VMotionTestScreen* s = TestScreen()) s->SetVisible(true);
}

void HideMotion(const VCommandCall&) {
  if (VMotionTestScreen* s = TestScreen()) s->SetVisible(false);
}

void Calibrate(const VCommandCall& call) {
  QPMD* board = g_board;
  if (!board) {
    Print("No PMD detected for calibration.\n");
    return;
  }
  const char* a = call.args;
  // The tests run left to right and stop at the first failure, so a short word is not read past
  // its end. "pmda2" calibrates input 2; "pmda12" fails at the sixth character.
  if (std::strncmp(a, "pmda", 4) == 0 && a[4] >= '0' && a[4] <= '3' && a[5] == '\0') {
    board->StartCalibration(a[4] - '0');
    Print("Calibrating; use 'calibrate save' to store.\n");
  } else if (std::strcmp(a, "save") == 0) {
    Print("Calibration saved & stopped.\n");
    VControllerEngine* e = Engine();
    // The opened settings belong to this function, which deletes them after the save.
    QInfo* controls = e ? e->OpenControlsIni() : nullptr;
    if (controls) {
      board->SaveCalibration(controls);
      delete controls;
    }
    // Calibration ends after the values have been saved, and it ends as well when there were no
    // settings to save to.
    board->StopCalibration();
  } else {
    char text[128];
    // At most 60 characters of the argument are shown, which with the fixed text makes 89 and fits
    // the buffer.
    std::snprintf(text, sizeof(text), "Unknown calibrate command (%.60s)\n", a);
    Print(text);
  }
}

}  // namespace

// Returns the first match in the engine's order. Callers downcast the result by the name they
// asked for, so that name must be matched exactly.
VController* FindControllerByType(VControllerEngine* engine, const char* typeName) {
  if (!engine || !typeName) return nullptr;
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    VController* c = engine->GetController(i);
    if (std::strcmp(c->TypeName(), typeName) == 0) return c;
  }
  return nullptr;
}

void SetManagerBoard(QPMD* board) {
  g_board = board;
}

QPMD* GetManagerBoard() {
  return g_board;
}

// Frequency and the running state choose the case. Non-zero while running changes the values in
// place; non-zero while stopped empties the seats, engages and starts; 0 while running ends the
// test; 0 while stopped does nothing and still returns true.
bool VDebugMotionHeaveTest(VControllerEngine* engine, float amplitude, float frequency) {
  auto* c = static_cast<VMotionE2MController*>(FindControllerByType(engine, "motione2m"));
  if (!c) {
    qwarn("VDebugMotionHeaveTest() No E2M motion controller found, skipping motion test.");
    return false;
  }
  QMotionPlatformE2M* p = c->GetPlatform();
  const bool running = p->IsHeaveTestRunning();
  if (frequency != 0 && running) {
    InfoText("Motion heave test enabled.");
    // The heave clock is not reset here, unlike at a start, and the platform stays engaged.
    p->SetHeave(true, amplitude, frequency);
    qdbg("Adjusting Heave (Amp: %.3f Freq: %.3f )\n", double(amplitude), double(frequency));
    return true;
  }
  if (frequency != 0) {
    qdbg("Starting motion heavetest (Amp: %.3f Freq: %.3f )\n", double(amplitude), double(frequency));
    qdbg("Pass frequency value 0 to exit motion heavetest.\n");
    qdbg("Setting seat mode to empty for heave test.\n");
    // Must succeed before the platform is engaged: a refusal returns while nothing has moved for
    // the test.
    if (!p->SetSeatModeEmpty()) {
      qwarn("Failed to set empty seating mode.");
      return false;
    }
    qdbg("Engaging.\n");
    // An engaged platform is used as it is; Engage is called only in another state.
    if (p->GetMotionState() == QMotionPlatformE2M::STATE_ENGAGED || c->Engage()) {
      InfoText("Motion heave test enabled.");
      // The clock is reset before the heave is switched on, so the motion starts from the
      // beginning of its cycle.
      p->ResetHeaveClock();
      p->SetHeave(true, amplitude, frequency);
      ExecCommand("show motion", VCMD_ENGINE);
      return true;
    }
    qwarn("Failed to engage. skipping motion heavetest.");
    return false;
  }
  if (running) {
    InfoText(nullptr);
    qinfo("Quiting motion heavetest.\n");
    p->Disengage();
    p->SetHeave(false, amplitude, frequency);
    ExecCommand("hide motion", VCMD_ENGINE);
  }
  return true;
}

void InstallMotionCommands() {
  VCommandWords::SetHandler("recover motion", RecoverMotion);
  VCommandWords::SetHandler("motion park", MotionPark);
  VCommandWords::SetHandler("motion seatingmode ", SeatingMode);
  VCommandWords::SetHandler("motion doorsopen ", DoorsOpen);
  VCommandWords::SetHandler("motion heave ", Heave);
  VCommandWords::SetHandler("show motion", ShowMotion);
  VCommandWords::SetHandler("hide motion", HideMotion);
  VCommandWords::SetHandler("calibrate ", Calibrate);
}
