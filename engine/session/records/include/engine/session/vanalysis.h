// VAnalysis: the five-second tyre-stability measurement. Once started (the
// console's "analyse tires"), every 1 ms step records the load of the local
// car's front-left tyre (wheel 0, N); after 5000 samples the standard
// deviation is worked out and the report "data/dump/analysis.txt" is
// written and opened in the system's text editor.
//
// Threads: Start, Update and the report on the main thread; Step on the
// thread that steps the cars (the physics thread with physics.async). The
// step only records and computes: the file and the editor wait for the
// main thread's next Update.
#pragma once

#include <atomic>
#include <memory>
#include <string>

class VSceneCar;

class VAnalysis {
 public:
  static constexpr int SAMPLES = 5000;
  static constexpr int DURATION_MS = 5000;
  enum : uint32_t { TIRE_STABILITY = 1 };
  enum StartResult { STARTED, ALREADY_STARTED, NO_CAR };
  // What opens the finished report (default VSessionControl::OpenDocument,
  // which says where the report is when no viewer takes it).
  typedef bool (*Opener)(const char* file);

  VAnalysis();
  ~VAnalysis();
  VAnalysis(const VAnalysis&) = delete;
  VAnalysis& operator=(const VAnalysis&) = delete;

  // Starts a measurement at simulated time now (ms) of car and prints the
  // answer on the console ("Tire stability analysis started...",
  // "Analysis already started.", "No car to analyse.").
  StartResult Start(const VSceneCar* car, int nowMs);
  // One simulation step: records the local car's wheel-0 load.
  void Step(const VSceneCar* localCar);
  // The manager's step: the scene's local car.
  void Step();
  // Main thread, each frame: writes and opens a finished report.
  void Update();

  bool IsRunning() const { return endTime.load() != 0; }
  int GetCount() const { return count; }
  // The report's text for a deviation (N).
  static std::string ReportText(double deviation);
  // The standard deviation of n samples about their mean.
  static double Deviation(const float* samples, int n);
  void SetOpener(Opener f) { opener = f; }
  void SetReportFile(const char* path) { reportFile = path ? path : ""; }

 private:
  std::atomic<uint32_t> flags{0};
  std::atomic<int> endTime{0};
  std::unique_ptr<float[]> samples;
  int count = 0;
  // Set by the step when the report is due; taken by Update.
  std::atomic<bool> reportReady{false};
  double deviation = 0;
  bool withTireReport = false;
  Opener opener;
  std::string reportFile = "data/dump/analysis.txt";
};
