/*
 * Connects the controller engine to the manager through a table of plain functions (kMaker), which
 * the manager calls with the engine as an untyped pointer. Create builds a host and an engine that
 * point at each other, and the other operations cast the pointer back and forward the call. A step
 * reads the devices, passes the controls to the linked car and then drives the outputs; steering
 * feedback goes the other way, from car to engine. The linked car is also kept in globals, so that
 * a newly made engine can pick it up.
 */
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerstats.h>
#include <engine/input/vdevicecommands.h>
#include <engine/input/vlocalcarlink.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotioncommands.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/input/vsteeringfeedback.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcarcontrols.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qthread.h>

#include <atomic>

VManagerControllerHost::VManagerControllerHost(VManager* manager_) : manager(manager_) {}

VManagerControllerHost::~VManagerControllerHost() = default;

// The old car lets go of the engine before the new one takes it, so two cars do not read the same
// engine through this host. The engine must have been set before (SetEngine), since its pointer is
// handed to the car here.
void VManagerControllerHost::SetCar(VLocalCarLink* c) {
  if (car && car != c) car->SetControlSource(nullptr);
  car = c;
  if (car) car->SetControlSource(engine);
}

const QInfo* VManagerControllerHost::GetMainSettings() const {
  return manager->GetInfo();
}

bool VManagerControllerHost::SkipsSimulation() const {
  return HostSkipsSimulation();
}

int VManagerControllerHost::GetSimTime() const {
  return manager->GetTime() ? manager->GetTime()->GetSimTime() : 0;
}

bool VManagerControllerHost::IgnoresSafety() const {
  return (manager->GetFlags3() & VManager::X_IGNORE_SAFETY) != 0;
}

void VManagerControllerHost::ConsolePrint(const char* text) {
  manager->ConsolePrint(text);
}

int VManagerControllerHost::GetKeyState(int code) const {
  // The mask keeps the index within 0 to 255; code 300, for example, reads entry 44.
  return HostKeyState[code & 0xFF];
}

void VManagerControllerHost::GetPointer(int& x, int& y, int& buttons) const {
  x = app ? app->GetMouseX() : 0;
  y = app ? app->GetMouseY() : 0;
  buttons = app ? app->GetButtons() : 0;
}

void VManagerControllerHost::GetScreenSize(int& width, int& height) const {
  // A size below 1 is reported as 1, so a caller may divide by it.
  width = manager->GetResWidth() < 1 ? 1 : manager->GetResWidth();
  height = manager->GetResHeight() < 1 ? 1 : manager->GetResHeight();
}

void VManagerControllerHost::Sleep(int ms) {
  QSleep(ms);
}

void VManagerControllerHost::ProfilePush(int section) {
  manager->ProfilePush(section);
}

void VManagerControllerHost::ProfilePop() {
  manager->ProfilePop();
}

bool VManagerControllerHost::GetChairCarState(VChairCarState& out) {
  return car && car->GetChairCarState(out);
}

bool VManagerControllerHost::GetMotionCarState(VMotionCarState& out) {
  return car && car->GetMotionCarState(out);
}

bool VManagerControllerHost::IsSimulationRunning() const {
  if (manager->IsPaused()) return false;
  const VRace* race = manager->GetRace();
  // Without a race the state counts as RUNNING, so only a pause stops the simulation then.
  const int s = race ? race->GetState() : VRace::RUNNING;
  return s == VRace::START_LIGHTS || s == VRace::RUNNING || s == VRace::FINISH_FLAG;
}

void VManagerControllerHost::ShowWaitImage(int image) {
  // The request is stored first because PaintWaitImage reads it back. It is atomic, since the
  // engage thread may write it while the main thread reads.
  waitImage.store(image);
  // The engage thread only asks; the main thread paints.
  if (!QThread::Current()) PaintWaitImage();
}

int VManagerControllerHost::GetWaitImage() const {
  return waitImage.load();
}

// Draws and swaps a whole frame by itself, as no scene is being painted while the main thread
// waits in EngageManagerControllers. Noting the image in painted lets PaintPendingWaitImage skip a
// request that was already handled.
void VManagerControllerHost::PaintWaitImage() {
  const int image = waitImage.load();
  if (image < 0) return;
  painted = image;
  QCanvas* cv = app ? (app->GetBC()      ? app->GetBC()->GetCanvas()
                       : app->GetShell() ? app->GetShell()->GetCanvas()
                                         : nullptr)
                    : nullptr;
  if (!cv) return;
  const char* path = image == WAIT_IMAGE_SAFETY ? "data/images/loading_safety.jpg" : GetLoadingImageName();
  // The image is loaded again only when the path changes; repeated paints of one path reuse it.
  if (path != shownPath) {
    shown = std::make_unique<QImage>(path);
    shownPath = path ? path : "";
  }
  cv->Set2D();
  cv->Clear();
  // An image without a width is left out, but the cleared screen is still swapped in.
  if (shown && shown->GetWidth() > 0) cv->Blit(shown.get());
  SwapAppBuffers();
}

