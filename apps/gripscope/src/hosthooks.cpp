// The host hooks of the engine library, as the tyre viewer answers them:
// no multi-screen link, no race settings, the engine's own simulation, no
// key held (the viewer never fills the key table).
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
