#include <racehost/racehost.h>
#include <racehost/racehostmultiview.h>

#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotionfcscontroller.h>
#include <engine/net/vmanagernetwork.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetwork.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vdriver.h>
#include <engine/session/vghostset.h>
#include <engine/session/vgraph.h>
#include <engine/session/vgrid.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vofflinewarnings.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vstandings.h>
#include <engine/session/vstartlights.h>
#include <engine/session/vstatspages.h>
#include <engine/session/vtime.h>
#include <engine/session/vtodcommand.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/track/pcurved.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarstats.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

namespace {

// The motion controller the settings name, or null (reported) when the name
// is none of the two.
VController* MakeMotionController(const char* name, QMotionClock* clock) {
  if (std::string(name) == "motionfcs") {
    auto* c = new VMotionFCSController();
    c->GetPlatform()->SetClock(clock);
    return c;
  }
  if (std::string(name) == "motione2m") {
    auto* c = new VMotionE2MController();
    c->GetPlatform()->SetClock(clock);
    return c;
  }
  qwarn("RaceHost: motion.controller '%s' is neither motionfcs nor motione2m", name);
  return nullptr;
}

// A car put back on the track by the race (the off-track watch): the
// road's middle at its place on its lap (distance < 0: where it left the road),
// facing along the road, at rest.
void PlaceHostCarOnTrack(VSceneCar* car, float distance, bool /*exact*/) {
  const VTrack* t = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  if (!car || !t || !(t->trackLength > 0)) return;
  if (distance < 0) {
    // Where the car left the road (off it, its distance reads 0), on a free spot: the manager's placement.
    vmgr->PlaceCarOnTrack(car, -1, true);
    car->ResetBody();
    return;
  }
  float d = std::fmod(distance, t->trackLength);
  if (d < 0) d += t->trackLength;
  float pos[3], back[3];
  if (!t->GetSplinePos(d, 0.5f, pos, back)) return;
  car->PlaceOnGrid(DVector3(pos[0], pos[1], pos[2]), DVector3(back[0], back[1], back[2]));
  car->ResetBody();
}

// The engine's race table with the one slot only this host supplies: a car
// put back by the off-track watch goes to the road's middle at its place on
// the lap. It is built on first use (the engine's tables are the static
// objects of another file) and installed before the manager starts, so that
// the start-up keeps it and adds the multiplayer session's slots to it (the
// session's own scene slots are the engine's too).
const VRaceHooks& HostRaceHooks() {
  static const VRaceHooks h = [] {
    VRaceHooks r = VManagerHooks::Race();
    r.placeCarOnTrack = PlaceHostCarOnTrack;
    return r;
  }();
  return h;
}

}  // namespace

void RaceHost::Car::Step() {
  // Another machine drives it: the session's lag correction places it.
  if (flags & FLAG_NETWORK) return;
  const DVector3 before = position;
  const float d = speed * 0.001f;  // one 1 ms step
  if (followRoad && track) {
    roadDistance += d;
    float pos[3], back[3];
    float along = track->trackLength > 0 ? std::fmod(roadDistance, track->trackLength) : 0;
    if (along < 0) along += track->trackLength;
    if (track->trackLength > 0 && track->GetSplinePos(along, lateral, pos, back)) {
      position.Set(pos[0], pos[1], pos[2]);
      const DVector3 move = position - before;
      const float len = std::sqrt(move.x * move.x + move.z * move.z);
      if (len > 0) velocity.Set(move.x / len * speed, 0, move.z / len * speed);
    }
    trackDistance = roadDistance;
  } else {
    const float* m = rotation;
    position.x += m[2] * d;
    position.z += m[8] * d;
    velocity.Set(m[2] * speed, 0, m[8] * speed);
  }
  // The lap timing's next timeline, as the car model checks it.
  VLapTiming* timing = VLapTiming::GetCurrent();
  if (timing && track && track->GetTimeLineCount() > 0) {
    const int k = timing->GetNextTimeLine(this);
    const VTimeLine* line = k < track->GetTimeLineCount() ? track->GetTimeLine(k) : nullptr;
    if (line && line->IsCrossed(before, position)) timing->CrossTimeline(this);
  }
  steps++;
  if (viewSet) viewSet->Update(0.001f);
}

