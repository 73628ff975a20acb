#include <engine/session/vanalysis.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsessioncontrol.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cmath>
#include <cstdio>

VAnalysis::VAnalysis() : opener(VSessionControl::OpenDocument) {}

VAnalysis::~VAnalysis() = default;

VAnalysis::StartResult VAnalysis::Start(const VSceneCar* car, int nowMs) {
  if (!car) {
    if (vmgr) vmgr->ConsolePrint("No car to analyse.\n");
    return NO_CAR;
  }
  // A finished measurement whose report is still waiting counts as running.
  // Only the atomics are read here: the step may own the samples right now.
  if (endTime.load() != 0 || reportReady.load()) {
    if (vmgr) vmgr->ConsolePrint("Analysis already started.");
    return ALREADY_STARTED;
  }
  if (vmgr) vmgr->ConsolePrint("Tire stability analysis started...\n");
  flags.fetch_or(TIRE_STABILITY);
  samples.reset(new float[SAMPLES]());
  count = 0;
  // The end time marks a running measurement; 0 would read as none.
  const int end = nowMs + DURATION_MS;
  endTime.store(end != 0 ? end : 1);
  return STARTED;
}

void VAnalysis::Step() {
  // Every step asks; only a running analysis needs the car.
  if (endTime.load() == 0) return;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  Step(scene ? scene->GetLocalCar() : nullptr);
}

void VAnalysis::Step(const VSceneCar* localCar) {
  // The samples are the step's from the moment the end time is set until it
  // is cleared again.
  if (endTime.load() == 0 || !localCar || !samples) return;
  samples[count++] = localCar->GetWheelLoad(0);
  if (count < SAMPLES) return;
  withTireReport = (flags.load() & TIRE_STABILITY) != 0;
  if (withTireReport) {
    deviation = Deviation(samples.get(), SAMPLES);
    samples.reset();
  }
  endTime.store(0);
  reportReady.store(true);
}

double VAnalysis::Deviation(const float* x, int n) {
  if (!x || n <= 0) return 0;
  double sum = 0;
  for (int i = 0; i < n; i++) sum += x[i];
  const double mean = sum / n;
  double sq = 0;
  for (int i = 0; i < n; i++) sq += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(sq / n);
}

std::string VAnalysis::ReportText(double dev) {
  char line[160];
  std::snprintf(line, sizeof(line), "Standard deviation of front-left tire load over the last %d steps: %f\n",
                SAMPLES, dev);
  return std::string("Analysis results\n================\n") + line;
}

void VAnalysis::Update() {
  if (!reportReady.exchange(false)) return;
  std::string text = "Analysis results\n================\n";
  if (withTireReport) {
    if (vmgr) vmgr->ConsolePrint("Tire stability analysis ended\n");
    text = ReportText(deviation);
  }
  {
    QFile f(reportFile.c_str(), QFile::WRITE);
    if (!f.IsOpen()) {
      qwarn("VAnalysis: can't write the report (%s)", reportFile.c_str());
      return;
    }
    f.Write(text.data(), int(text.size()));
  }
  if (opener) opener(reportFile.c_str());
}
