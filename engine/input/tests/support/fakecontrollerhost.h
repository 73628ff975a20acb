// A controller host for tests, the controls fuzz target and the benchmark:
// settings, a clock, key table, pointer and screen set by the test, console
// lines collected, and sleeps recorded instead of slept.
#pragma once

#include <engine/input/vchaircarstate.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vmotioncarstate.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include <string>
#include <vector>

namespace standin {

class FakeControllerHost : public VControllerHost {
 public:
  // The settings tree lives in a folder of its own: a changed tree is
  // written out when it goes.
  FakeControllerHost() : main(folder.file("controller_host.ini").c_str(), QInfo::QUIET) {}
  const QInfo* GetMainSettings() const override { return &main; }
  bool SkipsSimulation() const override { return skips; }
  int GetSimTime() const override { return time; }
  bool IgnoresSafety() const override { return ignoreSafety; }
  void ConsolePrint(const char* text) override { lines.push_back(text); }
  bool IsConsoleInputOpen() const override { return consoleOpen; }
  int GetKeyState(int code) const override { return keys[code & 0xFF]; }
  void GetPointer(int& x, int& y, int& buttons) const override {
    x = pointerX;
    y = pointerY;
    buttons = pointerButtons;
  }
  void GetScreenSize(int& w, int& h) const override {
    w = width;
    h = height;
  }
  void Sleep(int ms) override { sleeps.push_back(ms); }
  VFeedbackCar UpdateForceFeedback() override { return car; }
  bool GetChairCarState(VChairCarState& out) override {
    if (!chairCarPresent) return false;
    out = chairCar;
    return true;
  }
  bool GetMotionCarState(VMotionCarState& out) override {
    if (!motionCarPresent) return false;
    out = motionCar;
    return true;
  }
  bool IsSimulationRunning() const override { return running; }
  void ShowWaitImage(int image) override { waitImages.push_back(image); }

  testkit::TempDir folder;
  QInfo main;
  bool skips = false, ignoreSafety = false, consoleOpen = false;
  int time = 0;
  unsigned char keys[256] = {};
  int pointerX = 0, pointerY = 0, pointerButtons = 0;
  int width = 800, height = 600;
  VFeedbackCar car;
  bool chairCarPresent = false;
  VChairCarState chairCar;
  bool motionCarPresent = false, running = true;
  VMotionCarState motionCar;
  std::vector<int> waitImages;
  std::vector<std::string> lines;
  std::vector<int> sleeps;
};

}  // namespace standin