float RaceHost::Car::GetViewValue(int code) const {
  switch (code) {
    case VViewElt::VAR_VELOCITY:
    case VViewElt::VAR_VELOCITY_WC:
      return speed;
    case VViewElt::VAR_RPM:
      return speed * 200;
    case VViewElt::VAR_GEAR:
      return 4;  // the gearbox index of third gear
    case VViewElt::VAR_THROTTLE:
      return 0.8f;
    default:
      return 0;
  }
}

float RaceHost::HudStretch(int width, int height, int monitors) {
  if (width < 1 || height < 1) return 1;
  // A virtual unit is width / 800 / monitors window pixels wide (on more
  // than one monitor the virtual screen lies on one of them) and height /
  // 600 high.
  const float a = (float(width) / 800.0f / float(std::max(monitors, 1))) / (float(height) / 600.0f);
  // Within a rounding of 4:3 the picture is left as it is.
  return std::fabs(a - 1.0f) < 0.001f ? 1.0f : a;
}

RaceHost::RaceHost(const Options& options) {
  VCarStats::Install();
  // The manager builds the script manager while it starts.
  InstallScriptManager();
  manager = std::make_unique<VManager>(0);
  if (!manager->IsValid()) return;
  QInfo* info = manager->GetInfo();
  // A race on its own main-thread steps leaves the settings' physics.async
  // as the user wrote it: the manager is told why it is not honoured (the
  // statistics pages say so).
  if (options.mainThreadPhysics)
    manager->SetHostPhysicsOnMainThread(options.mainThreadPhysics);
  else
    info->SetInt("physics.async", options.threaded ? 1 : 0);
  if (options.settings) options.settings(info);
  qstring motionName;
  info->GetString("motion.controller", motionName, "");
  const bool withMotion = motionName.cstr() && *motionName.cstr();
  // The engine's step table runs the controllers (their outputs also
  // while paused).
  if ((withMotion || options.controllers) && !VManager::GetControllerEngineMaker()) {
    InstallControllerEngine();
    installedControllers = true;
  }
  if (options.multiview) {
    // The slave's cars come from the master as stand-ins that the link
    // places; the master's are its own. The program's host hook hands the
    // link to the manager while it starts.
    const RaceHostMultiview::Role role =
        options.multiview == 2 ? RaceHostMultiview::SLAVE : RaceHostMultiview::MASTER;
    // The race grid's removals reach the link's slaves.
    InstallGridNetHooks();
    installedGridHooks = true;
    multiview = std::make_unique<RaceHostMultiview>(
        manager.get(), role, [this, options](int grid) -> VSceneCar* { return MakeStandIn(options, grid); });
  }
  if (options.mpServer || options.network) {
    // The manager makes the session while it builds the engine (one per
    // process), from these settings.
    previousNetworkMaker = VManager::GetNetworkMaker();
    InstallManagerNetwork();
    installedNetwork = true;
  }
  if (options.mpServer) {
    info->SetInt("multiplayer.enable", 1);
    info->SetString("multiplayer.server", options.mpServer);
    info->SetInt("multiplayer.port", options.mpPort);
    if (info->GetInt("multiplayer.timeout_connect", 0) <= 0)
      info->SetInt("multiplayer.timeout_connect", 5000);
    if (info->GetInt("multiplayer.connect_attempts", 0) <= 0) info->SetInt("multiplayer.connect_attempts", 3);
  }
  // A host adds its slot to the engine's race table; it never replaces
  // what the start-up puts there (the session's slots when it hosts).
  VRace::SetHooks(&HostRaceHooks());
  if (!manager->Create()) return;
  // The HUD is laid out on the 800 x 600 virtual screen and stretched over
  // the window: its round elements correct that stretch on top of the
  // settings' pixel aspect (resolution.aspect, the shape of the screen's
  // pixels), so that the dials stay round on a wide window.
  manager->SetHudStretch(HudStretch(manager->GetResWidth(), manager->GetResHeight(), manager->GetMonitors()));
  if (withMotion) {
    VControllerEngine* engine = GetManagerControllerEngine(manager.get());
    VController* c = engine ? MakeMotionController(motionName.cstr(), options.motionClock) : nullptr;
    if (c) {
      c->SetName(motionName.cstr());
      const std::string path = std::string("motion.") + motionName.cstr();
      if (engine->AddController(c) && c->LoadSettings(info, path.c_str()) && c->Connect()) {
        c->GotoSafe();
        motion = c;
      } else {
        qwarn("RaceHost: the motion platform '%s' could not be set up", motionName.cstr());
      }
    }
  }
  manager->SetMaxSimTimePerFrame(options.maxSimTimePerFrame);
  if (options.car && options.managerTrack) {
    // The manager's own track load: the track is its (the track slot).
    if (!manager->LoadTrack(options.track)) return;
    current = manager->GetCurrentTrack();
  } else {
    if (options.car) {
      // The whole track: models into the scene graph, collision, skid marks.
      auto vrml = std::make_unique<VTrackVRML>();
      vrml->SetScene(manager->GetSceneGraph());
      vrml->SetCanvasCheck([] { return true; });
      track = std::move(vrml);
    } else {
      track = std::make_unique<VTrack>();
    }
    current = track.get();
    current->SetEngine(manager.get());
    if (!current->SetName(options.track) || !current->Load()) {
      qwarn("RaceHost: can't load track '%s'", options.track);
      return;
    }
  }
  VScene* scene = manager->GetScene();
  scene->SetTrack(current);
  // A model-built track loaded its scripts itself.
  if (!options.car) manager->LoadScriptsOfTrack(current);
  timing = std::make_unique<VLapTiming>(scene);
  timing->LoadTrackRecords(current);
  standings = std::make_unique<VStandings>(scene, timing.get());
  raceView = std::make_unique<VRaceView>(scene, timing.get(), standings.get());
  ghosts = std::make_unique<VGhostSet>();
  lights = std::make_unique<VStartLights>();
  VGhostSet::SetCurrent(ghosts.get());
  VStartLights::SetCurrent(lights.get());
  VLapTiming::SetCurrent(timing.get());
  VStandings::SetCurrent(standings.get());
  VRaceView::SetCurrent(raceView.get());
  if (options.car) {
    vehicles = true;
    // The computer drivers' performance per car (race.ai.performance).
    if (VRace* race = manager->GetRace()) race->GetGrid()->LoadAIPerformance(info);
    VCarLinks links = VCar::GetDefaultLinks();
    links.track = current;
    VCar::SetDefaultLinks(links);
    for (int i = 0; i < options.cars; i++) {
      auto* car = new VCar(options.car, 0);
      if (!car->Load() || !scene->AddCar(car)) {
        qwarn("RaceHost: can't load car '%s'", options.car);
        delete car;
        return;
      }
      car->WarpToPosition(0, i);
      // The race's grid knows the car on its slot (the results show it).
      if (VRace* race = manager->GetRace()) race->GetGrid()->SetGridPosition(i, car->sceneIndex, -1);
      // The slot's driver profile drives it (the HUD, the lap log and the
      // results name it), as a multiplayer session links the cars that join:
      // car 0 is the settings' driver (race.driver), the others the
      // computer drivers AI-1, AI-2, ...
      if (VDriver* d = manager->GetDriver(i)) {
        if (VDriver* before = VDriver::FindProfileOfCar(car)) before->SetCar(nullptr);
        d->SetCarID(car->GetId() && *car->GetId() ? car->GetId() : options.car);
        d->Load();
        qstring name;
        if (i == 0) info->GetString("race.driver", name, "");
        if (i > 0) MakeAIDriverName(i - 1, name);
        d->SetName(name.IsEmpty() ? "Player" : name.cstr());
        d->SetSecondText(car->GetName());
        d->SetCar(car);
      }
    }
    // The ghost car shows the playback lap. It stands for the local car in
    // the lap timing (its scene index), so the scene plays and records the
    // ghost at the local car's lap time.
    ghostCar = std::make_unique<Car>();
    ghostCar->folderName = "ghost";
    ghostCar->sceneIndex = scene->GetLocalCar() ? scene->GetLocalCar()->sceneIndex : 0;
    ghostCar->flags |= VSceneCar::FLAG_HIDDEN;
    scene->SetGhostCar(ghostCar.get());
    ok = true;
    return;
  }
  if (options.mpServer) {
    ok = JoinSession(options);
    return;
  }
  if (multiview) {
    if (options.multiviewPort) info->SetInt("multiview.port", options.multiviewPort);
    if (options.multiviewOffsetX) info->SetInt("multiview.offset_x", options.multiviewOffsetX);
    if (!multiview->Create()) return;
    const RaceHostMultiview::Role role = multiview->GetRole();
    if (role == RaceHostMultiview::SLAVE) {
      ok = true;
      return;
    }
  }
  for (int i = 0; i < options.cars; i++) {
    Car* car = MakeStandIn(options, i);
    // The multi-screen link names the master's cars by object id.
    if (options.multiview) car->objectId = 500 + i;
    if (!scene->AddCar(car)) {
      delete car;
      return;
    }
  }
  if (options.hud && scene->GetCar(0)) scene->SetFocusCar(scene->GetCar(0));
  ok = true;
}

