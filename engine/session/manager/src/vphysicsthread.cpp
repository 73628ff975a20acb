/*
 * Advances the simulation in steps of one millisecond, on a worker thread or on the thread that
 * calls Step. The worker sleeps until ENABLED is set and the simulated time is behind the target,
 * then steps up to that target while holding the lock. Stop clears ENABLED and waits for the
 * worker's acknowledgement, and Hold wraps that pause in a scope. PostStep takes the same lock, so
 * the per-frame work on the cars falls between batches of steps.
 */
#include <engine/session/vanalysis.h>
#include <engine/session/vphysicsthread.h>

#include <engine/session/vexternallink.h>
#include <engine/session/vgraph.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/venv.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <world/worldscene.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qthread.h>

namespace {

const VStepHooks kNoHooks;
// Never null: SetHooks(nullptr) goes back to the empty set, so Step can read the hooks without a
// check. The pointer itself is kept, so a caller's hooks must live until they are replaced.
const VStepHooks* g_hooks = &kNoHooks;
VPhysicsThread::SleepFunc g_sleep = nullptr;

constexpr float kStepSeconds = 0.001f;

}  // namespace

void VPhysicsThread::SetHooks(const VStepHooks* hooks) {
  g_hooks = hooks ? hooks : &kNoHooks;
}

const VStepHooks& VPhysicsThread::GetHooks() {
  return *g_hooks;
}

bool VPhysicsThread::HasHooks() {
  return g_hooks != &kNoHooks;
}

void VPhysicsThread::SetSleep(SleepFunc f) {
  g_sleep = f;
}

void VPhysicsThread::Sleep(int ms) {
  if (g_sleep)
    g_sleep(ms);
  else
    QSleep(ms);
}

// Only THREADED is taken over from the argument, so a new worker idles until Resume sets ENABLED.
VPhysicsThread::VPhysicsThread(uint32_t flags_) : flags(flags_ & THREADED) {
  if (!(flags_ & THREADED)) return;
  worker = new QThread(Run, this);
  if (!worker->Create()) {
    qwarn("VPhysicsThread: can't start the physics thread; stepping on the main thread");
    delete worker;
    worker = nullptr;
    flags.fetch_and(~THREADED);
    return;
  }
  const int mask = vmgr && vmgr->GetInfo() ? vmgr->GetInfo()->GetInt("physics.thread_affinity_mask", 0) : 0;
  if (mask) worker->SetAffinity(unsigned(mask));
}

VPhysicsThread::~VPhysicsThread() {
  Stop();
  quit.store(true);
  // The record's destructor asks the worker to stop and joins it.
  delete worker;
  worker = nullptr;
}

void VPhysicsThread::Run(void* self) {
  static_cast<VPhysicsThread*>(self)->Loop();
}

void VPhysicsThread::Loop() {
  while (!quit.load() && !QThread::CurrentStopRequested()) {
    // Acknowledge before looking at enabled: a Stop that cleared both is
    // answered only by a pass that then sees enabled clear.
    flags.fetch_or(ACKNOWLEDGED);
    if (!(flags.load() & ENABLED)) {
      Sleep(10);
      continue;
    }
    VTime* time = vmgr ? vmgr->GetTime() : nullptr;
    const int goal = target.load();
    if (!time || time->GetSimTime() >= goal) {
      // At or ahead of the target: wait for the frame to move it.
      Sleep(1);
      continue;
    }
    // The lock is held for the whole batch: from time 1000 to goal 1016 that is 16 steps. ENABLED
    // is tested again before each step, so a Stop waits for the current step and not for the rest
    // of the batch.
    lock.Lock();
    while ((flags.load() & ENABLED) && time->GetSimTime() < goal) Step();
    lock.Unlock();
  }
  // Releases a Stop that is still waiting when the loop ends.
  flags.fetch_or(ACKNOWLEDGED);
}

void VPhysicsThread::Resume() {
  flags.fetch_or(ENABLED);
}

