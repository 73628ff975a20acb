// VManagerControllerHost: the controller engine's host in a program with an
// engine manager: the manager's settings, clock, console and screen, the
// host's key table and the application's pointer. The manager has no
// local-car feedback yet: force feedback reads no car.
//
// InstallControllerEngine hands the manager the controller engine's maker;
// a program calls it once before VManager::Create.
#pragma once

#include <engine/input/vcontrollerhost.h>

class VManager;

class VManagerControllerHost : public VControllerHost {
 public:
  explicit VManagerControllerHost(VManager* manager_) : manager(manager_) {}
  const QInfo* GetMainSettings() const override;
  bool SkipsSimulation() const override;
  int GetSimTime() const override;
  bool IgnoresSafety() const override;
  void ConsolePrint(const char* text) override;
  int GetKeyState(int code) const override;
  void GetPointer(int& x, int& y, int& buttons) const override;
  void GetScreenSize(int& width, int& height) const override;
  void Sleep(int ms) override;

 private:
  VManager* manager;
};

void InstallControllerEngine();
