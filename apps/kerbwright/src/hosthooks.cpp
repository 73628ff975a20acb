// The host hooks of the engine library, as the track editor answers them:
// no multi-screen link, race settings from remote start ignored, the
// engine's own car physics, no script key queries. The key table is filled
// by the event procedure.
#include <engine/session/hosthooks.h>

unsigned char HostKeyState[HOST_KEY_STATES] = {};

VMultiview* HostCreateMultiview() {
  return nullptr;
}

void HostSetRaceSettings(QNMessage*) {}

bool HostSkipsSimulation() {
  return false;
}

bool HostIsKeyDown(int) {
  return false;
}
