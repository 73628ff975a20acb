// VCar: construction, loading, reloading and destruction, the static
// properties and the answers the parts ask for.
#include <engine/session/vaudioset.h>
#include <engine/vehicle/vcar.h>

#include <dynel/pnewtonworld.h>
#include <engine/session/vcarexhaust.h>
#include <engine/session/vcarlight.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vleveltable.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscriptloader.h>
#include <engine/session/vtime.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcarrobot.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vinternalphysics.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vpartialphysics.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwing.h>
#include <engine/vehicle/vwipers.h>
#include <marl/dbox.h>
#include <marl/dmatrix3.h>
#include <tessel/finddatafile.h>
#include <tessel/qarchive.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>
#include <tessel/qos.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include "vcarfilecheck.h"
#include "vpartkeys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

VCarLinks g_defaultLinks;
// Car loads since the program started (every VCar::Load counts).
int g_carLoads = 0;

bool FileReadable(const char* path) {
  return QFileExists(path);
}

}  // namespace

// Works on a copy, so the record the host set stays as it was and a field it filled always wins
// over the manager's. The track, the environment and the clock are not filled here: GetTrack and
// GetSimTime look further each time they are asked.
VCarLinks VCarLinks::Resolved() const {
  VCarLinks r = *this;
  if (!vmgr) return r;
  if (!r.world) r.world = vmgr->GetPhysicsWorld();
  if (!r.graph) r.graph = vmgr->GetSceneGraph();
  if (!r.scene) r.scene = vmgr->GetScene();
  if (!r.mainInfo) r.mainInfo = vmgr->GetInfo();
  if (!r.levels) r.levels = vmgr->GetLevels();
  if (!r.particles) r.particles = vmgr->GetParticleManager();
  if (!r.skidMarks)
    r.skidMarks = static_cast<WorldSkidmarkNode*>(vmgr->GetSlot(VManager::SLOT_SKIDMARKS).object);
  if (!r.replay) r.replay = vmgr->GetReplay(0);
  // Results go to the statistics client when the manager has one.
  if (!r.resultSink) vmgr->GetCarResultSink(&r.resultSink, &r.resultUser);
  return r;
}

VPhysMatMgr* VCar::GetPhysMatMgr() const {
  return vmgr ? vmgr->GetPhysMatMgr() : nullptr;
}

// The record is copied, and a car resolves it once, in its constructor. A later call therefore
// changes nothing for cars that already exist, not even when they are reloaded.
void VCar::SetDefaultLinks(const VCarLinks& l) {
  g_defaultLinks = l;
}

const VCarLinks& VCar::GetDefaultLinks() {
  return g_defaultLinks;
}

// These names are pasted into paths under data/cars, so separators and steps to a parent folder
// must not pass. "gt_2.1" is accepted; "../x" fails on its leading dot, "a/b" on the slash and
// "a..b" on the last test.
bool VCar::IsPlainName(const char* name) {
  if (!name || !*name || name[0] == '.') return false;
  int n = 0;
  for (const char* p = name; *p; p++, n++) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == ' ';
    // n is the index of the current character, so a name of exactly MAX_NAME characters still
    // passes and one more is refused.
    if (!ok || n >= MAX_NAME) return false;
  }
  return std::strstr(name, "..") == nullptr;
}

// Only makes the parts; the car's files are read by Load, which the caller starts and whose result
// it must check. The links have to be resolved before Create, which already uses the graph, the
// world and the main settings.
VCar::VCar(const char* folderName_, uint32_t flags_) {
  SetName("VCar");
  folderName = folderName_ ? folderName_ : "";
  qdbg("VCar ctor (%s)\n", folderName.cstr());
  links = g_defaultLinks.Resolved();
  sceneIndex = links.scene ? links.scene->GetCarCount() : 0;
  Create(flags_);
}

VCar::~VCar() {
  // A car taken away while in a collision leaves its partner without it.
  if (collisionPartner && collisionPartner->collisionPartner == this)
    collisionPartner->collisionPartner = nullptr;
  Destroy();
}

float VCar::MainFloat(const char* key, float def) const {
  return links.mainInfo ? links.mainInfo->GetFloat(key, def) : def;
}

int VCar::MainInt(const char* key, int def) const {
  return links.mainInfo ? links.mainInfo->GetInt(key, def) : def;
}

// The host's track comes first, else the scene's, asked for anew at each call. The result can be
// null, so callers test it.
VTrack* VCar::GetTrack() const {
  if (links.track) return links.track;
  return links.scene ? links.scene->GetTrack() : nullptr;
}

