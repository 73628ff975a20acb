/* A track-object motion plug-in for the tests; the variant picks which
 * exports it has. It counts its calls and keeps what it was handed in
 * exported variables that the tests read. */
#include <engine/vehicle/vortaplugin.h>

#include <string.h>

VORTA_EXPORT int initCalls = 0;
VORTA_EXPORT int executeCalls = 0;
VORTA_EXPORT int lastTime = 0;
VORTA_EXPORT int lastDifference = 0;
VORTA_EXPORT void* lastModel = 0;
VORTA_EXPORT char lastName[64] = "";

#ifndef VARIANT_NOVERSION
VORTA_EXPORT int32_t Version(void) {
#ifdef VARIANT_OLD
  return 100; /* the 32-bit layout's version */
#else
  return VORTA_MOTION_VERSION;
#endif
}
#endif

VORTA_EXPORT void Init(void) {
  initCalls++;
}

#ifdef VARIANT_GOOD
VORTA_EXPORT const char* Type(void) {
  return "motion";
}
#endif

#ifndef VARIANT_NOEXECUTE
VORTA_EXPORT void Execute(VortaMotionRecord* record) {
  executeCalls++;
  lastTime = record->plugin->time;
  lastDifference = record->plugin->timeDifference;
  lastModel = record->model;
  strncpy(lastName, record->plugin->name ? record->plugin->name : "", sizeof(lastName) - 1);
  record->user++; /* the plug-in's own word */
}
#endif
