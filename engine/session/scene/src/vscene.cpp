#include <dynel/panalyzer.h>
#include <dynel/pnewtonworld.h>
#include <dynel/vsmd.h>
#include <engine/session/dcamera_heli.h>
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vdirectorcamera.h>
#include <engine/session/vgraph.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/voverlaypainter.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vprofile.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vscenetrackcams.h>
#include <engine/session/vsplash.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/session/vviewset.h>
#include <engine/track/ddirector_track.h>
#include <engine/track/venv.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>
#include <tessel/finddatafile.h>

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/ddirectorgoodshot.h>
#include <marl/dfps.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushadermanager.h>
#include <marl/dnvidia.h>
#include <marl/dpipe.h>
#include <marl/drail.h>
#include <marl/drasterdiscard.h>
#include <marl/dtexturepool.h>
#include <marl/marlrandom.h>
#include <platform/audio.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldframeclock.h>
#include <world/worldmotionblur.h>
#include <world/worldnode.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshadowmapper.h>
#include <world/worldsunrecord.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kMinMass = 0.00001f;  // kg; a lighter helicopter point would divide by ~0
constexpr float kDefaultFov = 50;     // degrees
constexpr float kDirectorFov = 70;    // degrees
constexpr float kHeliBehind = 5;      // m behind the car along its forward axis
constexpr int kDiscoChance = 7000;    // of 0x4000: a track camera switch goes to mode 3
constexpr float kFarAway = 99999;     // start value of the nearest-camera search (m^2)
constexpr float kNearZero = 1e-6f;    // length below which a sun direction is taken as none
// Towards the light when there is no sun (the editor during start-up).
constexpr float kDefaultLight[3] = {-3, 1, -2};
// The overcast skies that rain and snow bring (display colours), and how
// far a full rain or snow turns the track's sky and fog towards them.
constexpr float kRainSky[3] = {0.50f, 0.52f, 0.55f};
constexpr float kSnowSky[3] = {0.74f, 0.75f, 0.78f};
constexpr float kOvercast = 0.85f;

// A colour of the sky (or of the fog, which takes the sky's) under the
// weather: turned towards the grey of rain or snow by its amount (0..1).
void UnderWeather(const Venv* env, float rgb[3]) {
  if (!env) return;
  const float rain = env->GetRain(), snow = env->GetSnow();
  const float amount = kOvercast * std::fmin(1.0f, std::fmax(rain, snow));
  const float* grey = snow > rain ? kSnowSky : kRainSky;
  for (int k = 0; k < 3; k++) rgb[k] += (grey[k] - rgb[k]) * amount;
}

QInfo* MainInfo() {
  return vmgr ? vmgr->GetInfo() : nullptr;
}

int GetInt(const char* key, int def) {
  QInfo* info = MainInfo();
  return info ? info->GetInt(key, def) : def;
}

// A setting that must lie in lo..hi: one outside is refused with a warning.
int GetIntInRange(const char* key, int lo, int hi, int def) {
  QInfo* info = MainInfo();
  return info ? info->GetIntInRange(key, lo, hi, def) : def;
}

float GetFloat(const char* key, float def) {
  QInfo* info = MainInfo();
  return info ? info->GetFloat(key, def) : def;
}

bool GetBool(const char* key, bool def) {
  QInfo* info = MainInfo();
  return info ? info->GetBool(key, def) : def;
}

float Distance2(const DVector3& a, const DVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool MultiviewActive() {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  return mv && (mv->IsMaster() || mv->IsSlave());
}

// The scene graph's sun-light hook.
void SunLightThunk(WorldScene*, void* user) {
  static_cast<VScene*>(user)->SetupLights();
}

WorldMotionBlur* MotionBlurOf(WorldScene* graph) {
  auto* r = graph ? dynamic_cast<WorldRenderer*>(graph->GetRenderer()) : nullptr;
  return r ? r->GetMotionBlur() : nullptr;
}

// The scene that answers the track directors' request for a track camera.
VScene* chooserScene = nullptr;

// Without a host's slots the cars' own computer drivers still drive them
// (the manager's step reaches them through StepRobots).
const VSceneHooks kNoHooks = [] {
  VSceneHooks h;
  VRobot::InstallHooks(&h);
  return h;
}();
const VSceneHooks* g_hooks = &kNoHooks;

constexpr float kNeighbourRange = 100;  // m along the track
constexpr int kAIProfileSection = 12;   // the computer drivers' profile section
// The longest wheel-effect and replay period (ms): a minute of simulated
// time. Longer ones would only push the next time past the clock's range.
// A period of 0 is every step (1 ms).
constexpr int kMaxStepPeriod = 60000;
constexpr int kStepMs = 1;

int EveryStepOr(int period) {
  return period > 0 ? period : kStepMs;
}

}  // namespace

VScene::VScene(WorldScene* graph_) : graph(nullptr) {
  if (!graph_ && vmgr) graph_ = static_cast<WorldScene*>(vmgr->GetSlot(VManager::SLOT_SCENE_GRAPH).object);
  SetGraph(graph_);
  globalViews = new VViewSet(nullptr);
  globalViews->LoadFile("data/gui/globalviews.ini");
  fxInterval = GetIntInRange("fx.interval", 0, kMaxStepPeriod, 100);
  replayInterval = GetIntInRange("replay.interval", 0, kMaxStepPeriod, 100);
  if (GetBool("camera.focus_front_car", false)) cameraFlags |= CAMERA_FOCUS_FRONT_CAR;

  // The helicopter camera.
  const float damping = GetFloat("helicopter.damping", 0);
  const float k = GetFloat("helicopter.k", 0);
  float mass = GetFloat("helicopter.mass", 0);
  if (k != 0 && mass < kMinMass) {
    qwarn("VScene: helicopter.mass can't be close to 0; using 1 kg");
    mass = 1;
  }
  heliPoint = new VSMD(mass, k, damping);
  heliHeight = GetFloat("helicopter.height", 0);
  heliFov = GetFloat("helicopter.fov", 0);
  heliPoint->position.y = heliHeight;
  const qstring sound = FindDataFile("heli_inside.wav", "data/audio");
  if (QFileExists(sound.cstr())) {
    heliSound = new VAudioProducer(sound.cstr());
    if (heliSound->GetSample()) {
      heliSound->SetLoop(true);
      heliSound->SetVolume(0);
      heliSound->Play();
    }
  }
  heliRail = new DRail();
  heliCamera = new DCamera_Heli(this);
  heliCamera->method = DCamera::METHOD_LOOKAT;
  heliCamera->up.Set(0, 1, 0);
  heliCamera->fov = heliFov > 0 ? heliFov : kDefaultFov;
  heliCamera->zNear = 0.2f;
  heliCamera->zFar = 10000;
  heliRail->AddCamera(heliCamera);
  heliDirector = new DDirector();
  heliDirector->AddRail(heliRail);

  // The director and its eight shot kinds.
  director = new DDirectorGoodShot();
  directorRail = new DRail();
  for (int i = 0; i < DIRECTOR_CAMERAS; i++) {
    directorCameras[i] = new VDirectorCamera(i);
    DCamera* c = directorCameras[i]->GetDCamera();
    c->zNear = 0.2f;
    c->zFar = 10000;
    directorRail->AddCamera(c);
  }
  director->AddRail(directorRail);
  Reset();

  // The track's director asks the scene for the camera that follows the
  // focused car.
  chooserScene = this;
  DDirector_Track::SetChooser([this] { UpdateTrackCamera(); });
}