// Brings the object to the state Load expects: parts made but not yet loaded. The constructor and
// Reload both come through here, and the links must be set before. The flags are replaced, not
// merged, so a caller has to pass in whatever should survive.
void VCar::Create(uint32_t flags_) {
  // Wheels show their speed-dependent models until a camera says otherwise.
  flags = flags_ | CAR_SHOW_WHEELS;
  raceFlags = 0;
  loaded = false;
  id = "unknown_id";
  controls.Clear();
  partSettings = VPartSettings::FromManager(vmgr);
  wheelSettings = VWheelSettings::FromInfo(links.mainInfo);
  if (links.mainInfo) {
    // The environment's physics values (a main tree without them keeps
    // standard air and gravity).
    const float g = links.mainInfo->GetFloat("environment.gravity", 0);
    // A missing, zero, negative or non-finite value leaves the one already in the environment
    // record. The same goes for the air density.
    if (g > 0 && std::isfinite(g)) environment.gravity = g;
    const float rho = links.mainInfo->GetFloat("environment.air_density", 0);
    if (rho > 0 && std::isfinite(rho)) environment.airDensity = rho;
    // Zero and below are ordinary temperatures, so there is no sign test here; 20 stands in for a
    // missing key.
    environment.temperature = links.mainInfo->GetFloat("environment.temperature", 20);
  }
  gravityBody = MainInt("dbg_car.gravity_body", 1) != 0;
  // ini.ff_damping 0 (its default) means no damping setting: the filter
  // keeps its own.
  ffFilter = new VFilter();
  internalPhysics = new VInternalPhysics(this);
  internalPhysics->ReadSettings(links.mainInfo);
  partialPhysics = new VPartialPhysics(this);
  const float ffDampingSetting = MainFloat("ini.ff_damping", 0);
  if (std::fabs(ffDampingSetting) >= 0.00001f) ffFilter->SetDamping(ffDampingSetting);

  // The group node under the scene root; every node of the car hangs below
  // it.
  if (links.graph) {
    groupNode = new WorldGroupNode(links.graph, "carGroup");
    groupNode->SetSubtreeKindMask(uint16_t(groupNode->GetSubtreeKindMask() | WorldNode::KIND_GRAPHICS));
    groupNode->PropagateKind();
    // A node the graph does not take is deleted at once. The car goes on without it, and
    // GetCarNode then returns null.
    if (!links.graph->AddNode(groupNode)) {
      delete groupNode;
      groupNode = nullptr;
    }
  }

  lightPulse = new VPulseTimer();
  // Holds only until Load sets both periods from animation.flash_lights.
  lightPulse->SetPeriods(500, 500);
  ResetRaceState();

  carFolder = "data/cars/";
  carFolder += folderName;
  skin = 1;
  // Has to follow the two assignments above, as it may replace both the folder and the skin.
  // folderName keeps the constructed name, which the messages and a later Reload use.
  CheckReference();

  for (int i = 0; i < MAX_CONTROLLERS; i++) {
    pd[i] = new VPDController();
    pd[i]->Set(1, 0, -0.05f);
  }
  sounds = VCarSounds();
  const bool hookInCar = MainInt("audio.hook_incar_to_camera", 1) != 0;
  // The numbers in the list are VCarSounds::Set values: the accelerate and decelerate sets outside
  // and inside (0 to 3), SKID, WIND, both gear whines and BRAKE. A change in the order of that
  // enum would mark other sets without any error.
  if (hookInCar)
    for (int s : {0, 1, 2, 3, 8, 9, 14, 15, 16}) sounds.sets[s].flags |= VCarSounds::IN_CAR;
  sounds.sets[VCarSounds::BRAKE].smoothing = 1;
  sounds.sets[VCarSounds::SKID].pitchMode = 1;

  driveline = new VDriveLine(this);
  engine = new VEngine(this);
  gearbox = new VGearBox(this);
  // Without a physics world the body stays null. Load refuses such a car, but the getters can be
  // called before that, which is why several of them test body.
  if (links.world) body = new VBody(links.world, this, this, this);
  steer = new VSteer(this, this);
  wipers = new VWipers(this, this);
  // All MAX_WHEELS places get a wheel and a suspension, whatever the car file will say. Load later
  // sets wheelCount, and only the places below it are loaded and used. The wings follow the same
  // scheme with wingCount.
  for (int i = 0; i < MAX_WHEELS; i++) {
    suspensions[i] = new VSuspension(this);
    wheels[i] = new VWheel(this, this);
  }
  for (int i = 0; i < MAX_WINGS; i++) wings[i] = new VWing(this);
  fuel = new VFuelModel();
}

// A skinned car: reference.ini in the constructed folder names the car
// folder whose files are used and the skin whose textures come first.
void VCar::CheckReference() {
  if (!IsPlainName(folderName.cstr())) return;
  qstring path = "data/cars/";
  path += folderName;
  path += "/reference.ini";
  if (!FileReadable(path.cstr())) return;
  QInfo ref(path.cstr(), QInfo::QUIET);
  qstring target;
  ref.GetString("reference.car", target, "");
  // The target becomes the folder all further files are read from, so it must meet the same rule
  // as the constructed name. If it does not, the car keeps its own folder and skin 1.
  if (!IsPlainName(target.cstr())) {
    qwarn("VCar: reference.ini of '%s' names no plain car folder ('%s'); ignored", folderName.cstr(),
          target.cstr());
    return;
  }
  carFolder = "data/cars/";
  carFolder += target;
  // A reference without a skin key gives skin 0, unlike a car without a reference, which has 1.
  skin = ref.GetInt("reference.skin", 0);
  qdbg("Reference.ini found; skinned car in '%s' (skin=%d)\n", carFolder.cstr(), skin);
}

// Only stores the name; null counts as empty, meaning no setup. It takes effect at the next Load,
// where OpenCarFile checks it and looks for the setup's file.
void VCar::SetSetupName(const char* name) {
  setupName = name ? name : "";
}

// The car file: the setup overlay over car.ini over the default car's
// car.ini. False (with the tree left unmade) when car.ini or the default
// car is missing, or the names are not plain.
bool VCar::OpenCarFile() {
  if (!IsPlainName(folderName.cstr())) {
    qwarn("Can't find car.ini for '%s' (not a plain car folder name)", folderName.cstr());
    return false;
  }
  char found[FIND_DATA_FILE_MAX];
  std::snprintf(found, sizeof(found), "%s", FindDataFile("car.ini", carFolder.cstr()));
  if (!FileReadable(found)) {
    qwarn("Can't find car.ini for '%s' (file '%s' not found)", folderName.cstr(), found);
    return false;
  }
  char defaultPath[FIND_DATA_FILE_MAX + 32];
  // The default car is looked for beside the car's own folder: for data/cars/abc the path is
  // data/cars/abc/../default/car.ini. A skinned car starts from the folder its reference names.
  std::snprintf(defaultPath, sizeof(defaultPath), "%s/../default/%s", carFolder.cstr(), "car.ini");
  if (!FileReadable(defaultPath)) {
    // A missing default car refuses this car; it never ends the program.
    qwarn("No data/cars/default.ini found (for default car parameters)");
    return false;
  }
  const bool note = MainInt("dev.note_ini_fallback", 0) != 0;
  QInfo* carIni = new QInfo(found, note ? QInfo::NOTE_FALLBACK : 0);
  QInfo* defaults = new QInfo(defaultPath);
  // A file cut short or overwritten would still answer with defaults: the
  // car is refused, naming the file and what is wrong with it.
  std::string problem;
  // The default car's file is tested first, so when both are broken it is the one reported. The
  // pointer stays null when both pass, and the problem text belongs to the test that failed.
  const char* broken = !CheckCarFile(defaultPath, &problem) ? defaultPath
                       : !CheckCarFile(found, &problem)     ? found
                                                            : nullptr;
  if (broken) {
    qerr("Can't load car '%s': %s: %s", folderName.cstr(), broken, problem.c_str());
    // Both trees are deleted one by one because they are not linked yet. Once SetFallback has
    // joined them, deleting the top tree takes its fallbacks along, which is what Load and Destroy
    // count on.
    delete carIni;
    delete defaults;
    return false;
  }
  carIni->SetFallback(defaults);
  QInfo* top = carIni;
  if (setupName.IsNotEmpty()) {
    if (!IsPlainName(setupName.cstr())) {
      qwarn("VCar: setup name '%s' is not a plain name; ignored", setupName.cstr());
    } else {
      // The extension is cut from the setup name only: a car folder with a
      // dot in its name stays whole.
      qstring setup = setupName;
      const int dot = setup.FindLastChar('.');
      if (dot > 0) setup = setup.GetSubstring(0, dot - 1);
      qstring path = carFolder;
      path += "/setup/";
      path += setup;
      path += "/setup.ini";
      // A setup without a file is no failure; the car then runs on car.ini alone. With one, a key
      // is looked up in setup.ini, then in car.ini, then in the default car's file, so a setup
      // needs to hold only the values it changes.
      if (FileReadable(path.cstr())) {
        QInfo* overlay = new QInfo(path.cstr(), QInfo::QUIET);
        overlay->SetFallback(carIni);
        top = overlay;
      }
    }
  }
  carFile = top;
  return true;
}

