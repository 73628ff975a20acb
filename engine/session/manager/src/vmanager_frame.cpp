// The manager's frame helpers: painting a frame with the frame-rate
// extremes and slow motion, the steering feedback's hand-over to the
// controller engine, the stability trace of long runs, and engaging the
// controllers (on a thread of their own when asked).
#include <engine/session/vmanager.h>

#include <engine/session/vphysicsthread.h>
#include <engine/session/vprofile.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewset.h>
#include <marl/dfps.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qthread.h>
#include <world/worldscene.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

// --- Painting -------------------------------------------------------------------

void VManager::NoteFrameRate(float f) {
  // Written as a negated test so that NaN is turned away too: f > 0 is false for it, while a test
  // for f <= 0 would let it through.
  if (!(f > 0)) return;
  // A low of 0 means none is noted yet, so the first rate goes to the low alone. With the high
  // still below 70, the rates 60, 50, 70 leave a low of 50 and a high of 70.
  if (fpsLow == 0 || fpsLow > f)
    fpsLow = f;
  else if (f > fpsHigh)
    fpsHigh = f;
}

void VManager::PaintFrame() {
  WorldScene* graph = GetSceneGraph();
  if (VScene* scene = GetScene(); scene && graph)
    scene->Paint();
  else if (graph)
    graph->Render();
  if (graph && graph->GetFPS()) NoteFrameRate(graph->GetFPS()->GetFPS());
  if (slomo > 0) VPhysicsThread::Sleep(slomo);
}

// --- Steering feedback ------------------------------------------------------------

void VManager::UpdateForceFeedback() {
  void* engine = slots[SLOT_CONTROLLER_ENGINE].object;
  if (engine && GetControllerEngineMaker() && GetControllerEngineMaker()->updateFeedback)
    GetControllerEngineMaker()->updateFeedback(engine);
}

// --- Stability trace ----------------------------------------------------------------

bool VManager::Stability(qstring* out) {
  const int interval = stabilityInterval;
  if (interval <= 0 || !time) return false;
  const int t = time->GetSimTime();
  if (t < nextStabilityTrace) return false;
  const float cpu = profile ? profile->GetPercentage(0) : 0.0f;
  int laps = 0;
  if (VScene* scene = GetScene(); scene && scene->GetFocusCar()) {
    const auto lap = VViewSet::Hooks().lap;
    const int current = lap ? lap(scene->GetFocusCar()) : 0;
    // Counts from 1: a lap of 0 or less gives 1 and a lap of 3 gives 4. Without a focus car the
    // trace keeps 0.
    laps = (current > 0 ? current : 0) + 1;
  }
  char line[256];
  // The time is in milliseconds: 3723045 prints as 1.02:03.045.
  std::snprintf(line, sizeof(line), "Stability: simTime=%d.%02d:%02d.%03d, CPU_Phy=%.2f%%, laps=%d",
                t / 3600000, (t / 60000) % 60, (t / 1000) % 60, t % 1000, double(cpu), laps);
  qinfo("%s", line);
  if (out) {
    *out = line;
    *out += "\n";
  }
  VReplay* replay = GetReplay(0);
  if (replay && replay->IsEnabled() && replay->GetBuffer()) {
    std::snprintf(line, sizeof(line), "Replay: firstOff=%d, curOff=%d, memUsg=%dKb, firstFrTm=%d",
                  replay->GetFirstFrame(), replay->GetCurrentFrame(), replay->GetReplaySize() / 1024,
                  replay->GetFirstTime());
    qinfo("%s", line);
    if (out) {
      *out += line;
      *out += "\n";
    }
  }
  // A run far behind (a long frame) traces once.
  // The next time stays within the clock's range: past its end, no more.
  int64_t next = int64_t(nextStabilityTrace) + interval;
  // With an interval of 1000 and a trace due at 5000, a call at 5004 sets the next to 6000; a call
  // at 9300 finds 6000 already past and sets 10300.
  if (next <= t) next = int64_t(t) + interval;
  nextStabilityTrace = int(std::min<int64_t>(next, INT32_MAX));
  return true;
}

// --- Engaging the controllers -----------------------------------------------------

namespace {

// The engage thread's record (the slot's object).
struct EngageJob {
  const VManager::ControllerEngineMaker* maker = nullptr;
  void* engine = nullptr;
  std::atomic<bool>* engaged = nullptr;
  std::atomic<bool> result{false};
  QThread* thread = nullptr;

  // The thread is null when it could not be created, and then there is nothing to stop. Otherwise
  // Join has to come before the delete, as RunEngage uses this record until it returns.
  ~EngageJob() {
    if (!thread) return;
    // Never left running beside the engine it engages.
    thread->RequestStop();
    thread->Join();
    delete thread;
  }
};

void RunEngage(void* arg) {
  auto* job = static_cast<EngageJob*>(arg);
  // The result is stored before the flag, so whoever sees the flag raised reads the final result.
  job->result.store(job->maker->engage(job->engine, false));
  job->engaged->store(true);
}

}  // namespace

bool VManager::EngageControllers() {
  // An earlier job goes first: its thread could otherwise raise the flag after it is lowered
  // below.
  slots[SLOT_ENGAGE_THREAD].Clear();
  const ControllerEngineMaker* maker = GetControllerEngineMaker();
  void* engine = slots[SLOT_CONTROLLER_ENGINE].object;
  if (!engine || !maker || !maker->engage) {
    controllersEngaged.store(true);
    return true;
  }
  // Lowered before the thread starts, or a quick engage could have its raised flag overwritten.
  controllersEngaged.store(false);
  if (flags & CONTROLS_THREAD_ENGAGE) {
    auto* job = new EngageJob();
    job->maker = maker;
    job->engine = engine;
    job->engaged = &controllersEngaged;
    job->thread = new QThread(RunEngage, job);
    if (job->thread->Create()) {
      // True here only says that the thread runs; how the engaging went comes from
      // WaitForControllers.
      slots[SLOT_ENGAGE_THREAD] = VManagerSlot{job, [](void* o) { delete static_cast<EngageJob*>(o); }};
      return true;
    }
    delete job->thread;
    // Cleared so that the job's destructor doesn't stop and join a thread that never ran. The
    // controllers are then engaged on the calling thread.
    job->thread = nullptr;
    delete job;
  }
  const bool ok = maker->engage(engine, false);
  // Raised after a failure as well: the flag says that engaging has ended, the return value how.
  controllersEngaged.store(true);
  return ok;
}

bool VManager::WaitForControllers(int waitMs) {
  auto* job = static_cast<EngageJob*>(slots[SLOT_ENGAGE_THREAD].object);
  if (!job) return controllersEngaged.load();
  constexpr int kSliceMs = 10;
  // Waits in whole slices: a waitMs of 25 sleeps up to three times, 30 ms; 0 only looks at the
  // flag.
  for (int waited = 0; !controllersEngaged.load() && waited < waitMs; waited += kSliceMs) QSleep(kSliceMs);
  if (controllersEngaged.load()) {
    // Read before the slot is cleared, which deletes the job.
    const bool ok = job->result.load();
    slots[SLOT_ENGAGE_THREAD].Clear();
    return ok;
  }
  qerr("Controller engage timeout - continuing");
  ConsolePrint("Controller engage timeout - continuing\n");
  slots[SLOT_ENGAGE_THREAD].Clear();
  return false;
}
