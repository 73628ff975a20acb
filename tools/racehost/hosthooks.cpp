// The race host program's answers to the engine's host hooks: its
// multi-screen link (made by the race host when a role is asked for) and
// remote start's race settings into the main settings; no script key
// queries, the engine's own simulation.
#include <engine/session/hosthooks.h>
#include <racehost/racehostmultiview.h>

unsigned char HostKeyState[HOST_KEY_STATES] = {};

VMultiview* HostCreateMultiview() {
  return RaceHostMultiview::TakePending();
}

void HostSetRaceSettings(QNMessage* msg) {
  RaceHostMultiview::ApplyRemoteRaceSettings(msg);
}

bool HostSkipsSimulation() {
  return false;
}

bool HostIsKeyDown(int) {
  return false;
}