// Goes from the file to the finished car: open the tree, check id and version, read the car's own
// keys, load the parts, derive the static properties, then make the pilot, the scene nodes and the
// driver. Later steps use values of earlier ones, so the order matters. Any false return leaves
// loaded false; parts that were already loaded stay until Destroy frees them.
bool VCar::Load() {
  qinfo("Loading car '%s'", folderName.cstr());
  // Counted before the checks, so a refused load uses up a number too.
  loadNumber = ++g_carLoads;
  if (loaded) {
    qwarn("VCar:Load(): car '%s' is already loaded; use Reload", folderName.cstr());
    return false;
  }
  if (!body) {
    qwarn("VCar:Load(): no physics world for car '%s'", folderName.cstr());
    return false;
  }
  if (!OpenCarFile()) return false;
  // A value of the car's files that the car reads as a number and that is
  // none (a word where a number goes) refuses the car, naming file and key.
  std::vector<const QInfo*> carTrees;
  // Walks from the top tree down through its fallbacks, so the check covers the setup, car.ini and
  // the default car alike. The answer is asked for further down, once the parts have read their
  // keys.
  for (const QInfo* t = carFile; t; t = t->GetFallback()) carTrees.push_back(t);
  QInfoReadCheck numbers(carTrees);

  // Identity first: a car that is refused has changed nothing (force
  // feedback levels, texture paths) when it goes.
  carFile->GetString("car.name", carName, "");
  carFile->GetString("car.id", id, "");
  carFile->GetString("car.version", version, "");
  // With a manager its rule decides. Without one, the test below accepts 1 to 32 letters, digits
  // and underscores.
  bool valid = vmgr ? vmgr->IsValidID(id.cstr()) : false;
  if (!vmgr) {
    valid = !id.IsEmpty() && id.Length() <= 32;
    for (int i = 0; valid && i < id.Length(); i++) {
      const char c = id[i];
      valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
  }
  if (!valid) {
    qwarn("Car '%s' has bad ID (%s)", carName.cstr(), id.cstr());
  } else if (std::strcmp(version.cstr(), MIN_VERSION) < 0) {
    // strcmp compares as unsigned bytes: the text order of versions.
    qwarn("Car '%s' is incompatible with this Vorta version (car=%s, need %s)", carName.cstr(),
          version.cstr(), MIN_VERSION);
    valid = false;
  }
  if (!valid) {
    // Nothing has been loaded from the tree yet, so it can go here, and the pointer is cleared to
    // keep Destroy from deleting it again.
    delete carFile;
    carFile = nullptr;
    return false;
  }

  char archivePath[FIND_DATA_FILE_MAX + 16];
  std::snprintf(archivePath, sizeof(archivePath), "%s/data.ar", carFolder.cstr());
  // Optional, and open only while the car loads: it is closed again right after the scene nodes
  // are made.
  if (FileReadable(archivePath)) archive = new QArchive(archivePath);

  // Must come before the flares and exhausts, whose positions are shifted by the cgOffset it sets,
  // and before the body is given its centre of gravity. The force feedback factors used just below
  // come from it too.
  LoadCarKeys();
  if (body) body->SetCenterOfMass(cg);
  // Each of the four levels is the car's gain times its own factor: a gain of 0.5 with a friction
  // factor of 0.8 scales friction by 0.4. The gain thus weakens or strengthens all four together.
  if (links.controls)
    links.controls->ScaleForceFeedbackLevels(ffGain * ffFriction, ffGain * ffStickFriction,
                                             ffGain * ffDamping, ffGain * ffInertia);

  qstring physics;
  carFile->GetString("car.physics", physics, "");
  if (physics.IsNotEmpty()) LoadPhysicsPlugin(physics.cstr());
  {
    // Without a track the plug-in is told a length of 0.
    const VTrack* t = GetTrack();
    partialPhysics->Load(carFile, links.mainInfo, carFolder.cstr(), t ? t->trackLength : 0);
  }

  // Lights start on at night and in the rain.
  if (VTrack* t = GetTrack()) lightsOn = t->rain > 0;

  LoadShaders();
  LoadCarLight();
  LoadFlares();
  lightPulse->SetPeriods(carFile->GetInt("animation.flash_lights", 0),
                         carFile->GetInt("animation.flash_lights", 0));
  gearbox->Load(carFile);
  engine->Load(carFile, "engine");
  body->Load(carFile, "body");
  {
    // A body model the car file names and that can't be loaded would leave
    // the car racing as its wheels alone.
    qstring bodyFile;
    carFile->GetString("body.model.file", bodyFile, "");
    // GetBoundingBox is called with null here just to learn whether a model gave the body a box.
    // Only a car that names a model is refused; one that names none gets a box from its sizes
    // further down.
    if (bodyFile.IsNotEmpty() && !body->GetBoundingBox(nullptr)) {
      qerr("Can't load car '%s': %s/%s: model missing or unreadable", folderName.cstr(), carFolder.cstr(),
           bodyFile.cstr());
      return false;
    }
  }
  LoadCameras(carFile);
  LoadExhausts();

  wheelCount = carFile->GetInt("car.wheels", 4);
  // Too many wheels are cut to the maximum with a warning, and a negative count becomes 0. The
  // loops below index fixed arrays with this count, so it has to be in range before they run.
  if (wheelCount > MAX_WHEELS) {
    qwarn("VCar: wheels=%d, but max=%d", wheelCount, MAX_WHEELS);
    wheelCount = MAX_WHEELS;
  }
  if (wheelCount < 0) wheelCount = 0;
  char prefix[32];
  for (int j = 0; j < wheelCount; j++) {
    std::snprintf(prefix, sizeof(prefix), "susp%d", j);
    suspensions[j]->Load(carFile, prefix);
  }
  // Called once all suspensions are loaded, since it is given the whole row and not a single one.
  VSuspension::LoadAntiRollBars(carFile, suspensions, wheelCount);

  wingCount = carFile->GetInt("aero.wings", 0);
  if (wingCount > MAX_WINGS) {
    qwarn("VCar: too many wings defined (%d, max=%d)", wingCount, MAX_WINGS);
    wingCount = MAX_WINGS;
  }
  if (wingCount < 0) wingCount = 0;
  for (int j = 0; j < wingCount; j++) {
    std::snprintf(prefix, sizeof(prefix), "aero.wing%d", j);
    wings[j]->Load(carFile, prefix, environment.airDensity);
  }

  absMaxRatio = VPartKeys(carFile, nullptr).Float("abs.max_velocity_ratio", 1.1f);
  absMinRatio = VPartKeys(carFile, nullptr).Float("abs.min_velocity_ratio", 1.0f);
  absMinVelocity = VPartKeys(carFile, nullptr).Float("abs.min_velocity", 0);
  absBrakingFactor = VPartKeys(carFile, nullptr).Float("abs.braking_factor", 0.5f);
  // The car file or the driver's assist setting is enough to switch this on; neither can switch
  // off what the other asks for. CAR_ASL comes from the main settings alone.
  if (carFile->GetInt("abs.enable", 0) || MainInt("assist.abs", 0)) flags |= CAR_ABS;
  if (MainInt("assist.asl", 0)) flags |= CAR_ASL;
  for (int j = 0; j < wheelCount; j++) {
    VWheel* w = wheels[j];
    w->SetSuspension(suspensions[j]);
    w->SetSteer(steer);
    w->SetIndex(j);
    std::snprintf(prefix, sizeof(prefix), "wheel%d", j);
    w->Load(carFile, prefix);
    // Closes the link in both directions: wheel j and suspension j belong together. Other code
    // pairs them by the same index, for example the bounding radius and the static loads, so they
    // must not be mixed.
    suspensions[j]->SetWheel(w);
  }
  // A loop of its own, because each call is given all the wheels and the last of them has only now
  // been loaded.
  for (int j = 0; j < wheelCount; j++) wheels[j]->DetermineDamping(wheels, wheelCount);

  steer->Load(carFile, "steer", MainFloat("dbg_controls.steer", 0));
  for (int j = 0; j < wheelCount; j++)
    if (wheels[j]->flags & VWheelBase::STEERED) {
      // The first steered wheel sets the lock for the steering as a whole; later ones are not
      // looked at. Without a steered wheel the call is not made.
      steer->SetSteeredWheelLock(wheels[j]->lock);
      break;
    }
  wipers->Load(carFile, "wipers");

  blipThrottle = VPartKeys(carFile, nullptr).Float("engine.shifting.blip_throttle", 0);
  if (blipThrottle > 0) flags |= CAR_BLIP_THROTTLE;
  if (carFile->GetInt("engine.shifting.cut_throttle", 1)) flags |= CAR_CUT_THROTTLE;
  if (carFile->GetBool("engine.autoclutch", false) || MainInt("assist.auto_clutch", 0))
    flags |= CAR_AUTO_CLUTCH;
  driveline->Load(carFile);
  fuel->SetCapacity(50);
  fuel->Load(carFile, "fuel");

  LoadSoundKeys();
  // The setting is in thousandths: 500 gives brakes of 0.5.
  controls.value[VCarControls::BRAKES] = float(MainInt("dbg_controls.brakes", 0)) * 0.001f;

  // The body's shape: without a body model, the box of the car file around
  // the centre of gravity.
  if (!body->GetBoundingBox(nullptr)) {
    // Half the size on each side of the origin: a width of 1.8 m gives x from -0.9 to 0.9. Only a
    // car that names no body model comes here, as one whose model failed was refused above.
    const DVector3 half(body->width * 0.5f, body->height * 0.5f, body->length * 0.5f);
    body->SetBoxFromModel(DVector3(-half.x, -half.y, -half.z), half);
  }
  ComputeBoundingRadius();

  driveline->Assemble();
  // Needs the engine, the wheels with their tyres and the suspension positions, so it cannot move
  // above their loading.
  ComputeStaticProperties();
  // Judged this late so that the keys read by the parts are covered too, yet before the pilot and
  // the scene nodes are made.
  if (numbers.Failed()) {
    qerr("Can't load car '%s': %s: %s", folderName.cstr(), numbers.File().c_str(), numbers.Problem().c_str());
    return false;
  }

  LoadPilot();
  CreateSceneNodes();
  if (archive) {
    delete archive;
    archive = nullptr;
  }
  if (vmgr) vmgr->ClearSearchPaths();
  ApplyLevel();
  PrepareWheels();
  LoadViews();
  // From here on GetBodyBox answers. The driving line check below can still take this back.
  loaded = true;
  // The computer driver, with the lines of the track the car is on.
  if (!robot) {
    robot = new VRobot(std::make_unique<VCarRobot>(this));
  } else {
    // A reload: the car's parts may be others now.
    robot->GetCar()->CarReloaded();
    robot->BindTrack();
  }
  // Driving lines that can't be read (reported as they were read) would
  // leave the field at the spline's default pace: the car is refused.
  if (robot->GetTrackLines()->GetProblem().IsNotEmpty()) {
    loaded = false;
    return false;
  }
  // The car's own scripts (a ghost only replays a lap: it runs none).
  if (vmgr && VScriptLoader::GetTarget() && !(flags & CAR_GHOST))
    vmgr->LoadCarScripts(static_cast<VSceneCar*>(this));
  return true;
}

void VCar::LoadCarKeys() {
  // Values that are not finite numbers are refused with a warning naming
  // the key; the default applies.
  VPartKeys keys(carFile, nullptr);
  DVector3 c(keys.Float("car.cg.x", 0), keys.Float("car.cg.y", 0.5f), keys.Float("car.cg.z", 0));
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
    qwarn("VCar: car.cg of '%s' is not a finite vector; using (0, 0.5, 0)", folderName.cstr());
    c = DVector3(0, 0.5f, 0);
  }
  // There are two ways to place the centre of gravity. With moveCG it becomes the origin and the
  // file's positions are shifted by cgOffset; otherwise the positions stay and cg holds the point.
  // With a centre at y 0.5, a flare at y 0.8 ends at 0.3 in the first case and stays at 0.8 in the
  // second. Exactly one of the two vectors carries the value, so it is not applied twice.
  if (partSettings.moveCG) {
    cgOffset = c;
    cg = DVector3();
  } else {
    cgOffset = DVector3();
    cg = c;
  }
  ffGain = keys.Float("car.ff_gain", 1);
  ffFriction = keys.Float("car.ff_friction", 1);
  ffStickFriction = keys.Float("car.ff_stickfriction", 1);
  ffDamping = keys.Float("car.ff_damping", 1);
  ffInertia = keys.Float("car.ff_inertia", 1);
  ffFactor = keys.Float("car.ff_factor", 1);
  accFactor = keys.Float("car.acc_factor", 1);
  gripFactor = keys.Float("car.grip_factor", 1);

  shadowWidth = keys.Float("car.shadow.width", 0);
  shadowLength = keys.Float("car.shadow.length", 0);
  shadowOffset = DVector3(keys.Float("car.shadow.offset_x", 0), keys.Float("car.shadow.offset_y", 0),
                          keys.Float("car.shadow.offset_z", 0));
  shadowDark = keys.Float("car.shadow.intensity_dark", 0.3f);
  shadowLight = keys.Float("car.shadow.intensity_light", 0.7f);
  keys.String("car.shadow.texture", shadowTextureName);
  projectedShadowIntensity = keys.Float("graphics.shadow.intensity", 0.7f);
  float hp[3] = {0, 0, 0};
  carFile->GetFloats("pilot.helmet.pos", 3, hp);
  helmetPos = DVector3(hp[0], hp[1], hp[2]);

  aiUndersteer = keys.Float("ai.understeer_correct", 99999);
  aiOversteer = keys.Float("ai.oversteer_correct", 99999);
  aiGripFactor = keys.Float("ai.grip_factor", 1);
  aiMaxVelocity = keys.Float("ai.max_velocity", 50);
}

