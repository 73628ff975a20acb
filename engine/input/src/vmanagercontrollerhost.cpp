/*
 * Connects the controller engine to the running game. The host class answers the engine's
 * questions from the manager, the app and the host hooks. InstallControllerEngine gives the
 * manager a table of three functions, through which it can create, connect and destroy an engine
 * as a plain void pointer without knowing its type.
 */
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>
#include <tessel/qapp.h>
#include <tessel/qos.h>

const QInfo* VManagerControllerHost::GetMainSettings() const {
  return manager->GetInfo();
}

bool VManagerControllerHost::SkipsSimulation() const {
  return HostSkipsSimulation();
}

int VManagerControllerHost::GetSimTime() const {
  return manager->GetTime() ? manager->GetTime()->GetSimTime() : 0;
}

bool VManagerControllerHost::IgnoresSafety() const {
  return (manager->GetFlags3() & VManager::X_IGNORE_SAFETY) != 0;
}

void VManagerControllerHost::ConsolePrint(const char* text) {
  manager->ConsolePrint(text);
}

// The mask keeps the index within 0 to 255, so code 0x141 reads the same entry as 0x41.
int VManagerControllerHost::GetKeyState(int code) const {
  return HostKeyState[code & 0xFF];
}

void VManagerControllerHost::GetPointer(int& x, int& y, int& buttons) const {
  x = app ? app->GetMouseX() : 0;
  y = app ? app->GetMouseY() : 0;
  buttons = app ? app->GetButtons() : 0;
}

// Neither size is ever below 1, so a caller can divide by them.
void VManagerControllerHost::GetScreenSize(int& width, int& height) const {
  width = manager->GetResWidth() < 1 ? 1 : manager->GetResWidth();
  height = manager->GetResHeight() < 1 ? 1 : manager->GetResHeight();
}

void VManagerControllerHost::Sleep(int ms) {
  QSleep(ms);
}

namespace {

void* Create(VManager* manager) {
  return new VControllerEngine(new VManagerControllerHost(manager));
}

bool LoadAndConnect(void* object) {
  auto* engine = static_cast<VControllerEngine*>(object);
  engine->Load();
  return engine->Connect();
}

// The host is fetched before the engine that knows it is deleted, and is itself deleted last, so
// that it is still there while the engine disconnects and shuts down.
void Destroy(void* object) {
  auto* engine = static_cast<VControllerEngine*>(object);
  engine->Disconnect();
  VControllerHost* host = engine->GetHost();
  delete engine;
  delete host;
}

// The manager is given the address of this table, so it has to have static lifetime.
const VManager::ControllerEngineMaker kMaker = {Create, LoadAndConnect, Destroy};

}  // namespace

void InstallControllerEngine() {
  VManager::SetControllerEngineMaker(&kMaker);
}
