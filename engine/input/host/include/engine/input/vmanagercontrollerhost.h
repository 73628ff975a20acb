// VManagerControllerHost: the controller engine's host in a program with an
// engine manager: the manager's settings, clock, console and screen, the
// host's key table and the application's pointer, and the local car as the
// program links it (SetLocalCarLink), whose steering feedback the
// controllers' outputs take.
//
// InstallControllerEngine hands the manager the controller engine's maker
// (load, step, engage, outputs, rest); a program calls it once before
// VManager::Create.
#pragma once

#include <engine/input/vcontrollerhost.h>

#include <atomic>
#include <memory>
#include <string>

class QImage;

class VControllerEngine;
class VLocalCarLink;
class VManager;

class VManagerControllerHost : public VControllerHost {
 public:
  explicit VManagerControllerHost(VManager* manager_);
  ~VManagerControllerHost() override;
  const QInfo* GetMainSettings() const override;
  bool SkipsSimulation() const override;
  int GetSimTime() const override;
  bool IgnoresSafety() const override;
  void ConsolePrint(const char* text) override;
  int GetKeyState(int code) const override;
  void GetPointer(int& x, int& y, int& buttons) const override;
  void GetScreenSize(int& width, int& height) const override;
  void Sleep(int ms) override;
  void ProfilePush(int section) override;
  void ProfilePop() override;
  // The linked car's chair state (false without a car).
  bool GetChairCarState(VChairCarState& out) override;
  bool GetMotionCarState(VMotionCarState& out) override;
  // Not while paused, nor outside the race's running states (its lights,
  // running and finish flag).
  bool IsSimulationRunning() const override;
  // Remembered for the main thread (PaintWaitImage); painted at once when
  // called on it.
  void ShowWaitImage(int image) override;
  // The last asked-for wait image, -1 for none yet.
  int GetWaitImage() const;
  // Paints the asked-for wait image and swaps (main thread).
  void PaintWaitImage();
  void PaintPendingWaitImage() override;
  // The linked car's steering feedback into the engine's effects
  // (VControllerEngine::SetFeedback) and the car as the outputs read it.
  VFeedbackCar UpdateForceFeedback() override;
  void SetEngine(VControllerEngine* e) { engine = e; }

  VManager* GetManager() const { return manager; }
  VLocalCarLink* GetCar() const { return car; }
  // The linked car reads the engine's channels (its shift buttons) while
  // it is linked.
  void SetCar(VLocalCarLink* c);

 private:
  VManager* manager;
  VLocalCarLink* car = nullptr;
  VControllerEngine* engine = nullptr;
  std::atomic<int> waitImage{-1};
  int painted = -1;
  std::unique_ptr<QImage> shown;
  std::string shownPath;
};

void InstallControllerEngine();
// The manager's controller engine, or null (none, or not made by the maker
// above).
VControllerEngine* GetManagerControllerEngine(VManager* manager);
// Links the local car that the manager's controller step drives (null: none)
// until it is unlinked; engines made by a later controls switch take it too.
void SetLocalCarLink(VManager* manager, VLocalCarLink* car);

// The manager's controller step on an engine (the maker's operation; open
// for tests): the input phase when updateInput, then with a car the safety
// take-over and the control record, then each enabled controller's output
// check.
void UpdateManagerControllers(VControllerEngine* engine, VLocalCarLink* car, bool updateInput);
// Engages the engine's controllers, on a thread of their own when threaded:
// that thread is waited for 10 s, then asked to stop and joined, so that
// the engine is never stepped while it still engages. False on a refusal
// or a timeout.
bool EngageManagerControllers(VControllerEngine* engine, bool threaded, int waitMs = 10000);
