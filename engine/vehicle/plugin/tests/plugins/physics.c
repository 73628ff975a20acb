/* A car physics plug-in for the tests; the variant picks its exports and
 * what it answers. Step copies the exported `answer` into the output (so a
 * test decides what the car gets) and keeps the last input; every call is
 * counted and logged in order ("I" Init, "S" Step, "E" GetError, "R"
 * Restart, "T" Stop). */
#include <engine/vehicle/vortaplugin.h>

#include <math.h>
#include <string.h>

VORTA_EXPORT int initCalls = 0;
VORTA_EXPORT int stepCalls = 0;
VORTA_EXPORT int stopCalls = 0;
VORTA_EXPORT int restartCalls = 0;
VORTA_EXPORT char callLog[256] = "";
VORTA_EXPORT VortaPhysicsInput lastInput;
VORTA_EXPORT VortaPhysicsOutput answer;

static void Log(char c) {
  size_t n = strlen(callLog);
  if (n + 1 < sizeof(callLog)) {
    callLog[n] = c;
    callLog[n + 1] = 0;
  }
}

#if !defined(VARIANT_NOVERSION)
VORTA_EXPORT int32_t Version(void) {
#ifdef VARIANT_VERSION99
  return 99;
#else
  return VORTA_PHYSICS_VERSION;
#endif
}
#endif

VORTA_EXPORT void Init(void) {
  initCalls++;
  Log('I');
}

#if !defined(VARIANT_NOSTEP)
static void DoStep(const VortaPhysicsInput* in, VortaPhysicsOutput* out) {
  stepCalls++;
#ifndef VARIANT_MINIMAL
  Log('S');
  lastInput = *in;
  *out = answer;
#else
  out->position[0] = in->throttle;
#endif
#ifdef VARIANT_NAN_OUTPUT
  out->velocity[1] = INFINITY;
#endif
#ifdef VARIANT_GEAR12
  out->gear = 12;
#endif
}
#ifdef VARIANT_UNDERSCORE
VORTA_EXPORT void _Step(const VortaPhysicsInput* in, VortaPhysicsOutput* out) {
  DoStep(in, out);
}
#else
VORTA_EXPORT void Step(const VortaPhysicsInput* in, VortaPhysicsOutput* out) {
  DoStep(in, out);
}
#endif
#endif

#if !defined(VARIANT_UNDERSCORE)
VORTA_EXPORT void Stop(void) {
  stopCalls++;
  Log('T');
}

VORTA_EXPORT void Restart(void) {
  restartCalls++;
  Log('R');
}

VORTA_EXPORT VortaBool GetError(VortaErrorRecord* error) {
  Log('E');
#ifdef VARIANT_ERROR
  strcpy(error->message, "engine seized");
  return 1;
#else
  (void)error;
  return 0;
#endif
}
#endif
