/*
 * Passes controller calls on to the owned motion platform and records the connection state its
 * sequences reach. AttachToHost has to run once the host is known, so that messages and wait
 * images have somewhere to go.
 */
#include <engine/input/qmotionplatform.h>
#include <engine/input/vhostcomm.h>
#include <engine/input/vmotioncontroller.h>
#include <tessel/qcomm.h>

VMotionController::VMotionController(QMotionPlatform* platform) : link(platform) {}

VMotionController::~VMotionController() = default;

void VMotionController::AttachToHost() {
  link->SetOwner(host);
  console = std::make_unique<VHostComm>(host);
  link->SetComm(console.get());
}

bool VMotionController::Connect() {
  const bool ok = link->Connect();
  if (ok) state = STATE_CONNECTED;
  return ok;
}

bool VMotionController::GotoSafe() {
  return link->GotoSafeMode();
}

bool VMotionController::Engage() {
  const bool ok = link->Engage();
  if (ok) state = STATE_ENGAGED;
  return ok;
}

bool VMotionController::Disengage() {
  const bool ok = link->Disengage();
  // The state drops back to connected even when the platform's sequence fails; the caller learns
  // of the failure from the result alone.
  state = STATE_CONNECTED;
  return ok;
}

bool VMotionController::Disconnect() {
  return link->Disconnect();
}

bool VMotionController::GotoRest() {
  // Rest scales the motion to zero without running a sequence, so it cannot fail.
  link->ScaleMotion(0);
  return true;
}

void VMotionController::Input() {
  link->Receive();
}

float VMotionController::GetAxis(int axis) {
  return link->GetAxis(axis);
}

int VMotionController::GetButton(int button) {
  return link->GetButton(button);
}

int VMotionController::GetSafety() {
  return link->GetSafety();
}