VScene::~VScene() {
  if (DGPUShaderManager* m = mirrorProgram > 0 ? marlPeekGPUShaderManager() : nullptr)
    m->Release(mirrorProgram);
  if (chooserScene == this) {
    DDirector_Track::SetChooser(nullptr);
    chooserScene = nullptr;
  }
  ReleaseFramePort();
  SetGraph(nullptr);
  RemoveAllCars();
  delete globalViews;
  // The audio system lists its producers: it must not keep this one.
  if (heliSound) heliSound->Destroy();
  delete heliSound;
  delete heliPoint;
  delete heliCamera;
  delete heliRail;
  delete heliDirector;
  delete director;
  for (VDirectorCamera* c : directorCameras) delete c;
  delete directorRail;
}

void VScene::Reset() {
  RemoveAllCars();
  // [slot: network session] its client records go with the cars.
  if (g_hooks->resetNetwork) g_hooks->resetNetwork();
  nextReplayTime = vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
  nextFxTime = nextReplayTime;
  cameraIndex = 0;
  focusCar = nullptr;
  SetCamMode(CAM_MODE_NONE, -1, 0);
  SetSoundVolume(0);
  if (DGlobal* g = marlPeekDGlobal())
    if (DTexturePool* pool = g->GetTexturePool()) pool->Clear();
}

void VScene::RemoveAllCars() {
  for (int i = 0; i < carCount; i++) {
    ForgetDirector(cars[i]->GetCameraDirector());
    delete cars[i];
    cars[i] = nullptr;
  }
  if (focusCar && trackCams) trackCams->SetCar(nullptr);
  carCount = 0;
  paceCar = nullptr;
  focusCar = nullptr;
}

// --- Track -----------------------------------------------------------------

void VScene::SetTrack(VTrack* track_, VSceneTrackCams* cams) {
  if (trackCams) trackCams->SetCar(nullptr);
  // A director of the old cameras must not stay on the frame port.
  if (DFramePort* port = GetFramePort())
    if (trackCams && port->GetDirector() == trackCams->GetDirector()) port->SetDirector(nullptr);
  if (trackCams) ForgetDirector(trackCams->GetDirector());
  track = track_;
  ownTrackCams.reset();
  if (cams) {
    trackCams = cams;
  } else if (track) {
    ownTrackCams = std::make_unique<VSceneTrackCams>(track);
    trackCams = ownTrackCams.get();
  } else {
    trackCams = nullptr;
  }
  if (trackCams) trackCams->SetCar(focusCar);
  if (camMode == CAM_MODE_TRACK) SetCamMode(CAM_MODE_TRACK, returnMode);
}

void VScene::SetGraph(WorldScene* g) {
  if (graph) graph->SetSunLightProc(nullptr, nullptr);
  graph = g;
  if (graph) graph->SetSunLightProc(SunLightThunk, this);
}

DFramePort* VScene::GetFramePort() const {
  if (!graph) return nullptr;
  return graph->GetCameraManager()->GetFramePorts()->Get(0);
}

// --- Cars ------------------------------------------------------------------

bool VScene::AddCar(VSceneCar* car) {
  if (!car) return false;
  if (carCount >= MAX_CARS) {
    qwarn("Too many cars in scene");
    if (vmgr) vmgr->ConsolePrint("* Warning: Too many cars in scene\n");
    return false;
  }
  const int slot = carCount;
  cars[slot] = car;
  car->sceneIndex = slot;
  carEnvironment.cars = -1;  // the new car learns the sun and weather next frame
  DBox box;
  if (car->GetBodyBox(&box)) {
    const DVector3 d(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    carRadius[slot] = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  } else {
    qwarn("VScene:AddCar(); new car doesn't have body model");
    if (vmgr) vmgr->ConsolePrint("* Warning: VScene:AddCar(); new car doesn't have body model\n");
    carRadius[slot] = 1.0f;
  }
  if (slot > 0) {
    int local = 0;
    for (int i = 0; i < slot; i++)
      if (!(cars[i]->flags & VSceneCar::FLAG_NETWORK)) local++;
    bool focus;
    if (car->flags & VSceneCar::FLAG_AI) {
      focus = local == 0 || GetInt("ai.focus", 0) != 0;
    } else if (car->flags & VSceneCar::FLAG_NETWORK) {
      focus = GetInt("camera.focus_network_car", 0) != 0;
    } else {
      focus = true;
    }
    // The new car is counted before it takes the focus.
    carCount++;
    if (focus) {
      SetCamera(0);
      SetFocusCar(car);
    }
    return true;
  }
  carCount++;
  SetCamera(GetInt("camera.initial_car_camera", 0));
  SetFocusCar(car);
  if (GetInt("multiplayer.audience", 0) != 0) SetCamMode(GetInt("multiplayer.audience_camera_mode", 1));
  return true;
}

bool VScene::RemoveCar(VSceneCar* car) {
  if (vmgr) vmgr->ConsolePrint("Remove car\n");
  const int slot = GetCarIndex(car);
  if (slot < 0) {
    qwarn("VScene:RemoveCar(%p); car not found\n", static_cast<void*>(car));
    return false;
  }
  for (int i = slot; i + 1 < carCount; i++) {
    cars[i] = cars[i + 1];
    carRadius[i] = carRadius[i + 1];
    cars[i]->sceneIndex--;
  }
  carCount--;
  cars[carCount] = nullptr;
  carRadius[carCount] = 0;
  // No computer driver keeps looking at a car that is gone.
  if (g_hooks->robotCarLeaves)
    for (int i = 0; i < carCount; i++) g_hooks->robotCarLeaves(cars[i], car);
  if (car == focusCar) SetFocusCar(carCount > 0 ? cars[0] : nullptr);
  if (car == paceCar) paceCar = nullptr;
  ForgetDirector(car->GetCameraDirector());
  delete car;
  return true;
}

void VScene::RemoveCarsOfClient(int clientId) {
  for (int i = carCount - 1; i >= 0; i--)
    if (cars[i]->clientId == clientId) RemoveCar(cars[i]);
}

int VScene::GetCarIndex(const VSceneCar* car) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i] == car) return i;
  return -1;
}

