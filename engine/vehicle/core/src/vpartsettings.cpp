/*
 * Builds the settings record from the manager's flag words and its main tree, starting from the
 * member defaults.
 */
#include <engine/vehicle/vpartsettings.h>

#include <engine/session/vmanager.h>
#include <tessel/qinfo.h>

VPartSettings VPartSettings::FromManager(const VManager* manager) {
  VPartSettings s;
  if (!manager) return s;
  const uint32_t flags = manager->GetFlags();
  s.autoShift = (flags & VManager::AUTO_SHIFT) != 0;
  s.autoClutch = (flags & VManager::AUTO_CLUTCH) != 0;
  s.tractionControl = (flags & VManager::TRACTION_CONTROL) != 0;
  // This bit is inverted: a set bit means no update, so a clear one gives true.
  s.controlsUpdate = (manager->GetDebugFlags() & VManager::DBG_NO_CONTROLS_UPDATE) == 0;
  s.moveCG = (manager->GetFlags3() & VManager::X_MOVE_CG) != 0;
  s.simpleSuspLiveRateSlope = (manager->GetFlags3() & VManager::X_SIMPLE_SUSP_LIVE_RATE_SLOPE) != 0;
  if (const QInfo* info = manager->GetInfo()) {
    // The current value doubles as the fallback, so a missing key keeps 100 here and 250 below.
    s.engineLutSteps = info->GetInt("dbg_car.engine_lut_steps", s.engineLutSteps);
    s.badShiftPenalty = info->GetInt("engine.controls.bad_shift_penalty", s.badShiftPenalty);
  }
  return s;
}