void VManagerControllerHost::PaintPendingWaitImage() {
  // Both values start at -1, so nothing is painted before the first request.
  if (waitImage.load() != painted) PaintWaitImage();
}

VFeedbackCar VManagerControllerHost::UpdateForceFeedback() {
  VFeedbackCar out;
  VSteeringFeedbackCar state;
  // Without a car, or without a state from it, the engine's feedback is left untouched and the
  // default record goes back.
  if (!car || !car->GetSteeringFeedbackCar(state)) return out;
  VSteeringFeedbackSettings s;
  // The settings are read from the manager on each call, so a change there takes effect at the
  // next one.
  s.dampingThreshold2 = manager->GetFFDampingThreshold2();
  s.centerVelocityThreshold = manager->GetCenterVelocityThreshold();
  s.centerSqueeze = manager->GetCenterSqueeze();
  s.centerMinFactor = manager->GetCenterMinFactor();
  const VSteeringFeedback fb = ComputeSteeringFeedback(state, s);
  if (engine) engine->SetFeedback(fb.torque, fb.kerb, fb.speed, fb.road);
  out.present = true;
  out.computerDriven = car->IsComputerDriven();
  out.speed = fb.speed;
  return out;
}

namespace {

// The engage thread's wait, sliced so the main thread can paint, ms.
constexpr int kEngageSliceMs = 50;

// The one manager's local car (the manager refuses a second), kept here so
// that an engine made by a controls switch drives it too.
VManager* g_carManager = nullptr;
// Set together with g_carManager by SetLocalCarLink. The link does not own the car.
VLocalCarLink* g_car = nullptr;

void* Create(VManager* manager) {
  VManagerSlot& screen = manager->GetSlot(VManager::SLOT_MOTION_TEST_SCREEN);
  // The test screen belongs to the manager's slot, not to the engine, so an engine made later for
  // the same manager finds it there and keeps it.
  if (screen.IsEmpty()) {
    // Stored as a VOverlayPainter pointer because a void pointer must be cast back to the very
    // type it came from; the deleter below and TestScreen in the motion commands both rely on
    // that.
    screen.object = static_cast<VOverlayPainter*>(new VMotionTestScreen());
    screen.destroy = [](void* o) { delete static_cast<VOverlayPainter*>(o); };
  }
  auto* host = new VManagerControllerHost(manager);
  auto* engine = new VControllerEngine(host);
  host->SetEngine(engine);
  // Comes after SetEngine, as SetCar gives the car the host's engine pointer.
  if (manager == g_carManager) host->SetCar(g_car);
  return engine;
}

bool LoadAndConnect(void* object) {
  auto* engine = static_cast<VControllerEngine*>(object);
  engine->Load();
  return engine->Connect();
}

// Undoes Create in reverse: the devices are disconnected while host and car are still attached,
// then the car is released, then the engine goes before the host it points at. The host pointer is
// fetched beforehand because the engine cannot be asked once it is deleted.
void Destroy(void* object) {
  auto* engine = static_cast<VControllerEngine*>(object);
  engine->Disconnect();
  // The linked car no longer reads this engine.
  if (auto* h = static_cast<VManagerControllerHost*>(engine->GetHost())) h->SetCar(nullptr);
  VControllerHost* host = engine->GetHost();
  delete engine;
  delete host;
}

void Update(void* object) {
  auto* engine = static_cast<VControllerEngine*>(object);
  // The downcast holds because Create gives its engines this kind of host.
  auto* host = static_cast<VManagerControllerHost*>(engine->GetHost());
  UpdateManagerControllers(engine, host->GetCar(),
                           !(host->GetManager()->GetDebugFlags() & VManager::DBG_NO_CONTROLS_UPDATE));
}

bool Engage(void* object, bool threaded) {
  return EngageManagerControllers(static_cast<VControllerEngine*>(object), threaded);
}

void OutputAll(void* object) {
  static_cast<VControllerEngine*>(object)->OutputAll(nullptr);
}

bool GotoRest(void* object) {
  return static_cast<VControllerEngine*>(object)->GotoRest();
}

void UpdateFeedback(void* object) {
  if (VControllerHost* host = static_cast<VControllerEngine*>(object)->GetHost()) host->UpdateForceFeedback();
}

float ControlValue(const void* object, int type) {
  return static_cast<const VControllerEngine*>(object)->GetControlValue(type);
}

// The entries are matched by position, so their order must follow the members of
// ControllerEngineMaker. The table's address also serves as a mark: GetManagerControllerEngine
// compares it to tell whether the engine came from here.
const VManager::ControllerEngineMaker kMaker = {
    Create, LoadAndConnect, Destroy, Update, Engage, OutputAll, GotoRest, UpdateFeedback, ControlValue};

// Shared by the waiting thread and the engage thread. It lives on the waiter's stack, so the
// waiter must join the thread before returning.
struct EngageJob {
  VControllerEngine* engine;
  std::atomic<bool> result{false};
};

void EngageThread(void* arg) {
  auto* job = static_cast<EngageJob*>(arg);
  job->result.store(job->engine->Engage());
}

}  // namespace