RaceHost::Car* RaceHost::MakeStandIn(const Options& options, int i) {
  auto* car = new Car();
  car->speed = options.speed;
  car->folderName = "racehost";
  car->track = current;
  if (options.followRoad) {
    // Grid slots along the road: 8 m apart, behind the line, alternating
    // sides; they follow the road from there.
    car->followRoad = true;
    car->roadDistance = current->trackLength - 8.0f * float(i + 1);
    car->lateral = i % 2 ? 0.65f : 0.35f;
    float pos[3], back[3];
    if (current->GetSplinePos(car->roadDistance, car->lateral, pos, back))
      car->position.Set(pos[0], pos[1], pos[2]);
    // Progress counts from the line: the grid lies just before it.
    car->trackDistance = car->roadDistance - current->trackLength;
    car->roadDistance = car->trackDistance;
  } else if (i < int(current->grid.size())) {
    // As the race reset places it.
    const VTrackPos& g = current->grid[size_t(i)];
    car->PlaceOnGrid(DVector3(g.from[0], g.from[1], g.from[2]), DVector3(g.to[0], g.to[1], g.to[2]));
  } else {
    car->Place(DVector3(float(i) * 4, 0, 0), 0);
  }
  if (options.hud) {
    const char* folder = "data/cars/sample";
    QInfo views(FindDataFile("views.ini", folder), QInfo::QUIET);
    car->viewSet = new VViewSet(car);
    car->viewSet->SetCarInfo(folder, "racehost", DVector3());
    car->viewSet->Load(&views);
  }
  return car;
}

