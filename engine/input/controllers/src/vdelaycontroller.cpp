#include <engine/input/vcontrollerhost.h>
#include <engine/input/vdelaycontroller.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qthread.h>

#include <cstdio>

namespace {

// The longest delay an engage may take, ms.
constexpr int32_t kMaxDelayMs = 600000;

}  // namespace

bool VDelayController::LoadSettings(const QInfo* info, const char* prefix) {
  VController::LoadSettings(info, prefix);
  minDelay = info->GetInt(ControlsKey(prefix, "min_delay"), 0);
  maxDelay = info->GetInt(ControlsKey(prefix, "max_delay"), 0);
  // Engaging waits this long on the caller's thread: a file's value must not
  // hold the program for days.
  const int32_t min0 = minDelay, max0 = maxDelay;
  for (int32_t* d : {&minDelay, &maxDelay}) *d = *d < 0 ? 0 : *d > kMaxDelayMs ? kMaxDelayMs : *d;
  if (minDelay != min0 || maxDelay != max0)
    qwarn("VDelayCtrl: delay %d..%d ms held within 0..%d ms", min0, max0, kMaxDelayMs);
  return true;
}

bool VDelayController::SaveSettings(QInfo* info, const char* prefix) const {
  bool ok = VController::SaveSettings(info, prefix);
  ok = info->SetInt(ControlsKey(prefix, "min_delay"), minDelay) && ok;
  return info->SetInt(ControlsKey(prefix, "max_delay"), maxDelay) && ok;
}

bool VDelayController::Engage() {
  int64_t d = minDelay;
  const int64_t spread = int64_t(maxDelay) - minDelay;
  if (spread > 0) {
    seed = seed * 1103515245u + 12345u;
    d = minDelay + int64_t((seed >> 1) % uint64_t(spread));
  }
  const int64_t s = d / 1000;
  for (int64_t i = 0; i < s; i++) {
    // An engage thread that was waited for long enough is asked to stop.
    if (QThread::CurrentStopRequested()) {
      qwarn("VDelayCtrl: engage stopped after %d of %d seconds", int(i), int(s));
      return false;
    }
    if (host) {
      char line[80];
      std::snprintf(line, sizeof line, "VDelayCtrl: delaying %d out of %d", int(i), int(s));
      host->ConsolePrint(line);
      host->ShowEngageProgress(int(i), int(s));
      host->Sleep(1000);
    }
  }
  return true;
}
