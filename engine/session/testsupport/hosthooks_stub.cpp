// The host hooks of the engine's tests and fuzz targets: no multi-screen
// link, nothing skipped, no key held.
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