VSceneCar* VScene::FindCarByClientID(int id) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i]->clientId == id) return cars[i];
  return nullptr;
}

VSceneCar* VScene::FindCarByObjectID(int id) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i]->objectId == id) return cars[i];
  return nullptr;
}

int VScene::CountNetworkCars() const {
  int n = 0;
  for (int i = 0; i < carCount; i++)
    if (cars[i]->flags & VSceneCar::FLAG_NETWORK) n++;
  return n;
}

VSceneCar* VScene::GetLocalCar() const {
  for (int i = 0; i < carCount; i++)
    if (!(cars[i]->flags & VSceneCar::FLAG_NETWORK)) return cars[i];
  return nullptr;
}

void VScene::SetFocusCar(VSceneCar* car) {
  focusCar = car;
  if (camMode == CAM_MODE_CAR && car) InstallDirector(car->GetCameraDirector());
  if (trackCams) trackCams->SetCar(car);
}

void VScene::FocusNextCar() {
  int i = focusCar ? GetCarIndex(focusCar) : 0;
  if (i < 0 || carCount == 0) {
    qdbg("FocusNextCar; no next car found\n");
    return;
  }
  SetFocusCar(cars[(i + 1) % carCount]);
}

void VScene::FocusPrevCar() {
  SetCamera(0);
  int i = focusCar ? GetCarIndex(focusCar) : 0;
  if (i < 0 || carCount == 0) {
    qdbg("FocusNextCar; no next car found\n");
    return;
  }
  SetFocusCar(cars[(i + carCount - 1) % carCount]);
}

// The car of the best (front) or the worst race position, not hidden.
VSceneCar* VScene::CarByPosition(bool front) const {
  const VStandings* standings = VStandings::GetCurrent();
  if (!standings) return nullptr;
  VSceneCar* best = nullptr;
  int bestPosition = front ? VStandings::MAX_CARS + 1 : -1;
  for (int i = 0; i < carCount; i++) {
    if (cars[i]->flags & VSceneCar::FLAG_HIDDEN) continue;
    const int p = standings->GetPosition(i);
    if (p < 0 || (front ? p >= bestPosition : p <= bestPosition)) continue;
    bestPosition = p;
    best = cars[i];
  }
  return best;
}

void VScene::FocusFrontCar() {
  VSceneCar* car = CarByPosition(true);
  if (car && car != focusCar) SetFocusCar(car);
}

void VScene::FocusLastCar() {
  SetCamera(0);
  if (VSceneCar* car = CarByPosition(false)) SetFocusCar(car);
}

void VScene::SetHooks(const VSceneHooks* hooks) {
  g_hooks = hooks ? hooks : &kNoHooks;
}

const VSceneHooks& VScene::GetHooks() {
  return *g_hooks;
}

bool VScene::HasHooks() {
  return g_hooks != &kNoHooks;
}

void VScene::FindNeighbours(VSceneCar* car) {
  car->carAhead = nullptr;
  car->carBehind = nullptr;
  float ahead = 9999, behind = -9999;
  for (int i = 0; i < carCount; i++) {
    VSceneCar* other = cars[i];
    if (other == car || (other->flags & VSceneCar::FLAG_HIDDEN)) continue;
    const float d = VRace::GetTrackDistance(car, other);
    // A car exactly level is neither ahead nor behind.
    if (d > 0 && d < kNeighbourRange && d < ahead) {
      ahead = d;
      car->carAhead = other;
    } else if (d < 0 && d > -kNeighbourRange && d > behind) {
      behind = d;
      car->carBehind = other;
    }
  }
}

void VScene::FindAllNeighbours() {
  for (int i = 0; i < carCount; i++) FindNeighbours(cars[i]);
}

void VScene::Step(int flags) {
  if (flags & 1) {
    for (int i = 0; i < carCount; i++) cars[i]->Step();
    for (int i = 0; i < carCount; i++) cars[i]->PostStep();
    return;
  }
  const VSceneHooks& h = *g_hooks;
  // [slot: network] the shared script variables go out.
  if (h.outSharedVars) h.outSharedVars();
  FindAllNeighbours();
  for (int i = 0; i < carCount; i++) cars[i]->Step();
  StepGhost();
  PNewtonWorld* world = vmgr ? vmgr->GetPhysicsWorld() : nullptr;
  if (!world) world = PNewtonWorld::GetWorld();
  if (world) {
    world->Update(0.001f);
    if (vmgr && (vmgr->GetDebugFlags() & VManager::DBG_REPORT_CAR_TRACK_COLLISION)) {
      if (const int contacts = world->GetContactCount()) {
        char text[64];
        std::snprintf(text, sizeof(text), "[%d] Car-trk collision (%d contacts)\n", ++collisionReports,
                      contacts);
        vmgr->ConsolePrint(text);
      }
    }
  }
  for (int i = 0; i < carCount; i++) cars[i]->PostStep();
  // [slot: pace notes] follow the focused car.
  if (focusCar && h.paceNotes) h.paceNotes(track, focusCar->trackDistance);
}