// Flares are numbered from 0 without gaps: the first missing number ends the list, so flare0 and
// flare2 without a flare1 give one flare. Those past MAX_FLARES are not read.
void VCar::LoadFlares() {
  flareCount = 0;
  char path[64];
  for (int n = 0; n < MAX_FLARES; n++) {
    std::snprintf(path, sizeof(path), "flares.flare%d", n);
    if (!carFile->PathExists(path)) break;
    std::snprintf(path, sizeof(path), "flares.flare%d.rule", n);
    qstring rule;
    carFile->GetString(path, rule, "");
    rule.CutLeadingSpaces();
    rule.CutTrailingSpaces();
    // The rule for a flare that names none. An unknown rule keeps it as well, but with a warning.
    uint8_t r = FLARE_LIGHTS;
    if (rule == "brake")
      r = FLARE_BRAKE;
    else if (rule == "rear")
      r = FLARE_REAR;
    else if (rule.IsNotEmpty())
      qwarn("Car %s: flare %d rule '%s' is unrecognized; must be 'brake' or 'rear'", folderName.cstr(), n,
            rule.cstr());
    float p[3] = {0, 0, 0};
    std::snprintf(path, sizeof(path), "flares.flare%d.position", n);
    carFile->GetFloats(path, 3, p);
    flarePos[n] = DVector3(p[0], p[1], p[2]) - cgOffset;
    flareRule[n] = r;
    flareLit[n] = false;
    flareCount = n + 1;
  }
}

