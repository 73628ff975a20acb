/*
 * Puts the local car back to an earlier point of the drive, using the signals of the log. The
 * console commands parse a number and call RewindTime, RewindDistance or RewindAbsolute. These
 * check with RewindCheck that the log can serve, turn their amount into a log time in seconds and
 * end in RewindTo. RewindTo reads gear, distance and position at that time and writes them into
 * the car as a standing start. Problems in the checks are reported on the console.
 */
#include <engine/session/vrewind.h>

#include <engine/session/vcommandwords.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <dynel/psignal.h>
#include <tessel/qmutex.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kNeededGroups =
    VLog::G_ENGINE | VLog::G_ORIENTATION | VLog::G_POSITION | VLog::G_LAP;  // 0x2c40
static_assert(kNeededGroups == 0x2c40, "rewind groups");
// Gear indexes a rewind may set: reverse, neutral and up to 10 forward.
constexpr int kMaxGearIndex = 11;

void Print(const char* text) {
  if (vmgr) vmgr->ConsolePrint(text);
}

template <typename... A>
void Printf(const char* fmt, A... a) {
  // Longer text is cut to 511 characters.
  char buf[512];
  std::snprintf(buf, sizeof(buf), fmt, a...);
  Print(buf);
}

VLog* Log() {
  return vmgr ? vmgr->GetLog() : nullptr;
}

// Gives 0 without a manager or clock.
int NowMs() {
  return vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
}