bool RaceHost::JoinSession(const Options& options) {
  VNetwork* network = GetManagerNetwork(manager.get());
  VNetEngineScene* netScene = GetManagerNetScene(manager.get());
  if (!network || !netScene || !(network->GetFlags() & VNetwork::CREATED)) {
    qwarn("RaceHost: the manager made no multiplayer session");
    return false;
  }
  // The session's cars are stand-ins of the asked-for folder on their slot.
  netScene->SetCarMaker([this, options](const VNetNewCar& c, VNetScene::CarRole) -> VSceneCar* {
    Car* car = MakeStandIn(options, c.gridPosition);
    car->folderName = c.folder;
    return car;
  });
  if (!network->ConnectToServer()) {
    qwarn("RaceHost: can't join the session of %s:%d", options.mpServer, options.mpPort);
    return false;
  }
  network->SetRoundTripSwitch(true);
  network->GetMessage()->OutRequestNewCar(options.mpCar, 0, options.mpDriver, "", network->GetObjectIdBase(),
                                          "");
  return true;
}

VNetwork* RaceHost::GetNetwork() const {
  return GetManagerNetwork(manager.get());
}

RaceHost::~RaceHost() {
  multiview.reset();
  if (VPhysicsThread* t = manager ? manager->GetPhysicsThread() : nullptr) t->Stop();
  // The manager's session goes with the manager; its cars are made here.
  if (VNetEngineScene* netScene = GetManagerNetScene(manager.get())) netScene->SetCarMaker(nullptr);
  if (timing) {
    VLapTiming::SetCurrent(nullptr);
    VStandings::SetCurrent(nullptr);
    VRaceView::SetCurrent(nullptr);
    VGhostSet::SetCurrent(nullptr);
    VStartLights::SetCurrent(nullptr);
    // The lights hold horns of the engine's audio: they go before it does.
    lights.reset();
    ghosts.reset();
  }
  if (VScene* scene = manager ? manager->GetScene() : nullptr) {
    if (scene->GetGhostCar() == ghostCar.get()) scene->SetGhostCar(nullptr);
    if (vehicles) {
      // The cars go before the manager: their nodes hang in its scene graph.
      if (VPhysicsThread* t = manager->GetPhysicsThread()) t->Stop();
      for (int i = 0; i < scene->GetCarCount(); i++)
        if (VDriver* d = VDriver::FindProfileOfCar(scene->GetCar(i))) d->SetCar(nullptr);
      while (scene->GetCarCount() > 0) scene->RemoveCar(scene->GetCar(scene->GetCarCount() - 1));
      VCarLinks links = VCar::GetDefaultLinks();
      links.track = nullptr;
      VCar::SetDefaultLinks(links);
    }
    scene->SetTrack(nullptr);
  }
  // A whole track's nodes and collision live in the manager's scene graph
  // and physics world: it goes first (the stepper is stopped). The
  // settings-only track goes after the stepper stops.
  if (vehicles) track.reset();
  // The track's ambient voices play through the manager's audio.
  if (track) track->ReleaseAudio();
  manager.reset();
  // The manager's tear-down put back the table installed before it started.
  if (&VRace::GetHooks() == &HostRaceHooks()) VRace::SetHooks(nullptr);
  track.reset();
  if (installedNetwork)
    VManager::SetNetworkMaker(static_cast<const VManager::NetworkMaker*>(previousNetworkMaker));
  if (installedNetwork || installedGridHooks) VGrid::SetNetHooks(nullptr);
  if (installedControllers) VManager::SetControllerEngineMaker(nullptr);
}