void VScene::StepGhost() {
  if (!ghostCar) return;
  const VSceneHooks& h = *g_hooks;
  // [slots: lap timing, ghosts]
  const int t = h.lapTime ? h.lapTime(ghostCar) : 0;
  int lapTime = 0, keys = 0;
  bool enabled = false;
  const bool playback = h.ghostPlayback && h.ghostPlayback(&lapTime, &keys, &enabled);
  bool show;
  if (ghostCar->flags & VSceneCar::FLAG_NETWORK) {
    show = playback && lapTime > 0 && enabled;
  } else {
    show = playback && t > 0 && keys >= 1 && enabled;
    if (show && h.ghostApply) h.ghostApply(t, ghostCar);
  }
  if (show)
    ghostCar->flags &= ~VSceneCar::FLAG_HIDDEN;
  else
    ghostCar->flags |= VSceneCar::FLAG_HIDDEN;
  if (h.ghostIsKeyTime && h.ghostRecordKey && h.ghostIsKeyTime(t))
    if (const VSceneCar* local = GetLocalCar()) h.ghostRecordKey(local, t);
}

void VScene::StepRobots() {
  const VSceneHooks& h = *g_hooks;
  VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  const int now = time ? time->GetSimTime() : 0;
  if (now >= nextFxTime) {
    nextFxTime += EveryStepOr(fxInterval);
    for (int i = 0; i < carCount; i++) cars[i]->UpdateWheelEffects();
  }
  if (time && now >= time->GetNextAIUpdate()) {
    VProfile* profile = vmgr->GetProfile();
    if (profile) profile->Push(kAIProfileSection);
    const int period = time->GetAIPeriod();
    time->SetNextAIUpdate(time->GetNextAIUpdate() + (period > 0 ? period : 1));
    // [slots: computer drivers] learning, then the periodic updates.
    for (int i = 0; i < carCount; i++) {
      VSceneCar* car = cars[i];
      if (h.robotLearning && h.robotLearn && h.robotLearning(car)) h.robotLearn(car);
      if ((car->flags & VSceneCar::FLAG_AI) && h.robotUpdate) h.robotUpdate(car);
    }
    if (profile) profile->Pop();
  }
  if (h.robotControl)
    for (int i = 0; i < carCount; i++)
      if (cars[i]->flags & VSceneCar::FLAG_AI) h.robotControl(cars[i]);
  if (const auto robots = VPhysicsThread::GetHooks().robots) robots();
}

void VScene::PostStep() {
  VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  VReplay* replay = vmgr ? vmgr->GetReplay(0) : nullptr;
  // The cars are already where this step leaves them; the clock reaches
  // that time when the step ends. A frame holds the cars at its own time.
  const int stepEnd = time ? time->GetSimTime() + 1 : 0;
  if (!time || !replay || stepEnd < nextReplayTime) return;
  nextReplayTime += EveryStepOr(replayInterval);
  if (!replay->IsFrameOpen()) replay->BeginFrame(stepEnd);
  for (int i = 0; i < carCount; i++) {
    replay->RecordSelectCar(cars[i]);
    replay->RecordCarState(cars[i]);
  }
  replay->EndFrame();
  replay->BeginFrame(nextReplayTime);
}

void VScene::HandEnvironmentToCars() {
  const VSun* sun = track ? track->sun.get() : nullptr;
  const Venv* env = vmgr ? vmgr->GetEnvironment() : nullptr;
  if (!sun && !env) return;
  CarEnvironment now;
  if (sun) {
    for (int k = 0; k < 3; k++) now.sun[k] = sun->direction[k];
    now.night = sun->AreHeadlightsOn();
  } else {
    now.sun[1] = 1;
  }
  now.rain = env ? std::fmax(env->GetRain(), env->GetSnow()) : 0;
  now.temperature = env ? env->GetTemperature() : 20;
  now.cars = carCount;
  const CarEnvironment& was = carEnvironment;
  if (now.cars == was.cars && now.night == was.night && now.rain == was.rain &&
      now.temperature == was.temperature && now.sun[0] == was.sun[0] && now.sun[1] == was.sun[1] &&
      now.sun[2] == was.sun[2])
    return;
  carEnvironment = now;
  const DVector3 direction(now.sun[0], now.sun[1], now.sun[2]);
  for (int i = 0; i < carCount; i++) cars[i]->SetEnvironment(direction, now.night, now.rain, now.temperature);
}

void VScene::FogUnderWeather() {
  WorldFog* fog = graph ? &graph->GetFog() : nullptr;
  if (!fog) return;
  // A colour other than the one handed over last was set by the track or
  // the sun: the fog's colour in clear weather from now on.
  if (std::memcmp(fog->color, fogUnderWeather, sizeof(fogUnderWeather)) != 0)
    std::memcpy(fogInClearWeather, fog->color, sizeof(fogInClearWeather));
  float c[4];
  std::memcpy(c, fogInClearWeather, sizeof(c));
  UnderWeather(vmgr ? vmgr->GetEnvironment() : nullptr, c);
  std::memcpy(fog->color, c, sizeof(c));
  std::memcpy(fogUnderWeather, c, sizeof(fogUnderWeather));
}

void VScene::Update() {
  const VSceneHooks& h = *g_hooks;
  // [slot: graphs] the real-time graphs sample.
  if (h.graphs) h.graphs();
  // [slots: sun, environment, ambient sounds, audio sets]
  if (h.sun)
    h.sun(track);
  else if (track && track->sun)
    track->sun->HandleTimeOfDay();
  if (h.environment)
    h.environment();
  else if (Venv* env = vmgr ? vmgr->GetEnvironment() : nullptr)
    env->UpdateFrame();
  HandEnvironmentToCars();
  FogUnderWeather();
  // The road wet by the rain (the track writes its shaders only when the
  // amount changes).
  if (track) {
    const Venv* env = vmgr ? vmgr->GetEnvironment() : nullptr;
    track->ShowWetness(env ? env->GetRain() : 0);
  }
  if (h.ambientSounds)
    h.ambientSounds(track);
  else if (track)
    track->UpdateAudio();
  if (h.audioSets)
    h.audioSets();
  else if (vmgr)
    vmgr->UpdateSoundSets();
  if (VRace* race = vmgr ? vmgr->GetRace() : nullptr) race->FrameUpdate();
  // The music and the event log are the manager's frame work, before this
  // update (its step hooks' music slot), once a frame.
  // [slot: console]
  if (h.consolePoll) h.consolePoll();
  // [slot: race standings] the front car takes the focus.
  if ((cameraFlags & CAMERA_FOCUS_FRONT_CAR) && h.focusFrontCar) h.focusFrontCar(this);

  // The listener hears from where the picture is seen; Doppler only from
  // outside the car.
  if (!UpdateListener(camMode == CAM_MODE_CAR ? 0.0f : 1.0f)) return;
  // [slot: audio] the sound system updates.
  if (h.audioUpdate) h.audioUpdate();
}

