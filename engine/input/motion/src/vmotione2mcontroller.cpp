/*
 * Runs an E2M platform through the shared motion controller, adding its settings and a periodic
 * output that carries no car cues.
 */
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/vmotione2mcontroller.h>
#include <tessel/qinfo.h>

#include <string>

VMotionE2MController::VMotionE2MController() : VMotionE2MController(new QMotionPlatformE2M()) {}

// The base owns the platform; this typed pointer just borrows it.
VMotionE2MController::VMotionE2MController(QMotionPlatformE2M* p) : VMotionController(p), platform(p) {
  platform->SetCallback(WaitImage<QMotionPlatformE2M>);
}

VMotionE2MController::~VMotionE2MController() = default;

bool VMotionE2MController::LoadSettings(const QInfo* info, const char* prefix) {
  AttachToHost();
  if (!VController::LoadSettings(info, prefix) || !IsEnabled()) return false;
  platform->SetAllowedToMove(info->GetInt((std::string(prefix) + ".allowed_to_move").c_str(), 1) != 0);
  return platform->Load(info, prefix) && platform->IsEnabled();
}

void VMotionE2MController::Output() {
  if (!IsEnabled()) return;
  // Scaling comes before Output so that a stopped simulation already counts in this period's
  // output.
  if (host && !host->IsSimulationRunning()) platform->ScaleMotion(0);
  platform->Output();
  platform->Update();
}