RaceHost::Car* RaceHost::GetCar(int i) const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene && !vehicles ? static_cast<Car*>(scene->GetCar(i)) : nullptr;
}

VCar* RaceHost::GetVehicle(int i) const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene && vehicles ? static_cast<VCar*>(scene->GetCar(i)) : nullptr;
}

void RaceHost::Start() {
  // The race starts now: the real time spent loading is not caught up.
  manager->GetTime()->Reset();
  manager->Pause(false);
}

void RaceHost::PaintHud() {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  if (!scene) return;
  scene->Setup2D();
  // A frame the scene painted itself (VManager::PaintFrame) has its views,
  // graphs and paint scripts already: they are painted (and the scripts
  // run) once per frame.
  const bool scenePainted = scene->GetPaintCount() != hudScenePaints;
  hudScenePaints = scene->GetPaintCount();
  if (!scenePainted) {
    scene->PaintViews();
    VGraph::PaintManagerGraphs();
    // The track's and the cars' paint scripts, as the scene's paint runs them.
    manager->RunScripts(1);
  }
  // The pages' header lines would cover the HUD's corner while no page is
  // chosen.
  if (VStatsPages::GetPage() != 0) {
    // The pages keep clear of the race view's boxes (the race's paint comes
    // first in a frame) and of the graphs' box.
    std::vector<VStatsPages::Area> taken;
    if (const VRaceView* view = VRaceView::GetCurrent()) {
      const QRect& b = view->GetLabelBounds();
      taken.push_back(VStatsPages::Area{b.x, b.y, b.wid, b.hgt});
    }
    if (const VGraph* graph = VGraph::GetManagerGraph(0); graph && !graph->IsFree())
      taken.push_back(VStatsPages::Area{graph->GetX(), graph->GetY(), graph->GetWidth(), graph->GetHeight()});
    VStatsPages::SetTaken(taken);
    VStatsPages::Paint();
  }
  VTOD* tod = manager->GetTOD();
  if (tod && tod->GetEditor()) tod->GetEditor()->Paint();
}

void RaceHost::OpenTODEditor() {
  const VCommandCall call{"edit tod", "", VCommandSource(0), nullptr};
  CommandEditTOD(call);
}

bool RaceHost::HandleEvent(QEvent* event) {
  VTOD* tod = manager ? manager->GetTOD() : nullptr;
  return tod && tod->EditorEvent(event);
}

void RaceHost::Frame() {
  // The manager pumps its multiplayer session in the race frame.
  if (multiview) multiview->Frame();
  manager->Update();
  if (VTOD* tod = manager->GetTOD()) tod->EditorApply();
  // The race paint advances the start lights (nothing is drawn headless).
  if (VRace* race = manager->GetRace()) race->PaintStart();
}
