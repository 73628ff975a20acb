// VControllerHost: what the controller engine and its controllers need of
// the program around them: the main settings, the simulation clock, the
// console, the host's key table, the pointer, the screen, the local car's
// force-feedback values and a way to wait. The engine manager's host is
// VManagerControllerHost; tests hand in their own.
//
// Called on the thread that steps the simulation; Sleep and
// ShowEngageProgress also from the engage thread.
#pragma once

class QInfo;
struct VChairCarState;
struct VMotionCarState;

// The local car as force feedback reads it.
struct VFeedbackCar {
  bool present = false;         // there is a local car
  bool computerDriven = false;  // driven by its computer driver: no torque
  bool pluginTorque = false;    // run by a physics plug-in: its torque below
  float pluginTorqueValue = 0;
  float rpmWarning = 0;  // engine speed between its warning speeds, 0 .. 1
  float speed = 0;       // length of the body's velocity, m/s
};

class VControllerHost {
 public:
  virtual ~VControllerHost() = default;
  // The main settings tree (ini.controls, ini.controls_fallback,
  // controls.*), or null.
  virtual const QInfo* GetMainSettings() const = 0;
  // True when the host steps the cars itself: no controllers are loaded.
  virtual bool SkipsSimulation() const { return false; }
  // The simulated time, ms.
  virtual int GetSimTime() const = 0;
  // The application's language number (1: French texts).
  virtual int GetLanguage() const { return 0; }
  // controls.ignore_safety
  virtual bool IgnoresSafety() const { return false; }
  // A console line (the log until the console exists).
  virtual void ConsolePrint(const char* text) = 0;
  // The console's input line is open: the keyboard reads nothing.
  virtual bool IsConsoleInputOpen() const { return false; }
  // 1 while the key (a key code's low 8 bits) is held.
  virtual int GetKeyState(int code) const = 0;
  // The pointer's last position (root coordinates) and button mask (bit n
  // for button n).
  virtual void GetPointer(int& x, int& y, int& buttons) const = 0;
  // The screen size in pixels, each at least 1.
  virtual void GetScreenSize(int& width, int& height) const = 0;
  virtual void Sleep(int ms) = 0;
  // One second of an engage delay has passed (second of seconds); a host
  // draws its loading image from its own main thread, never from here.
  virtual void ShowEngageProgress(int /*second*/, int /*seconds*/) {}
  // The controllers' profiling section (9) of the manager's profiler.
  virtual void ProfilePush(int /*section*/) {}
  virtual void ProfilePop() {}
  // The local car and its race as the chair outputs send them; false
  // without a local car.
  virtual bool GetChairCarState(VChairCarState& /*out*/) { return false; }
  // The local car as the motion platforms follow it; false without one.
  virtual bool GetMotionCarState(VMotionCarState& /*out*/) { return false; }
  // False while the simulation is paused or the race is not in one of its
  // running states: the platforms then get no motion.
  virtual bool IsSimulationRunning() const { return true; }
  // A motion platform's sequence waits: which image the screen should show
  // (WAIT_IMAGE_SAFETY while the wheel goes to its safe mode, else
  // WAIT_IMAGE_LOADING). Called from the thread that runs the sequence (the
  // engage thread too): a host paints it from its own main thread.
  enum { WAIT_IMAGE_LOADING = 0, WAIT_IMAGE_SAFETY = 1 };
  virtual void ShowWaitImage(int /*image*/) {}
  // The main thread, while it waits for the engage thread: paints the image
  // last asked for, when it changed.
  virtual void PaintPendingWaitImage() {}
  // The local car's force-feedback inputs. Before they are read the host
  // hands the engine the car's feedback (VControllerEngine::SetFeedback).
  virtual VFeedbackCar UpdateForceFeedback() { return VFeedbackCar{}; }
};
