/* A partial-physics plug-in for the tests; the variant picks its exports
 * and answers. It keeps what it was handed in exported variables; the
 * engine torque and aerodynamic forces it answers are exported too, so a
 * test decides them. `debugTexts` texts are handed out by DebugGetString
 * (the chatty variant never stops). */
#include <engine/vehicle/vortaplugin.h>

#include <stdio.h>
#include <string.h>

VORTA_EXPORT int infoCalls = 0, globalCalls = 0, stepStateCalls = 0, carStateCalls = 0, engineCalls = 0,
                 aeroCalls = 0, debugCalls = 0;
VORTA_EXPORT VortaGlobalState lastGlobal;
VORTA_EXPORT VortaStepState lastStep;
VORTA_EXPORT VortaCarState lastCar;
VORTA_EXPORT float engineTorque = 321.0f;
VORTA_EXPORT VortaAero aeroAnswer;
VORTA_EXPORT int debugTexts = 0;

VORTA_EXPORT void GetPluginInfo(VortaPartialInfo* info) {
  infoCalls++;
#ifdef VARIANT_VERSION2
  info->version = 2;
#else
  info->version = VORTA_PARTIAL_VERSION;
#endif
}

VORTA_EXPORT void EngineStep(float* unused, float* torque) {
  (void)unused;
  engineCalls++;
  *torque = engineTorque;
}

#ifndef VARIANT_VERSION2
VORTA_EXPORT void GlobalSetState(const VortaGlobalState* s) {
  globalCalls++;
  lastGlobal = *s;
}

VORTA_EXPORT void StepSetState(const VortaStepState* s) {
  stepStateCalls++;
  lastStep = *s;
}

VORTA_EXPORT void CarSetState(const VortaCarState* s) {
  carStateCalls++;
  lastCar = *s;
}

VORTA_EXPORT void AeroStep(void* unused, VortaAero* aero) {
  (void)unused;
  aeroCalls++;
  *aero = aeroAnswer;
}

VORTA_EXPORT VortaBool DebugGetString(char* buffer, int32_t size) {
  debugCalls++;
#ifdef VARIANT_CHATTY
  snprintf(buffer, (size_t)size, "still talking %d", debugCalls);
  return 1;
#else
  if (debugTexts <= 0) return 0;
  snprintf(buffer, (size_t)size, "text %d", debugTexts--);
  return 1;
#endif
}
#endif
