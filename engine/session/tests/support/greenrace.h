// Takes a race from waiting for cars to running, with start lights that go
// green at once; the race's hooks stay set until the caller clears them
// (VRace::SetHooks(nullptr)). The race's state afterwards.
#pragma once

#include <engine/session/vrace.h>

namespace racetest {

inline int StartRaceAtOnce(VRace* race) {
  static VRaceHooks hooks;
  hooks.paintLights = [](VRace* r) {
    r->GoGreen();
    return true;
  };
  VRace::SetHooks(&hooks);
  race->Reset();
  race->FrameUpdate();
  race->TriggerLights();
  race->PaintStart();
  return race->GetState();
}

}  // namespace racetest