// The pipes are numbered like the flares, and the first gap ends the list. The backfire type and
// timing are read first, because each effect made in the loop is given them.
void VCar::LoadExhausts() {
  carFile->GetString("particles.backfire.type", backfireType, "backfire");
  backfireTime = carFile->GetInt("particles.backfire.time", 400);
  backfireVariance = carFile->GetInt("particles.backfire.time_variance", 100);
  backfireTimeout = carFile->GetInt("particles.backfire.timeout", 400);
  backfireMinRPM = carFile->GetInt("particles.backfire.min_rpm", 5500);
  backfireMaxRPM = carFile->GetInt("particles.backfire.max_rpm", 100000);
  backfireLikeliness = carFile->GetInt("particles.backfire.likeliness_percentage", 100);
  exhaustCount = 0;
  char path[80];
  for (int i = 0; i < MAX_EXHAUSTS; i++) {
    std::snprintf(path, sizeof(path), "particles.backfire.exhaust%d", i);
    if (!carFile->PathExists(path)) break;
    float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    std::snprintf(path, sizeof(path), "particles.backfire.exhaust%d.pos", i);
    carFile->GetFloats(path, 3, p);
    std::snprintf(path, sizeof(path), "particles.backfire.exhaust%d.normal", i);
    carFile->GetFloats(path, 3, n);
    exhausts[i].pos = DVector3(p[0], p[1], p[2]) - cgOffset;
    // A direction, so it is not shifted by cgOffset as the position is.
    exhausts[i].normal = DVector3(n[0], n[1], n[2]);
    // Counts the pipe whether or not an effect is made for it. Without a particle manager
    // exhaustEffects[i] stays null while the count grows, so users of the effects must test the
    // pointer.
    exhaustCount = i + 1;
    if (links.particles) {
      exhaustEffects[i] =
          new VCarExhaust(i, exhausts[i].pos, exhausts[i].normal, backfireType.cstr(), this, links.particles);
      exhaustEffects[i]->SetTiming(backfireTime, backfireTimeout);
    }
  }
}

// One light is read, lights.light0. Without a scene graph carLight stays null.
void VCar::LoadCarLight() {
  if (!links.graph) return;
  carLight = new VCarLight(this, links.graph, groupNode);
  char prefix[32];
  std::snprintf(prefix, sizeof(prefix), "lights.light%d", 0);
  carLight->Load(carFile, prefix, carFolder.cstr());
}