bool VScene::UpdateListener(float doppler) {
  if (!vmgr || !vmgr->GetAudio()) return false;
  listener.placed = true;
  listener.doppler = doppler;
  listener.distanceFactor = 1;
  listener.rolloff = GetFloat("audio.rolloff_factor", 0);
  GetCameraOrigin(listener.position);
  const float pos[3] = {listener.position.x, listener.position.y, listener.position.z};
  const float still[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  platform::AudioSetListenerFactors(listener.doppler, listener.distanceFactor, listener.rolloff);
  platform::AudioSetListener(pos, still, forward, up);
  return true;
}

void VScene::ResetForRace() {
  const VSceneHooks& h = *g_hooks;
  const int mode = h.raceMode ? h.raceMode() : 0;
  for (int i = 0; i < carCount; i++) {
    VSceneCar* car = cars[i];
    // [slot: race grid]
    const int pos = h.gridPositionOfCar ? h.gridPositionOfCar(car) : -1;
    char text[48];
    std::snprintf(text, sizeof(text), "Car %d: pos %d\n", i, pos);
    if (vmgr) vmgr->ConsolePrint(text);
    const int slot = mode == 1 ? 0 : (pos >= 0 ? pos : i);
    if (track && slot < int(track->grid.size())) {
      const VTrackPos& g = track->grid[size_t(slot)];
      car->PlaceOnGrid(DVector3(g.from[0], g.from[1], g.from[2]), DVector3(g.to[0], g.to[1], g.to[2]));
    }
    car->ResetBody();
    car->carAhead = car->carBehind = nullptr;
    if (car->flags & VSceneCar::FLAG_PACE_CAR) car->flags |= VSceneCar::FLAG_PACE_CAR2;
  }
  // [slots: movables, lap timing]
  if (h.resetMovables)
    h.resetMovables(track);
  else if (VMovableList* movables = track ? track->GetMovables() : nullptr)
    movables->Reset(-1);
  if (h.clearLapTimes) h.clearLapTimes();
}

void VScene::AnimateWorld(float dt) {
  if (graph && graph->GetRoot()) graph->GetRoot()->Animate(dt);
}

void VScene::SaveResults() {
  const VSceneHooks& h = *g_hooks;
  // [slots: lap records, driver profiles]
  if (h.saveLapRecords) h.saveLapRecords(track);
  if (h.saveProfile)
    for (int i = 0; i < carCount; i++) h.saveProfile(cars[i]);
}

void VScene::Safety() {
  if (vmgr) vmgr->ConsolePrint("VScene:Safety bad.\n");
  for (int i = 0; i < carCount; i++) cars[i]->raceFlags |= VSceneCar::RACE_FLAG_CAR_PROBLEM;
}

// --- Cameras -----------------------------------------------------------------

void VScene::InstallDirector(DDirector* d) {
  if (!d) return;
  if (DFramePort* port = GetFramePort()) port->SetDirector(d);
}

int VScene::GetSavedCameraIndex(int mode) const {
  return mode >= 0 && mode < CAM_MODES ? savedCameraIndex[mode] : -1;
}

void VScene::SetCamMode(int mode, int returnMode_, float value) {
  if (camMode < 0 || camMode >= CAM_MODES) {
    qwarn("VScene:SetCamMode(%d) out of range; using CAM_MODE_CAR", camMode);
    camMode = CAM_MODE_CAR;
  }
  savedCameraIndex[camMode] = cameraIndex;
  camMode = mode;
  returnMode = returnMode_ == -1 ? mode : returnMode_;
  // A requested mode outside the table has no saved index: it starts at 0.
  SetCamera(mode >= 0 && mode < CAM_MODES ? savedCameraIndex[mode] : 0);

  DDirector* install = nullptr;
  switch (mode) {
    case CAM_MODE_CAR:
      if (!focusCar) SetFocusCar(GetLocalCar());
      if (!focusCar) {
        qerr("VScene:SetCamMode(); CAM_MODE_CAR but no car found");
        return;
      }
      if (focusCar->GetCamera(cameraIndex)) focusCar->StartCamera(cameraIndex, value);
      install = focusCar->GetCameraDirector();
      break;
    case CAM_MODE_TRACK:
      if (trackCams) {
        install = trackCams->GetDirector();
        if (trackCams->GetCount() > 0) install->SelectCamera(trackCams->GetRail(), 0);
      }
      break;
    case CAM_MODE_HELI:
      heliDirector->SelectCamera(heliRail, 0);
      install = heliDirector;
      break;
    case CAM_MODE_DIRECTOR: {
      const int n = directorRail->GetCameraCount();
      director->SelectCamera(directorRail, marlRandom() % n);
      // The shot chosen may have handed over to the track cameras.
      if (camMode != CAM_MODE_DIRECTOR) return;
      install = director;
      break;
    }
    case CAM_MODE_NONE:
      return;
    default:
      qwarn("VScene:SetCamMode(mode=%d); no known director to use. Using track", mode);
      if (trackCams) install = trackCams->GetDirector();
      break;
  }
  InstallDirector(install);
}

void VScene::NextCamMode() {
  SetCamMode((camMode + 1) % 4);
  SetSoundVolume(camMode == CAM_MODE_HELI ? 255 : 0);
  SetCamera(cameraIndex);
}

void VScene::PrevCamMode() {
  SetCamMode(camMode == CAM_MODE_CAR ? CAM_MODE_NONE : camMode - 1);
  SetSoundVolume(camMode == CAM_MODE_HELI ? 255 : 0);
  SetCamera(cameraIndex);
}

void VScene::SetInitialCamMode() {
  SetCamMode(GetInt("camera.initial_mode", 0));
}

void VScene::SetCamera(int index) {
  switch (camMode) {
    case CAM_MODE_TRACK: {
      const int n = trackCams ? trackCams->GetCount() : 0;
      if (index < 0 || index >= n) index = 0;
      cameraIndex = index;
      if (n == 0) return;
      if (focusCar) trackCams->ResetCamera(index);
      trackCams->GetDirector()->SelectCamera(trackCams->GetRail(), index);
      return;
    }
    case CAM_MODE_HELI:
    case CAM_MODE_DIRECTOR:
      cameraIndex = 0;
      return;
    case CAM_MODE_CAR:
    case CAM_MODE_NONE:
      if (index == cameraIndex) return;
      if (index < 0) index = 0;
      if (index > MAX_CAR_CAMERAS - 1) index = MAX_CAR_CAMERAS - 1;
      cameraIndex = index;
      if (focusCar) {
        focusCar->GetCameraDirector()->SelectCamera(focusCar->GetCameraRail(), index);
        focusCar->ResetCamera(index);
      }
      SetSunVisibilityZero();
      return;
    default:
      return;
  }
}

void VScene::SetSunVisibilityZero() {
  // A new camera sees the sun afresh: its flare fades in again.
  if (VSun* sun = track ? track->sun.get() : nullptr) sun->SetVisibility(0);
}

DVector3 VScene::GetCameraOrigin(DVector3& out) const {
  out.Set(0, 0, 0);
  switch (camMode) {
    case CAM_MODE_CAR:
      if (focusCar) out = focusCar->GetCameraEye(cameraIndex);
      break;
    case CAM_MODE_TRACK:
      if (trackCams) out = trackCams->GetPosition(cameraIndex);
      break;
    case CAM_MODE_HELI:
      out = heliPoint->position;
      break;
    case CAM_MODE_DIRECTOR:
      if (DCamera* c = director->GetCurrentCamera()) c->GetFrom(&out);
      break;
    case CAM_MODE_NONE:
      break;
    default:
      qwarn("VScene::GetCameraOrigin() nyi for camMode=%d", camMode);
      break;
  }
  return out;
}

float VScene::GetCameraFOV() const {
  if (MultiviewActive() && vmgr) {
    if (auto* cam = static_cast<DCamera*>(vmgr->GetSlot(VManager::SLOT_CAMERA).object)) return cam->fov;
  }
  switch (camMode) {
    case CAM_MODE_CAR:
      return focusCar ? focusCar->GetCameraFOV(cameraIndex) : kDefaultFov;
    case CAM_MODE_TRACK:
      return trackCams ? trackCams->GetFOV(cameraIndex) : kDefaultFov;
    case CAM_MODE_HELI:
      return heliFov;
    case CAM_MODE_DIRECTOR:
      return kDirectorFov;
    default:
      return kDefaultFov;
  }
}

bool VScene::IsInOwnCarCamera(const VSceneCar* car) const {
  return car && car == focusCar && camMode == CAM_MODE_CAR;
}

void VScene::UpdateTrackCamera() {
  if (camMode == CAM_MODE_CAR || camMode == CAM_MODE_HELI || camMode == CAM_MODE_DIRECTOR) return;
  DetectTrackCamera();
}

void VScene::DetectTrackCamera() {
  if (!focusCar) {
    if (carCount == 0) return;
    SetFocusCar(cars[0]);
  }
  if (!trackCams) return;
  const int n = trackCams->GetCount();
  if (n <= 0) return;
  // Cameras the track gained since the focus last changed follow the car too.
  trackCams->SetCar(focusCar);
  int c = camMode == CAM_MODE_CAR ? savedCameraIndex[CAM_MODE_TRACK] : cameraIndex;
  if (c < 0 || c >= n) c = 0;

  if (trackCams->HasPaths()) {
    const int zone =
        focusCar->trackDistance >= 0 ? trackCams->FindCameraByDistance(focusCar->trackDistance) : -1;
    if (zone >= 0) {
      SetCamMode(CAM_MODE_TRACK);
      SetCamera(zone);
    } else {
      SetCamMode(CAM_MODE_CAR, CAM_MODE_TRACK);
      SetCamera(savedCameraIndex[CAM_MODE_CAR]);
    }
    return;
  }

  const DVector3& p = focusCar->position;
  auto inside = [&](int i) {
    const float r = trackCams->GetRadius(i);
    return Distance2(trackCams->GetPosition(i), p) < r * r;
  };
  int chosen = (c + 1) % n;
  if (!inside(chosen)) {
    if (inside(c)) return;
    chosen = c == 0 ? n - 1 : c - 1;
    if (!inside(chosen)) {
      const float r = trackCams->GetRadius(c);
      const float d2 = Distance2(trackCams->GetPosition(c), p);
      if (!VTrackCam::IsFarAway(d2, r)) return;
      float best = kFarAway;
      chosen = c;
      for (int i = 0; i < n; i++) {
        const float d = Distance2(trackCams->GetPosition(i), p);
        if (d < best) {
          best = d;
          chosen = i;
        }
      }
      if (chosen == c) return;
    }
  }
  if (chosen == c) return;
  if (vmgr && (vmgr->GetFlags() & VManager::AUTO_SWITCH_DIRECTOR_TRACK_CAM) &&
      (marlRandom() & 0x3FFF) < kDiscoChance) {
    qdbg("VScene:DetectTrackCamera(); disco mode\n");
    SetCamMode(CAM_MODE_DIRECTOR);
    return;
  }
  SetCamera(chosen);
}

// --- Helicopter --------------------------------------------------------------

void VScene::UpdateHelicopter() {
  if (!focusCar) return;
  const DVector3& p = focusCar->position;
  const float* m = focusCar->rotation;
  const DVector3 target(p.x - kHeliBehind * m[2], p.y + heliHeight - kHeliBehind * m[5],
                        p.z - kHeliBehind * m[8]);
  heliPoint->SetTarget(target, &focusCar->velocity);
  heliCamera->method = DCamera::METHOD_LOOKAT;
  heliCamera->position = heliPoint->position;
  heliCamera->target = p;
}

void VScene::PlaceHelicopter(const DVector3& pos) {
  const DVector3 still(0, 0, 0);
  heliPoint->Reset(pos, &still);
}

void VScene::SetSoundVolume(int v) {
  heliVolume = v;
  if (heliSound && heliSound->GetSample()) heliSound->SetVolume(float(v) / 255.0f);
}

DDirector* VScene::GetDirector() const {
  return director;
}

// --- Painting ----------------------------------------------------------------

void VScene::ClearFrame() {
  const DGL& gl = DGL::Get();
  // The track's sky under the weather.
  float c[4] = {0, 0, 0, 0};
  if (track) {
    for (int k = 0; k < 4; k++) c[k] = track->sky[k];
    UnderWeather(vmgr ? vmgr->GetEnvironment() : nullptr, c);
  }
  gl.ClearColor(c[0], c[1], c[2], c[3]);
  WorldMotionBlur* blur = MotionBlurOf(graph);
  const bool fbo = blur && blur->GetMethod() == WorldMotionBlur::METHOD_FBO;
  if (!fbo || (vmgr && vmgr->GetKind() == 1)) {
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  } else if (graph && (graph->GetShadowMapper()->GetFlags() & 1)) {
    gl.Clear(GL_DEPTH_BUFFER_BIT);
  } else {
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
}

void VScene::Setup2D() {
  const DGL& gl = DGL::Get();
  DPipe* pipe = graph ? graph->GetPipe() : nullptr;
  if (pipe) {
    pipe->Disable(DPipe::DEPTH_TEST);
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  const int w = vmgr ? vmgr->GetResWidth() : 800, h = vmgr ? vmgr->GetResHeight() : 600;
  gl.Ortho(0, w, 0, h, -1, 1);
  gl.Disable(GL_TEXTURE_GEN_S);
  gl.Disable(GL_TEXTURE_GEN_T);
  gl.Color4f(1, 1, 1, 1);
  // The world's fog (a shader with fog leaves it on) never reaches the
  // overlays: a dense fog would paint the dials and the minimap black.
  if (pipe) {
    pipe->Disable(DPipe::LIGHTING);
    pipe->Disable(DPipe::BLEND);
    pipe->Disable(DPipe::FOG);
  } else {
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_FOG);
  }
  // The renderer's output: the scene graph's window, else the resolution.
  int vw = w, vh = h;
  if (graph && graph->GetCamera()->viewportWidth > 0) {
    vw = graph->GetCamera()->viewportWidth;
    vh = graph->GetCamera()->viewportHeight;
  }
  gl.Viewport(0, 0, vw, vh);
}

void VScene::SetupGLDefaults() {
  const DGL& gl = DGL::Get();
  gl.ClearColor(0.2f, 0.3f, 0.4f, 0);
  gl.Enable(GL_CULL_FACE);
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  gl.Enable(GL_DEPTH_TEST);
  if (graph) graph->GetPipe()->Sync();
}

void VScene::SetupLights() {
  if (!graph) return;
  // A track without a sun counts as no track here.
  const VSun* sun = track ? track->sun.get() : nullptr;
  // The scene graph's sun record, which its GPU programs read.
  DVector3 d(1, 1, 1), diffuse(1, 1, 1), ambient(0.2f, 0.2f, 0.2f);
  if (sun) {
    d.Set(sun->direction[0], sun->direction[1], sun->direction[2]);
    diffuse.Set(sun->diffuse[0], sun->diffuse[1], sun->diffuse[2]);
    ambient.Set(sun->ambient[0], sun->ambient[1], sun->ambient[2]);
  }
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len < kNearZero) {
    d.Set(0, 1, 0);
  } else {
    d *= 1.0f / len;
  }
  WorldSunRecord* record = graph->GetSun();
  record->direction = d;
  record->diffuse = diffuse;
  record->ambient = ambient;
  // OpenGL's light 0: directional, towards the sun (the same direction as
  // the record: OpenGL normalises it anyway, and a zero vector would light
  // nothing), given in world space while the model-view matrix is the view.
  // Without a sun the manager's default direction, the colours untouched.
  const DGL& gl = DGL::Get();
  if (sun) {
    const float toSun[4] = {d.x, d.y, d.z, 0};
    const float a[4] = {ambient.x, ambient.y, ambient.z, 1};
    const float c[4] = {diffuse.x, diffuse.y, diffuse.z, 1};
    const float sp[4] = {sun->specular[0], sun->specular[1], sun->specular[2], 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, toSun);
    gl.Lightfv(GL_LIGHT0, GL_AMBIENT, a);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, c);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, sp);
  } else {
    const float toLight[4] = {kDefaultLight[0], kDefaultLight[1], kDefaultLight[2], 0};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, toLight);
  }
  // The global ambient light is black: the ambient comes from the sun's
  // own colour (the materials' ambient colours stay as they are).
  const float globalAmbient[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
  DPipe* pipe = graph->GetPipe();
  pipe->Enable(DPipe::LIGHTING);
  pipe->Enable(DPipe::LIGHT0);
}