// On return from another thread the worker is outside Step and stays out until Resume. The caller
// must not hold the lock, as a worker blocked on it could never acknowledge.
void VPhysicsThread::Stop() {
  if (!worker || !(flags.load() & ENABLED)) return;
  if (QThread::Current() == worker) {
    // The worker itself cannot wait for its own acknowledgement.
    flags.fetch_and(~ENABLED);
    return;
  }
  // Both bits are cleared in one atomic operation, so an acknowledgement from before the request
  // cannot be taken for the answer.
  flags.fetch_and(~(ENABLED | ACKNOWLEDGED));
  while (!(flags.load() & ACKNOWLEDGED)) Sleep(1);
}

VPhysicsThread::Hold::Hold(VPhysicsThread* t) : thread(t) {
  // A nested Hold finds the worker already disabled and records nothing, so the outermost one does
  // the resuming.
  if (thread && thread->IsThreaded() && thread->IsEnabled()) {
    thread->Stop();
    stopped = true;
  }
}

VPhysicsThread::Hold::~Hold() {
  if (stopped && vmgr && !vmgr->IsPaused()) thread->Resume();
}

// Runs one millisecond of simulation in a fixed order: input and analysis, scene and surroundings,
// post-step, log, scripts, and then the clock. A hook for graphs, tire analysis, thunder, log or
// scripts replaces the engine's own call, while controls and timeOfDay have no fallback.
void VPhysicsThread::Step() {
  VManager* m = vmgr;
  if (!m) return;
  VTime* time = m->GetTime();
  const int t = time ? time->GetSimTime() : 0;
  // The flags come from the time before the step; the script choice below reads them again.
  m->SetStepFlags(t);
  const bool slave = m->IsMultiviewSlave();
  const VStepHooks& h = *g_hooks;
  if (!slave) {
    if (h.sampleGraphs)
      h.sampleGraphs(true);
    else
      VGraph::SampleManagerGraphs(true);
    if (h.controls) h.controls();
    if (h.tireAnalysis)
      h.tireAnalysis();
    else if (VAnalysis* analysis = m->GetAnalysis())
      analysis->Step();
  }
  VScene* scene = m->GetScene();
  if (scene) scene->Step(0);
  if (WorldScene* graph = m->GetSceneGraph()) graph->Update(kStepSeconds);
  if (h.thunder)
    h.thunder();
  else if (Venv* env = m->GetEnvironment())
    env->UpdateStep();
  if (VTrack* track = scene ? scene->GetTrack() : nullptr; track && track->sun)
    track->sun->Update(kStepSeconds);
  if (h.timeOfDay) h.timeOfDay(kStepSeconds);
  if (VExternalLink* link = m->GetExternalLink(); link && link->IsActive()) {
    link->OnStepPre();
    link->OnStepPost();
  }
  if (scene) {
    scene->StepRobots();
    scene->PostStep();
  }
  if (!slave) {
    if (h.telemetryLog)
      h.telemetryLog();
    else if (VLog* log = m->GetLog())
      log->Sample();
  }
  if (h.scripts) {
    if (m->GetStepFlags() & VManager::STEP_128) h.scripts(0);
    h.scripts(2);
  } else {
    if (m->GetStepFlags() & VManager::STEP_128) m->RunScripts(0);
    m->RunScripts(2);
  }
  // The clock moves after the work above, which therefore sees time t, while the motion plugins
  // below get t + 1.
  if (time) time->AddSimTime(1);
  // Moving track objects follow the advanced clock.
  if (VTrack* track = scene ? scene->GetTrack() : nullptr)
    track->UpdateMotionPlugins(time ? time->GetSimTime() : 0);
  stepCount.fetch_add(1);
}

void VPhysicsThread::PostStep() {
  const bool threaded = IsThreaded();
  // Waits for a running batch to end, so the cars are not updated in the middle of a step.
  if (threaded) lock.Lock();
  if (VScene* scene = vmgr ? vmgr->GetScene() : nullptr) {
    // The worker's steps leave the network's per-step work out (the
    // session runs on the main thread only): it runs here, between two
    // steps, once per frame, before the cars hand over their states.
    if (threaded)
      if (const auto network = VScene::GetHooks().outSharedVars) network();
    for (int i = 0; i < scene->GetCarCount(); i++) scene->GetCar(i)->Update();
  }
  if (threaded) lock.Unlock();
}
