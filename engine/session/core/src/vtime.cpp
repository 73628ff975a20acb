#include <engine/session/vtime.h>

#include <engine/session/vmanager.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <wirra/qnet.h>

#include <climits>
#include <cmath>

namespace {
// Real time runs at most this much faster than the wall clock: beyond, the
// scaled milliseconds of a session leave the int range within minutes.
constexpr float kMaxRealTimeScale = 1000.0f;
// The longest period of the computer drivers' updates (ms).
constexpr int kMaxAIPeriod = 60000;

// The integer part of v, held to the int range.
int ClampedInt(double v) {
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

// Timer milliseconds times the scale.
int ScaledMs(int ms, float scale) {
  return ClampedInt(double(float(ms) * scale));
}
}  // namespace

VTime::VTime() : timer(new QTimer()) {
  timer->Reset();
  if (vmgr && vmgr->GetInfo()) {
    QInfo* info = vmgr->GetInfo();
    timeInput = info->GetInt("controls.time_input", 10);
    timeOutput = info->GetInt("controls.time_output", 10);
    // The computer drivers' period is their controllers' time step too.
    aiTimePerUpdate = info->GetIntInRange("ai.time_per_update", 1, kMaxAIPeriod, 10);
  }
  timeInputSec = float(timeInput) / 1000.0f;
  timeOutputSec = float(timeOutput) / 1000.0f;
}

VTime::~VTime() {
  delete timer;
}

void VTime::SetSpan(int ms) {
  if (ms != 1) qerr("VTime:SetSpan(); Vorta is compiled using VV_FIXED_1000HZ, can only use 1 ms/step");
  spanMS = 1;
  span = 0.001f;
}

void VTime::Start() {
  if (!timer->IsRunning()) timer->Start();
}
void VTime::Stop() {
  timer->Stop();
}
bool VTime::IsRunning() const {
  return timer->IsRunning();
}

void VTime::Reset() {
  timer->Reset();
  simTime = 0;
  lastSimTime = counter1 = counter2 = nextAIUpdate = 0;
}

int VTime::GetRealTime() const {
  return ScaledMs(timer->GetMilliSeconds(), realTimeScale);
}

int VTime::AddSimTime(int ms) {
  const int now = simTime.fetch_add(ms, std::memory_order_relaxed) + ms;
  // Messages are stamped with simulated milliseconds while a simulation
  // runs: the network clock is moved onto the simulated time.
  if (qnIsInitialized()) qnAdjustTime(now - qnGetTime());
  return now;
}

void VTime::SetRealTimeScale(float scale) {
  if (scale < 0.00001f) {
    qwarn("VTime:SetRealTimeScale(%.2f); scale too low", scale);
    return;
  }
  // The value comes from the main tree or the console: no number, or one
  // that would run the scaled milliseconds out of range, changes nothing.
  if (!std::isfinite(scale) || scale > kMaxRealTimeScale) {
    qwarn("VTime:SetRealTimeScale(%.2f); scale out of range (at most %.0f)", scale,
          double(kMaxRealTimeScale));
    return;
  }
  // Re-base so that the scaled real time does not jump.
  const int scaled = ScaledMs(timer->GetMilliSeconds(), realTimeScale);
  timer->Reset();
  timer->AdjustMilliSeconds(ClampedInt(double(float(scaled) / scale)));
  timer->Start();
  realTimeScale = scale;
}

bool VTime::Save(QFile* f) {
  f->Write(int32_t(simTime.load()));
  f->Write(int32_t(lastSimTime));
  return true;
}

bool VTime::Load(QFile* f) {
  int32_t t = 0, last = 0;
  f->Read(&t);
  f->Read(&last);
  const bool wasRunning = timer->IsRunning();
  timer->Stop();
  simTime = t;
  lastSimTime = last;
  // The scaled real time restarts at the loaded simulated time, so the
  // simulation catches up from there.
  timer->Reset();
  timer->AdjustMilliSeconds(ClampedInt(double(float(t) / realTimeScale)));
  if (wasRunning) timer->Start();
  return true;
}