// The box around the body (the car file's size until the body model gives
// one), reaching down to the lowest tyre; the radius is half its diagonal.
void VCar::ComputeBoundingRadius() {
  DVector3 mn = body->boxMin, mx = body->boxMax;
  for (int i = 0; i < wheelCount; i++) {
    // The lowest point the tyre can reach, with the suspension fully extended. A suspension at y
    // 0.2 with a maximum length of 0.3 and a wheel radius of 0.33 reaches down to -0.43.
    const float low = suspensions[i]->GetPosition().y - suspensions[i]->GetMaxLength() - wheels[i]->radius;
    if (low < mn.y) mn.y = low;
  }
  const DVector3 d = mx - mn;
  // Half the space diagonal: a box of 2 by 1 by 2 m has a diagonal of 3 m and a radius of 1.5 m.
  boundingRadius = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  boundingRadius2 = boundingRadius3 = boundingRadius;
}

// Works out axle distances, static axle loads and rough limits of acceleration. They depend on cg,
// so SetCG runs this again. Cars with neither four nor six wheels leave early and keep the values
// these fields had.
void VCar::ComputeStaticProperties() {
  const float bodyMass = body ? body->mass : 0;
  const float m = GetMass();
  if (body) {
    // The body's principal inertia is the diagonal of the tensor its load
    // read (body.inertia.x/y/z).
    const DMatrix3& in = body->GetInertiaTensor();
    body->SetMass(m, in.At(0, 0), in.At(1, 1), in.At(2, 2));
  }
  if (wheelCount == 6) {
    qinfo("6-wheel cars are a special case; make sure wheel2/3 are at the full rear");
  } else if (wheelCount != 4) {
    qwarn(
        "Static properties of car (front/rear weight distr.) not supported for cars with less/more than 4 "
        "wheels");
    return;
  }
  // Wheels 0 and 1 are taken as the front pair and 2 as a rear wheel, by index and not by
  // position. This is why the message above asks six-wheeled cars for a fixed order.
  frontDistance = std::fabs(suspensions[0]->GetPosition().z - cg.z);
  rearDistance = std::fabs(suspensions[2]->GetPosition().z - cg.z);
  wheelbase = frontDistance + rearDistance;
  // Keeps the two divisions below from dividing by zero when both axles lie at the centre of
  // gravity.
  if (wheelbase < 0.00001f) wheelbase = 0.00001f;
  trackWidth = std::fabs(suspensions[0]->GetPosition().x - suspensions[1]->GetPosition().x);
  const float g = environment.gravity;
  const float W = (bodyMass + engine->GetMass()) * g;
  // Lever rule: each axle carries the share given by the distance of the other one. With 13,000 N,
  // 1.2 m to the front and 1.4 m to the rear, the front gets 13,000 * 1.4 / 2.6 = 7,000 N and the
  // rear 6,000 N. The wheels are not in W, as each is added to its own end below.
  staticFrontLoad = W * rearDistance / wheelbase;
  staticRearLoad = W * frontDistance / wheelbase;
  float muLong = 0, muLat = 0;
  for (int i = 0; i < wheelCount; i++) {
    if (suspensions[i]->GetPosition().z > cg.z)
      staticFrontLoad += wheels[i]->mass * g;
    else
      staticRearLoad += wheels[i]->mass * g;
    muLong += wheels[i]->tire.GetPeakFrictionX();
    muLat += wheels[i]->tire.GetPeakFrictionY();
  }
  // The mean peak friction of all wheels times gravity, cut to 80 percent. A mean of 1.5 with 9.81
  // m/s^2 gives about 11.8 m/s^2. The count is 4 or 6 here, so the division is sound.
  longAccEstimate = g * (muLong / float(wheelCount)) * 0.8f;
  latAccEstimate = g * (muLat / float(wheelCount)) * 0.8f;
}

void VCar::SetCG(const DVector3& v) {
  cg = v;
  if (body) body->SetCenterOfMass(cg);
  ComputeStaticProperties();
}

// The wheels at rest on their suspensions, the gearbox in neutral.
void VCar::PrepareWheels() {
  for (int i = 0; i < wheelCount; i++) {
    suspensions[i]->Reset();
    wheels[i]->Reset();
  }
  gearbox->SetGear(0);
}

// Rebuilds the car inside the same object: pointers to the VCar stay good, while those to its
// parts do not. Once the name has passed, the old car is gone for good; if the new one fails to
// load, the object remains, but unloaded. Null keeps the present folder.
bool VCar::Reload(const char* newFolderName) {
  if (vmgr) vmgr->ConsolePrint("Reloading car.\n");
  QObjectReport("Car reload pre");
  const int keepClient = clientId, keepObject = objectId, keepIndex = sceneIndex;
  // Create overwrites all flags, so those that say who drives the car and how it is run are saved
  // here. The flags that follow from the car file, such as CAR_ABS, are set again by Load.
  const uint32_t keepFlags = flags & (FLAG_AI | FLAG_NETWORK | CAR_GHOST | VWheel::CAR_NO_WHEEL_INTEGRATION);
  // The name is checked before anything is torn down: a refused name
  // leaves the car as it is.
  if (newFolderName && !IsPlainName(newFolderName)) {
    qwarn("VCar:Reload(): '%s' is not a plain car folder name", newFolderName);
    return false;
  }
  Destroy();
  if (newFolderName) folderName = newFolderName;
  Create(keepFlags);
  const bool ok = Load();
  // Put back after a failed load too, so that the car keeps its identity and its place in the
  // scene.
  clientId = keepClient;
  objectId = keepObject;
  sceneIndex = keepIndex;
  if (ok) {
    WarpToPosition(0, 0);
  } else {
    qwarn("VCar:Reload(): car '%s' did not load; it is not stepped", folderName.cstr());
  }
  // The cameras were read anew during Load, so a view through a car camera is set again.
  if (links.scene && links.scene->GetCamMode() == VScene::CAM_MODE_CAR)
    links.scene->SetCamMode(VScene::CAM_MODE_CAR, -1, 0);
  QObjectReport("Car reload post");
  return ok;
}