// A number argument, or false for none, junk or a value that is not finite.
bool ParseAmount(const char* args, float* out) {
  if (!args) return false;
  char* end = nullptr;
  const float v = std::strtof(args, &end);
  if (end == args) return false;
  while (*end == ' ' || *end == '\t') end++;
  // Blanks may follow the number, but nothing else: "2.5 " passes and "2.5s" is refused.
  if (*end) return false;
  // strtof also accepts "inf" and "nan", which must not reach the rewind arithmetic.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Orientation from a heading: forward along it, side = up x forward, and up
// made square to both, so the rows are unit and orthogonal whatever the
// slope. Written into the car's row-order matrix, columns side, up,
// forward. False for a heading of no length.
bool HeadingMatrix(const float d[3], float m[9]) {
  const float fl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written as a negated comparison so that a NaN length fails too.
  if (!(fl > 1e-6f) || !std::isfinite(fl)) return false;
  const float f[3] = {d[0] / fl, d[1] / fl, d[2] / fl};
  // Up (0, 1, 0) crossed with forward. A heading of (0, 0, 1) gives side (1, 0, 0) and up (0, 1,
  // 0), so the identity matrix.
  float s[3] = {f[2], 0, -f[0]};
  const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  if (!(sl > 1e-6f)) return false;  // straight up or down: no heading
  s[0] /= sl;
  s[2] /= sl;
  const float u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
  for (int r = 0; r < 3; r++) {
    m[r * 3 + 0] = s[r];
    m[r * 3 + 1] = u[r];
    m[r * 3 + 2] = f[r];
  }
  return true;
}

// Expects a pure rotation. The branches choose a component that is well away from zero, because s,
// four times that component, is the divisor for the others. The identity has trace 3, so s is 4
// and w is 1. A half turn about y has trace -1 and takes the third branch, with s 4 and y 1.
void MatrixToQuaternion(const float* m, DQuaternion* q) {
  const float trace = m[0] + m[4] + m[8];
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q->Set(0.25f * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s);
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2;
    q->Set((m[7] - m[5]) / s, 0.25f * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s);
  } else if (m[4] > m[8]) {
    const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2;
    q->Set((m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25f * s, (m[5] + m[7]) / s);
  } else {
    const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2;
    q->Set((m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25f * s);
  }
}

}  // namespace

// The order of the tests matters, since the later ones use the log that the first found. On
// success reason is set to an empty string; it may be null.
bool RewindCheck(std::string* reason) {
  const VLog* log = Log();
  std::string why;
  if (!log || !log->IsEnabled())
    why = "No log enabled";
  else if (log->GetType() != VLog::TYPE_VTD)
    why = "Log type must be RTD";
  else if ((log->GetGroups() & kNeededGroups) != kNeededGroups)
    why = "Need at least engine/orientation/position/lap groups recorded";
  else if (!log->GetGearSignal() || !log->GetDistanceSignal() || !log->GetPosSignal(0))
    why = "Nothing recorded yet";
  if (reason) *reason = why;
  return why.empty();
}

void RewindInfo() {
  std::string why;
  if (RewindCheck(&why))
    Print("Rewind possible. Use 'rewind time' or 'rewind distance'\n");
  else
    Printf("Rewind impossible: %s\n", why.c_str());
}

void RewindTime(float seconds) {
  std::string why;
  if (!RewindCheck(&why)) {
    Printf("Can't rewind in time: %s\n", why.c_str());
    return;
  }
  if (!std::isfinite(seconds) || seconds < 0) {
    Print("Can't rewind in time: give a number of seconds of 0 or more\n");
    return;
  }
  const VLog* log = Log();
  const int now = NowMs();
  double target = double(now) - double(seconds) * 1000.0;
  // Asking for more than was recorded goes to the start of the log.
  if (target < log->GetStartTime()) target = log->GetStartTime();
  Printf("%d ms available\n", now - log->GetStartTime());
  // The clock counts milliseconds and the signals seconds: now 65000 and 2.5 seconds back give
  // 62500, so 62.5.
  RewindTo(float(target * 0.001));
}

void RewindAbsolute(float distance) {
  std::string why;
  if (!RewindCheck(&why)) {
    Printf("Can't rewind absolute: %s\n", why.c_str());
    return;
  }
  if (!std::isfinite(distance)) {
    Print("Can't rewind absolute: give a distance in metres\n");
    return;
  }
  const VLog* log = Log();
  const PSignal* dist = log->GetDistanceSignal();
  const int i = dist->FindFirstAtOrAbove(distance);
  // If no sample reaches the distance, the start of the log is used.
  const float t = i >= 0 ? dist->GetTimeAt(i) : float(log->GetStartTime()) * 0.001f;
  RewindTo(t);
}

void RewindDistance(float metres) {
  std::string why;
  if (!RewindCheck(&why)) {
    Printf("Can't rewind distance: %s\n", why.c_str());
    return;
  }
  if (!std::isfinite(metres) || metres < 0) {
    Print("Can't rewind distance: give a number of metres of 0 or more\n");
    return;
  }
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const VSceneCar* car = scene ? scene->GetLocalCar() : nullptr;
  if (!car) return;
  // At 1200 metres, going back 300 asks for 900. The result may be negative, which RewindAbsolute
  // accepts.
  RewindAbsolute(car->trackDistance - metres);
}

// Checks the car and signals itself, as it can be called without RewindCheck. Values are read and
// tested before the car is touched, so a position that is not finite leaves it where it was.
void RewindTo(float t) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  VSceneCar* car = scene ? scene->GetLocalCar() : nullptr;
  const VLog* log = Log();
  if (!car || !log || !log->GetGearSignal() || !log->GetDistanceSignal()) return;
  for (int a = 0; a < 3; a++)
    if (!log->GetPosSignal(a)) return;

  // The gear as the gearbox counts it: 0 neutral, 1 reverse, 2.. forward.
  const float g = log->GetGearSignal()->GetValueAt(t);
  int gear = 0;
  if (std::isfinite(g)) {
    // The log counts reverse as -1, neutral as 0 and forward from 1. So -1 becomes 1, 0 stays 0
    // and third gear becomes 4; clamping to 10 first keeps the result within kMaxGearIndex.
    const int n = int(std::lround(std::clamp(g, -1.0f, float(kMaxGearIndex - 1))));
    gear = n == -1 ? 1 : n == 0 ? 0 : n + 1;
  }
  const float d = log->GetDistanceSignal()->GetValueAt(t);
  const float pos[3] = {log->GetPosSignal(0)->GetValueAt(t), log->GetPosSignal(1)->GetValueAt(t),
                        log->GetPosSignal(2)->GetValueAt(t)};
  if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) return;

  VPhysicsThread* worker = vmgr->IsThreadedPhysics() ? vmgr->GetPhysicsThread() : nullptr;
  // Held from reading the state to writing it back, so the change is made as one step. A return
  // added before the Unlock would leave the lock taken.
  if (worker) worker->GetLock()->Lock();
  VCarReplayState state;
  // Starting from the current state keeps what is not set below, such as steering and rpm.
  car->GetReplayState(&state);
  state.position.Set(pos[0], pos[1], pos[2]);
  state.gear = gear;
  // The car stands still at the new place, so its wheel speeds are cleared as well.
  state.velocity.Set(0, 0, 0);
  for (int i = 0; i < VCarReplayState::MAX_WHEELS; i++) state.wheelSpeed[i] = 0;
  float p[3], back[3];
  const VTrack* track = scene->GetTrack();
  // The heading runs from back to p, two points the track gives for the logged distance. Without a
  // track, a finite distance or a usable heading the car keeps its present orientation.
  if (track && std::isfinite(d) && track->GetSplinePos(d, 0.5f, p, back)) {
    const float heading[3] = {p[0] - back[0], p[1] - back[1], p[2] - back[2]};
    float m[9];
    if (HeadingMatrix(heading, m)) MatrixToQuaternion(m, &state.orientation);
  }
  // Passes false, as PlayFrame does for states that are set exactly and not blended.
  car->SetReplayState(state, false);
  car->trackDistance = std::isfinite(d) ? d : car->trackDistance;
  car->Update();
  vmgr->SetRewound();
  if (worker) worker->GetLock()->Unlock();
}

void CommandRewind(const VCommandCall&) {
  RewindInfo();
}

// A negative number passes the parser and is refused by RewindTime, which has its own message.
void CommandRewindTime(const VCommandCall& call) {
  float v = 0;
  if (!ParseAmount(call.args, &v)) {
    Print("Can't rewind in time: give a number of seconds\n");
    return;
  }
  RewindTime(v);
}

void CommandRewindDistance(const VCommandCall& call) {
  float v = 0;
  if (!ParseAmount(call.args, &v)) {
    Print("Can't rewind distance: give a number of metres\n");
    return;
  }
  RewindDistance(v);
}

// Unlike the other two amounts, this one may be negative.
void CommandRewindAbsolute(const VCommandCall& call) {
  float v = 0;
  if (!ParseAmount(call.args, &v)) {
    Print("Can't rewind absolute: give a distance in metres\n");
    return;
  }
  RewindAbsolute(v);
}