void InstallControllerEngine() {
  VManager::SetControllerEngineMaker(&kMaker);
  InstallMotionCommands();
  InstallDeviceCommands();
  VControllerStats::Install();
}

VControllerEngine* GetManagerControllerEngine(VManager* manager) {
  // The slot holds an untyped pointer; with another maker installed the object could be of a
  // different type, so it is not cast.
  if (!manager || VManager::GetControllerEngineMaker() != &kMaker) return nullptr;
  return static_cast<VControllerEngine*>(manager->GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object);
}

// Works in either order: with an engine present the car is attached at once, otherwise Create
// finds it in the globals. A null car clears both globals and detaches the car from the current
// engine.
void SetLocalCarLink(VManager* manager, VLocalCarLink* car) {
  g_carManager = car ? manager : nullptr;
  g_car = car;
  if (VControllerEngine* engine = GetManagerControllerEngine(manager))
    static_cast<VManagerControllerHost*>(engine->GetHost())->SetCar(car);
}

void UpdateManagerControllers(VControllerEngine* engine, VLocalCarLink* car, bool updateInput) {
  VControllerHost* host = engine->GetHost();
  // Input comes first so that the safety test and the controls below use this step's values.
  // Without it the car still gets the controls the engine holds.
  if (updateInput) engine->Update(false);
  if (car) {
    if (engine->GetSafety() != 0 && !car->IsComputerDriven()) {
      if (host) host->ConsolePrint("Safety is NOT ok; taking over control\n");
      car->TakeOver();
    }
    // The driver is asked for again after TakeOver, so a car that has just become computer-driven
    // is not given the player's controls in the same step. A network car gets none from here
    // either.
    if (!car->IsComputerDriven() && !car->IsNetworkCar()) {
      VCarControls controls;
      engine->GetControls(&controls);
      car->SetControls(controls);
    }
  }
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    VController* c = engine->GetController(i);
    // Outputs are checked with or without a car.
    if (c->IsEnabled()) c->CheckOutput();
  }
}

bool EngageManagerControllers(VControllerEngine* engine, bool threaded, int waitMs) {
  if (!threaded) return engine->Engage();
  EngageJob job;
  job.engine = engine;
  QThread thread(EngageThread, &job);
  // If no thread can be started, the engage runs on the calling thread and blocks it until done.
  if (!thread.Create()) return engine->Engage();
  // Waited in slices: between them this (main) thread paints the image a
  // motion platform's sequence asked for.
  for (int waited = 0; waited < waitMs; waited += kEngageSliceMs) {
    // The last slice is shortened to the time left: a wait of 120 ms is split into 50, 50 and 20.
    if (thread.Join(kEngageSliceMs < waitMs - waited ? kEngageSliceMs : waitMs - waited))
      return job.result.load();
    if (VControllerHost* h = engine->GetHost()) h->PaintPendingWaitImage();
  }
  // The engine is stepped from this thread as soon as this returns, so the
  // engage must not go on beside it: it is asked to stop (a delay stops at
  // its next second) and waited for.
  if (VControllerHost* host = engine->GetHost())
    host->ConsolePrint("Controller engage timeout - continuing\n");
  qwarn("Controller engage timeout - continuing");
  thread.RequestStop();
  // This join has no time limit. It also keeps job alive until the thread has stored its result;
  // that result is ignored, and a timeout is reported as false even if the engage finished
  // meanwhile.
  thread.Join();
  return false;
}
