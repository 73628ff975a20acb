// EngineStartupHook: the first call of every program's main, before the
// program reads its settings. It does nothing today; it is the place where
// the engine library may prepare itself before the host starts.
#pragma once

void EngineStartupHook();
