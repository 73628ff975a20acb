// The host hooks of a program without a multi-screen link, remote race
// settings or script key queries, that runs the engine's own simulation:
// the tyre viewer, the track editor (its event procedure fills the key
// table for its own camera keys) and the engine's tests and fuzz targets.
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