// Frees what Create and Load made and clears each pointer, so it can run on a half-loaded car, and
// Create can follow it. The driver is left alone, for a reload to take over.
void VCar::Destroy() {
  // The car's scripts go first: they may still name any part of it.
  if (vmgr && VScriptLoader::GetTarget()) vmgr->RemoveCarScripts(static_cast<VSceneCar*>(this));
  loaded = false;
  DestroySingleProducers();
  for (VAudioset*& set : soundSets) {
    delete set;
    set = nullptr;
  }
  // The plug-ins first: a running physics plug-in is stopped.
  delete physicsPlugin;
  physicsPlugin = nullptr;
  delete internalPhysics;
  internalPhysics = nullptr;
  delete partialPhysics;
  partialPhysics = nullptr;
  delete fuel;
  fuel = nullptr;
  for (int i = 0; i < MAX_WINGS; i++) {
    delete wings[i];
    wings[i] = nullptr;
  }
  for (int i = 0; i < MAX_WHEELS; i++) {
    delete wheels[i];
    wheels[i] = nullptr;
    if (suspensions[i]) suspensions[i]->Destroy();
    delete suspensions[i];
    suspensions[i] = nullptr;
  }
  // With a count of 0, GetWheel and the loops over the wheels no longer reach the cleared places.
  wheelCount = 0;
  for (int i = 0; i < MAX_DIFFERENTIALS; i++) {
    delete differentials[i];
    differentials[i] = nullptr;
  }
  differentialCount = 0;
  wingCount = 0;
  delete pilot;
  pilot = nullptr;
  delete pilotModel;
  pilotModel = nullptr;
  delete wipers;
  wipers = nullptr;
  delete steer;
  steer = nullptr;
  delete body;
  body = nullptr;
  delete gearbox;
  gearbox = nullptr;
  delete engine;
  engine = nullptr;
  delete driveline;
  driveline = nullptr;
  for (int i = 0; i < MAX_CONTROLLERS; i++) {
    delete pd[i];
    pd[i] = nullptr;
  }
  delete lightPulse;
  lightPulse = nullptr;
  delete ffFilter;
  ffFilter = nullptr;
  delete archive;
  archive = nullptr;
  delete carFile;  // and its fallbacks
  carFile = nullptr;
  for (VCarExhaust*& e : exhaustEffects) {
    delete e;
    e = nullptr;
  }
  delete carLight;
  carLight = nullptr;
  backfireUntil = -1;
  DestroySceneNodes();
  // Comes after the light and the scene nodes, which hang below it.
  delete groupNode;
  groupNode = nullptr;
  flareCount = exhaustCount = 0;
}

// --- Answers to the parts -------------------------------------------------

int VCar::GetSimTime() const {
  if (links.simTime) return *links.simTime;
  if (vmgr && vmgr->GetTime()) return vmgr->GetTime()->GetSimTime();
  return ownTime;
}

// Lets work be spread over time: bit 1 is set when the time is a multiple of 16 ms, bit 2 of 128
// ms, bit 4 of 1,024 ms. Time 48 gives 1, 128 gives 3 and 1,024 gives 7. It looks at the time
// itself, so a clock that jumps over a multiple skips that turn.
uint32_t VCar::GetStepFlags() const {
  const int t = GetSimTime();
  return ((t & 15) == 0 ? 1u : 0u) | ((t & 127) == 0 ? 2u : 0u) | ((t & 1023) == 0 ? 4u : 0u);
}

VDifferential* VCar::GetDifferential(int i) const {
  return i >= 0 && i < differentialCount ? differentials[i] : nullptr;
}

VWheelBase* VCar::GetWheel(int i) const {
  return i >= 0 && i < wheelCount ? wheels[i] : nullptr;
}

// Takes the differential over in every case: it is either kept, to be freed by Destroy, or deleted
// here. After a refusal the caller's pointer is dead. The wheels must have been counted before, as
// the outputs are checked against wheelCount.
void VCar::AddDifferential(VDifferential* d) {
  if (differentialCount >= MAX_DIFFERENTIALS) {
    qwarn("VCar::AddDifferential(); maximum (%d) exceeded", MAX_DIFFERENTIALS);
    delete d;
    return;
  }
  for (int side = 0; side < 2; side++) {
    const int w = d->GetOutput(side);
    if (w < 0 || w >= wheelCount) {
      qwarn("Differential bad wheel index (%d, max %d)", w, wheelCount - 1);
      // A bad index is replaced by wheel 0, so with four wheels an output of 4 drives wheel 0. A
      // car without wheels has no wheel 0 to use, which the next test catches.
      d->SetOutput(side, 0);
    }
  }
  if (wheelCount <= 0) {
    qwarn("VCar::AddDifferential(); car has no wheels");
    delete d;
    return;
  }
  VWheel* w0 = wheels[d->GetOutput(0)];
  VWheel* w1 = wheels[d->GetOutput(1)];
  // Each wheel learns its differential and its side, and the differential its engine and both
  // wheels. The side numbers must match the output numbers.
  w0->SetDifferential(d, 0);
  w1->SetDifferential(d, 1);
  d->Link(engine, w0, w1);
  differentials[differentialCount++] = d;
}

// Forward is positive z. A suspension exactly at the centre of gravity counts as rear, as in the
// static loads; an index without a suspension gives false.
bool VCar::IsFrontWheel(int i) const {
  const VSuspension* s = GetSuspension(i);
  return s && s->GetPosition().z - cg.z > 0;
}

void VCar::PrepareDriveLine() {
  driveline->CalcCumulativeRatios();
  driveline->CalcEffectiveInertia();
  driveline->CalcPostClutchInertia();
}

float VCar::GetSpeed() const {
  return speed;
}

// Body and engine without the wheels; GetMass adds those. It also answers while parts are absent,
// counting them as 0.
float VCar::GetBodyMass() const {
  return (body ? body->mass : 0) + (engine ? engine->GetMass() : 0);
}

float VCar::GetMass() const {
  float m = GetBodyMass();
  for (int i = 0; i < wheelCount; i++) m += wheels[i]->mass;
  return m;
}

void VCar::AddBodyForceAtBodyPos(const DVector3& force, const DVector3& position) {
  if (body) body->AddBodyForceAtBodyPos(force, position);
}

// A car without a fuel model, or with a tank of no capacity, never runs dry.
bool VCar::HasFuel() const {
  return !fuel || fuel->GetCapacity() <= 0 || fuel->GetFuel() > 0;
}

// Without a partial-physics engine the engine runs its own model.
bool VCar::StepEnginePlugin(float* torque) {
  return partialPhysics && (partialPhysics->GetFlags() & VPartialPhysics::ENGINE) &&
         partialPhysics->EngineStep(torque);
}

