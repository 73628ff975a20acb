/*
 * Defines a start-up hook with an empty body; calling it has no effect.
 */
#include <engine/session/enginestartuphook.h>

void EngineStartupHook() {}
