/*
 * Puts a motion platform behind the common controller interface. LoadSettings must come first, as
 * it gives the platform its owner and its console channel before loading its settings. Most calls
 * then pass straight through, with Connect, Engage and Disengage also keeping the controller's
 * state. During a run, Output sends the motion and holds it at zero scale while the simulation
 * stands still.
 */
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vhostcomm.h>
#include <engine/input/vmotione2mcontroller.h>
#include <tessel/qinfo.h>

#include <string>

namespace {

// The platform carries the host as an untyped owner, set in LoadSettings. A null flag counts as 0
// and shows the loading image.
void WaitImageCallback(int* flag, QMotionPlatformE2M* platform) {
  auto* host = static_cast<VControllerHost*>(platform->GetOwner());
  if (host)
    host->ShowWaitImage(flag && *flag ? VControllerHost::WAIT_IMAGE_SAFETY
                                      : VControllerHost::WAIT_IMAGE_LOADING);
}

}  // namespace

VMotionE2MController::VMotionE2MController() : platform(std::make_unique<QMotionPlatformE2M>()) {
  platform->SetCallback(WaitImageCallback);
}

VMotionE2MController::~VMotionE2MController() {
  platform.reset();  // it reports through the console channel to the end
}

bool VMotionE2MController::LoadSettings(const QInfo* info, const char* prefix) {
  platform->SetOwner(host);
  // Replacing the console destroys any earlier one, so the platform must be given the new pointer
  // right away.
  console = std::make_unique<VHostComm>(host);
  platform->SetComm(console.get());
  if (!VController::LoadSettings(info, prefix) || !IsEnabled()) return false;
  platform->SetAllowedToMove(info->GetInt((std::string(prefix) + ".allowed_to_move").c_str(), 1) != 0);
  return platform->Load(info, prefix) && platform->IsEnabled();
}

bool VMotionE2MController::Connect() {
  const bool ok = platform->Connect();
  if (ok) state = STATE_CONNECTED;
  return ok;
}

bool VMotionE2MController::GotoSafe() {
  return platform->GotoSafeMode();
}

bool VMotionE2MController::Engage() {
  const bool ok = platform->Engage();
  if (ok) state = STATE_ENGAGED;
  return ok;
}

// The state falls back to connected even when the platform reports failure, unlike Engage, which
// changes it only on success.
bool VMotionE2MController::Disengage() {
  const bool ok = platform->Disengage();
  state = STATE_CONNECTED;
  return ok;
}

bool VMotionE2MController::Disconnect() {
  return platform->Disconnect();
}

bool VMotionE2MController::GotoRest() {
  platform->ScaleMotion(0);
  return true;
}

void VMotionE2MController::Input() {
  platform->Input();
}

void VMotionE2MController::Output() {
  if (!IsEnabled()) return;
  // Has to come before Output, so that this pass already goes out without motion.
  if (host && !host->IsSimulationRunning()) platform->ScaleMotion(0);
  platform->Output();
  platform->Update();
}

float VMotionE2MController::GetAxis(int axis) {
  return platform->GetAxis(axis);
}

int VMotionE2MController::GetButton(int button) {
  return platform->GetButton(button);
}

int VMotionE2MController::GetSafety() {
  return platform->GetSafety();
}
