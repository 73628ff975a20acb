// VPhysicsThread: the engine's fixed 1 ms step, run by the frame on the
// main thread or, with physics.async, by a worker thread that steps towards
// a target time the frame hands it.
//
// Step runs one step of the whole simulation in a fixed order: the step
// flags, the controllers' sampling, the scene's cars and the physics world,
// the scene graph, weather, time of day, external link, computer drivers,
// replay recording, the telemetry log, the scripts, then the clock advances
// 1 ms. Objects that later parts of the engine bring (graphs, controllers,
// tyre analysis, weather, time of day, drivers, log, scripts) are reached
// through VStepHooks; an empty hook is skipped.
//
// Threads: the worker steps only while holding the lock; PostStep takes the
// same lock to hand the car states to painting. The flags word is atomic;
// Stop returns only when the worker is outside its stepping block and will
// not start another step until Resume. The worker never reads the real-time
// clock: the main thread sets its target each frame. Work that a step must
// not do on the worker (command lines of trigger lines, lap-crossing work)
// is queued for the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include <tessel/qmutex.h>

class QThread;

// Calls of one step and of one frame into objects of later parts of the
// engine; null members are skipped.
// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp).
struct VStepHooks {
  // Per step, in this order (see VPhysicsThread::Step).
  void (*sampleGraphs)(bool perStep) = nullptr;
  void (*controls)() = nullptr;  // input, safety, controls into the local car, outputs
  void (*tireAnalysis)() = nullptr;
  void (*thunder)() = nullptr;
  void (*timeOfDay)(float dt) = nullptr;
  void (*robots)() = nullptr;  // the computer drivers, inside the scene's StepRobots
  void (*telemetryLog)() = nullptr;
  void (*scripts)(int kind) = nullptr;  // 0 general (every 128th step), 2 physics
  // Per frame, after the steps.
  void (*contactSounds)() = nullptr;
  void (*music)() = nullptr;
  void (*network)() = nullptr;
  // While paused, once per frame: the controllers' outputs and a console poll.
  void (*pausedPoll)() = nullptr;
};

class VPhysicsThread {
 public:
  enum : uint32_t { ENABLED = 2, THREADED = 4, ACKNOWLEDGED = 8 };

  // flags: THREADED starts the worker (stepping only once resumed).
  explicit VPhysicsThread(uint32_t flags);
  // Stops and joins the worker.
  ~VPhysicsThread();
  VPhysicsThread(const VPhysicsThread&) = delete;
  VPhysicsThread& operator=(const VPhysicsThread&) = delete;

  // One 1 ms step of the whole simulation.
  void Step();
  // Hands the physics state to painting (under the lock when threaded):
  // every car's Update.
  void PostStep();
  void Resume();
  // Threaded and enabled: clears enabled and waits until the worker is
  // outside its stepping block. Otherwise returns at once.
  void Stop();

  bool IsThreaded() const { return (flags.load() & THREADED) != 0; }
  bool IsEnabled() const { return (flags.load() & ENABLED) != 0; }
  uint32_t GetFlags() const { return flags.load(); }
  int GetStepCount() const { return stepCount.load(); }
  // The simulated time (ms) the worker steps towards.
  void SetTarget(int ms) { target.store(ms); }
  int GetTarget() const { return target.load(); }
  // The worker thread (null while the steps run on the frame's thread).
  const QThread* GetWorker() const { return worker; }
  QMutex* GetLock() { return &lock; }

  // Keeps a running worker outside its steps while it lives; on leaving
  // it resumes the worker when it stopped it and the simulation still runs.
  class Hold {
   public:
    explicit Hold(VPhysicsThread* t);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    VPhysicsThread* thread;
    bool stopped = false;
  };

  // The hooks every stepper calls (not owned; null: none).
  static void SetHooks(const VStepHooks* hooks);
  static const VStepHooks& GetHooks();
  // Whether a table other than none is installed.
  static bool HasHooks();
  // How the engine sleeps while it waits (ms); null: the system's sleep.
  // Tests hand in a fake that moves their clock.
  typedef void (*SleepFunc)(int ms);
  static void SetSleep(SleepFunc f);
  static void Sleep(int ms);

 private:
  static void Run(void* self);
  void Loop();

  std::atomic<uint32_t> flags;
  std::atomic<bool> quit{false};
  QThread* worker = nullptr;
  QMutex lock;
  std::atomic<int> stepCount{0};
  std::atomic<int> target{0};
};