// Every sound other than the two shifts ends at the starter.
void VCar::PlaySound(Sound sound) {
  int p = sound == SOUND_SHIFT_IN    ? VCarSounds::P_SHIFT_IN
          : sound == SOUND_SHIFT_OUT ? VCarSounds::P_SHIFT_OUT
                                     : VCarSounds::P_STARTER;
  // Counted here (the step may run on the physics thread); the frame's
  // sound update plays it.
  if (sounds.producers[p].present) sounds.producers[p].plays++;
}

void VCar::ConsolePrint(const char* text) {
  if (vmgr) vmgr->ConsolePrint(text);
}

// Command files come with the console; until then nothing runs.
// The car's command-file events ("ongeneric1".., "onspeedlimiter") run through the engine's command-file
// runner, quietly: an event file is optional.
void VCar::RunCommandFile(const char* name) {
  if (name && *name) VCommandFile::Event(name);
}

// The draft sources are the cars the scene finds ahead of and behind this one every step: the draft cones of
// their bodies.
const VDraftCone* VCar::GetDraftSource(int i) const {
  const VSceneCar* source = i == 0 ? carAhead : i == 1 ? carBehind : nullptr;
  // A car is never its own source. A scene car that is not a VCar, or has no body, gives null as
  // well. The returned cone lies inside the other car's body and lives no longer than that.
  if (!source || source == this) return nullptr;
  const VCar* other = dynamic_cast<const VCar*>(source);
  return other && other->body ? &other->body->draft : nullptr;
}

// The driver's output is one signed number whose negative part is the brakes: -0.4 gives 0.4, and
// any positive value gives 0.
float VCar::GetBrakes() const {
  // A computer driver's brakes, or the full brakes that hold a standing car.
  if (flags & FLAG_AI) return standHeld ? 1 : aiOutput < 0 ? -aiOutput : 0;
  return controls.value[VCarControls::BRAKES];
}

// Hover springs: a plain spring of the displacement (no state kept).
float VCar::StepHoverSpring(int wheel, float displacement) {
  if (wheel < 0 || wheel >= MAX_CONTROLLERS) return 0;
  pd[wheel]->Update(displacement, 0.001f);
  return pd[wheel]->GetOutput();
}

// A negative surface distance means the wheel has sunk into the ground. It is returned as a
// positive depth, -0.02 as 0.02; a wheel above the ground or an unknown one gives 0.
float VCar::GetWheelDeflection(int wheel) const {
  const VWheel* w = GetWheelPart(wheel);
  return w ? w->surfaceDistance < 0 ? -w->surfaceDistance : 0 : 0;
}

// The results -1 and 0 differ: -1 says that no plug-in computes the aerodynamics, 0 that one does
// but has no forces. The records belong to the plug-in binding and are overwritten by its next
// step.
int VCar::GetAeroPluginForces(const float (**records)[6]) const {
  *records = nullptr;
  if (!partialPhysics || !(partialPhysics->GetFlags() & VPartialPhysics::AERO)) return -1;
  const VortaAero& a = partialPhysics->GetAero();
  // The cast below reads each force as six floats in a row, so a change of the record must stop
  // the build here.
  static_assert(sizeof(VortaAeroForce) == 6 * sizeof(float), "six floats per aerodynamic force");
  *records = reinterpret_cast<const float(*)[6]>(a.force);
  // The count comes from the library, so it is kept within the array: -1 becomes 0, and anything
  // above VORTA_MAX_AERO becomes that maximum.
  return a.count < 0 ? 0 : a.count > VORTA_MAX_AERO ? VORTA_MAX_AERO : a.count;
}

// Needs a body, so a car without a physics world must not be asked. The same holds for the
// conversions and velocities that follow.
DVector3 VCar::CarToWorldPos(const DVector3& p) const {
  DVector3 out;
  body->BodyToWorldPos(p, &out);
  return out;
}

DVector3 VCar::CarToWorldDir(const DVector3& d) const {
  DVector3 out;
  body->BodyToWorldDir(d, &out);
  return out;
}

DVector3 VCar::WorldToCarDir(const DVector3& d) const {
  DVector3 out;
  body->WorldToBodyDir(d, &out);
  return out;
}

DVector3 VCar::GetBodyUp() const {
  return CarToWorldDir(DVector3(0, 1, 0));
}

DVector3 VCar::GetBodyVelocityAt(const DVector3& p) const {
  DVector3 out;
  body->CalcBodyVelForBodyPos(p, &out);
  return out;
}

// Saves the root: compare it with a squared limit, 100 for 10 m/s.
float VCar::GetBodySpeedSquared() const {
  const DVector3& v = body->GetLinearVelocity();
  return v.x * v.x + v.y * v.y + v.z * v.z;
}

// True says that a track was asked, not that ground was found; the record tells that. Without a
// track the record is left untouched.
bool VCar::QuerySurface(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const {
  const VTrack* t = GetTrack();
  if (!t) return false;
  t->GetSurfaceInfo(origin, direction, info);
  return true;
}

// The factor is written even when the car has no ABS; only the result says whether to use it.
bool VCar::GetABS(float* brakingFactor) const {
  *brakingFactor = absBrakingFactor;
  return (flags & CAR_ABS) != 0;
}

WorldNode* VCar::GetCarNode() const {
  return groupNode;
}

// Tested against MAX_WHEELS and not wheelCount, so it also answers for places the car does not
// use. The pointer follows the wheel as it moves and dies with it in Destroy, so it must be
// fetched again after a reload.
const DVector3* VCar::GetWheelPositionPtr(int i) const {
  return i >= 0 && i < MAX_WHEELS && wheels[i] ? &wheels[i]->position : nullptr;
}

const DVector3* VCar::GetSuspensionPositionPtr(int i) const {
  return i >= 0 && i < MAX_WHEELS && suspensions[i] ? &suspensions[i]->GetPosition() : nullptr;
}

float VCar::GetSecondWheelRotation() const {
  return wheelCount > 1 ? wheels[1]->spinAngle : 0;
}

// The box is settled only at the end of a load, so an unloaded car gives false and leaves the
// output unwritten.
bool VCar::GetBodyBox(DBox* out) const {
  if (!body || !loaded) return false;
  out->min = body->boxMin;
  out->max = body->boxMax;
  return true;
}