bool VScene::CanPaintUnseen() const {
  if (!graph || (vmgr && vmgr->GetKind() == 1) || MultiviewActive()) return false;
  // The frame's pixels read back: the motion blur's methods and its
  // targets, which the velocity pass, the bloom chain and the auto
  // exposure read (without them they read nothing). The projector's warp
  // and mask only lay textures over a frame.
  if (WorldMotionBlur* blur = MotionBlurOf(graph)) {
    if (blur->GetMethod() != WorldMotionBlur::METHOD_NONE || blur->GetPasses() > 1 ||
        blur->GetRenderTarget() || blur->GetSecondTarget() || blur->GetVelocityTarget() ||
        blur->GetFeedbackTexture())
      return false;
  }
  // The sun's flare fades after a look at the depth buffer.
  if (const VSun* sun = track ? track->sun.get() : nullptr;
      sun && sun->IsEnabled() && sun->visibilityMethod == 1)
    return false;
  return DRasterDiscard::IsSupported();
}

void VScene::Paint() {
  const DGL& gl = DGL::Get();
  paintCount++;
  // 1. No camera: a black frame.
  if (camMode == CAM_MODE_NONE) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A host's splash shows from the first frame on.
    if (vmgr && vmgr->GetKind() != 1) SplashPaint();
    return;
  }
  if (!graph) return;
  // 2. Multi-screen; the track's movable objects step.
  const bool multiview = MultiviewActive();
  if (VMovableList* movables = track ? track->GetMovables() : nullptr) movables->Update();
  // 3. The frame clock.
  const int now = vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
  float step = float(now - lastPaintTime) * 0.001f;
  if (step < 0) step = 0;
  lastPaintTime = now;
  WorldFrameClock::Get()->Set(now, step);
  // 4. GPU counters: an experiment needs a number of passes, one frame each.
  nvPass = -1;
  DNVidia* nv = vmgr ? static_cast<DNVidia*>(vmgr->GetSlot(VManager::SLOT_GPU_COUNTERS).object) : nullptr;
  if (nv && nv->IsEnabled() && now > 2000) {
    if (!nvExperiment) {
      nvPasses = nv->BeginExperiment();
      nvExperiment = true;
    } else if (nvFrame >= nvPasses) {
      nv->EndExperiment();
      nv->Update();
      nvPasses = nv->BeginExperiment();
      qdbg("NV experiment: %d passes\n", nvPasses);
      nvFrame = 0;
    }
    nv->BeginPass(nvFrame);
    nvPass = nvFrame++;
  }
  // 5. The cameras' frame update.
  if (!graph->UpdateCameraManager()) {
    if (nv && nvPass >= 0) nv->EndPass(nvPass);
    return;
  }
  // 6. The shadow maps follow the first frame port's camera.
  DFramePort* port = GetFramePort();
  DDirector* d = port ? port->GetDirector() : nullptr;
  graph->GetShadowMapper()->SetCamera(d ? d->GetCurrentCamera() : nullptr);
  graph->GetPipe()->Sync();
  // 7. Clearing.
  WorldMotionBlur* blur = MotionBlurOf(graph);
  const bool fbo = blur && blur->GetMethod() == WorldMotionBlur::METHOD_FBO;
  const uint32_t mflags = vmgr ? vmgr->GetFlags() : 0;
  if (!fbo || (mflags & (VManager::SIMPLE_MIRRORS | VManager::TEXTURE_MIRRORS))) ClearFrame();
  // 8. Shadow maps.
  graph->GetShadowMapper()->Render();
  // The rear-view mirror renders before the world (every update_rate
  // frames, with a multi-screen object).
  RenderMirror(false);
  // 10. The live environment map.
  VTrackOverlays* overlays = vmgr && vmgr->GetKind() != 1 ? vmgr->GetTrackOverlays() : nullptr;
  if (overlays) overlays->RenderEnvmap();
  // 11. The 3-D world of every frame port. A frame no one sees is not
  // rasterised from here on (what it steps still steps); the pictures made
  // above are kept for the frames that are shown.
  const DRasterDiscard unseen(frameUnseen && CanPaintUnseen());
  if (fbo) {
    blur->BeginFrame();
    ClearFrame();
  }
  DCamera* sceneCamera = graph->GetCamera();
  if (vmgr) {
    if (auto* spare = static_cast<DCamera*>(vmgr->GetSlot(VManager::SLOT_PAINT_CAMERA).object))
      sceneCamera->CopyFrom(*spare);
    // A visibility of 0 (the default) would put the far plane on the eye:
    // the camera keeps its own far distance then.
    const float visibility = vmgr->GetInfo() ? vmgr->GetInfo()->GetFloat("fx.visibility", 0) : 0;
    if (visibility > 0) sceneCamera->zFar = visibility;
  }
  graph->RenderCameraManager();
  // Debug overlays into the 3-D picture, before the 2-D overlays.
  PaintDebugOverlays();
  // (The cockpit and the best line were painted inside the world, by the
  // world callback node.)
  // 12. The editor keeps its matrices.
  const bool editor = vmgr && vmgr->GetKind() == 1;
  // Whether the sun is seen, from the world just painted (its flare fades).
  VSun* sun = !editor && track ? track->sun.get() : nullptr;
  if (sun) sun->TestVisibility();
  float modelView[16], projection[16];
  if (editor) {
    gl.GetFloatv(GL_MODELVIEW_MATRIX, modelView);
    gl.GetFloatv(GL_PROJECTION_MATRIX, projection);
  }
  // 13. Overlays in 2-D.
  Setup2D();
  // 14. Method 4 blurs alike at any frame rate: at 100 frames a second
  // and more the configured amount, below that proportionally less (and
  // never the whole old frame).
  if (fbo) {
    const float configured = blur->GetConfiguredBlurAlpha();
    const float fps = graph->GetFPS() ? graph->GetFPS()->GetFPS() : 0.0f;
    blur->SetBlurAlpha(std::min({configured * fps * 0.01f, 0.99f, configured}));
  }
  // 15. Motion blur brings the frame to the window.
  if (blur && (blur->GetMethod() == WorldMotionBlur::METHOD_FEEDBACK || fbo)) blur->Present();
  // The sun's flare, then a lightning's flash over the picture.
  if (sun) sun->PaintFlare();
  if (Venv* env = !editor && vmgr ? vmgr->GetEnvironment() : nullptr) env->PaintFlash();
  // 16. The overlays.
  if (editor) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(projection);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(modelView);
  } else if (vmgr) {
    PaintViews();
    PaintSimpleMirror();
    if (overlays) overlays->Paint2D();
    if (VInfoPaint* info = vmgr->GetInfoPaint()) info->Paint();
    VGraph::PaintManagerGraphs();
    // The paint scripts of the track and the cars, under the console.
    vmgr->RunScripts(1);
    vmgr->PaintConsole();
    if (vmgr->GetFlags3() & VManager::X_CHECK_OPENGL_ERRORS) QGLCheckErrors("VScene:Paint()");
    if (VLoadingIndicator* li = vmgr->GetLoadingIndicator()) li->Paint();
    // The host's splash lies over everything until its time is over (the
    // race waits for it).
    SplashPaint();
    // The motion test screen, when the input part of the engine made one.
    if (auto* motion = static_cast<VOverlayPainter*>(vmgr->GetSlot(VManager::SLOT_MOTION_TEST_SCREEN).object))
      motion->Paint();
    // An open run analyser lies over the finished frame (its owner sizes it
    // and feeds it events; the manager only holds it).
    if (auto* analyser = static_cast<PAnalyzer*>(vmgr->GetSlot(VManager::SLOT_RUN_ANALYSER).object))
      analyser->Paint();
  }
  (void)multiview;
  // 17. The shadow mapper's debug view.
  graph->GetShadowMapper()->PaintDebug();
  if (nv && nvPass >= 0) nv->EndPass(nvPass);
  graph->GetPipe()->Sync();
}
