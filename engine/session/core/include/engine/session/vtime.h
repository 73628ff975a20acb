// VTime: the engine's clock. The simulated time is whole milliseconds that
// only the physics step advances (1 ms per step); a real-time timer runs
// while the simulation is not paused, and the frame steps until the
// simulated time reaches the scaled real time.
//
// The simulated time is read from the main thread while the physics thread
// advances it: whole 32-bit values, no lock.
#pragma once

#include <atomic>

class QFile;
class QTimer;

class VTime {
 public:
  VTime();
  ~VTime();
  VTime(const VTime&) = delete;
  VTime& operator=(const VTime&) = delete;

  // The step is fixed at 1 ms; any other request is reported.
  void SetSpan(int ms);
  void Start();
  void Stop();
  bool IsRunning() const;
  void Reset();
  int GetRealTime() const;  // timer ms x real-time scale, truncated
  int GetSimTime() const { return simTime.load(std::memory_order_relaxed); }
  int AddSimTime(int ms);
  void SetRealTimeScale(float scale);
  float GetRealTimeScale() const { return realTimeScale; }
  int GetLastSimTime() const { return lastSimTime; }
  void SetLastSimTime(int t) { lastSimTime = t; }
  float GetSpan() const { return span; }
  int GetSpanMS() const { return spanMS; }
  int GetInputPeriod() const { return timeInput; }
  int GetOutputPeriod() const { return timeOutput; }
  int GetAIPeriod() const { return aiTimePerUpdate; }
  int GetNextAIUpdate() const { return nextAIUpdate; }
  void SetNextAIUpdate(int t) { nextAIUpdate = t; }
  // State-file record: simulated time and last frame's simulated time, two
  // 32-bit little-endian integers.
  bool Save(QFile* f);
  bool Load(QFile* f);

 private:
  float span = 0.001f;  // s
  int spanMS = 1;
  QTimer* timer;
  int timeInput = 10, timeOutput = 10;  // ms
  float timeInputSec = 0.01f, timeOutputSec = 0.01f;
  float realTimeScale = 1.0f;
  std::atomic<int> simTime{0};
  int lastSimTime = 0;
  int counter1 = 0, counter2 = 0;
  int nextAIUpdate = 0;
  int aiTimePerUpdate = 10;
};
