// VCar: what a replay records of the car and puts back on it, the car's
// replay maker, and the per-frame placement of the steering wheel, wipers
// and driver figure.
#include <engine/session/vcamera.h>
#include <engine/session/vcartelemetry.h>
#include <engine/session/vdriver.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwipers.h>
#include <marl/dmatrix4.h>

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

// A car of an installed folder, loaded; null when it does not load.
VSceneCar* MakeReplayCar(const char* folder) {
  VCar* car = new VCar(folder, 0);
  if (car->Load()) return car;
  delete car;
  return nullptr;
}

// The race's questions to the car model; a scene car of another model is
// not answered.
const VCarRaceInfo kRaceInfo = [] {
  VCarRaceInfo i;
  i.name = [](const VSceneCar* c) {
    const VCar* car = dynamic_cast<const VCar*>(c);
    const char* t = car ? car->GetName() : nullptr;
    return t ? t : "";
  };
  i.id = [](const VSceneCar* c) {
    const VCar* car = dynamic_cast<const VCar*>(c);
    const char* t = car ? car->GetId() : nullptr;
    return t ? t : "";
  };
  i.penalty = [](const VSceneCar* c) {
    const VCar* car = dynamic_cast<const VCar*>(c);
    return car ? car->GetPenalty() : 0;
  };
  // The fuel in the tank, litres: the lap timing takes it at each crossing
  // of the finish line for the lap log's fuel used in a lap.
  i.fuel = [](const VSceneCar* c) {
    VCarTelemetry t;
    c->GetTelemetry(&t);
    return t.fuelLitres;
  };
  // The name of the driver profile linked with the car (null: none).
  i.driver = [](const VSceneCar* c) -> const char* {
    const VDriver* d = VDriver::FindProfileOfCar(c);
    const char* name = d ? d->GetName() : nullptr;
    return name && *name ? name : nullptr;
  };
  return i;
}();

const VCarModelHooks kCarModel = [] {
  VCarModelHooks h;
  h.outRaceResult = [](VSceneCar* c) {
    if (VCar* car = dynamic_cast<VCar*>(c)) car->OutRaceResult();
  };
  // The pair goes to the car's collision (through the multiplayer session's
  // collision message when there is one).
  h.carCollision = [](VSceneCar* a, VSceneCar* b) {
    VCar::OnCarCollision(dynamic_cast<VCar*>(a), dynamic_cast<VCar*>(b));
  };
  // The scene's cars are few: the car of a body is looked for among them.
  h.carOfBody = [](const PRigidBody* body) -> VSceneCar* {
    VScene* scene = vmgr && body ? vmgr->GetScene() : nullptr;
    for (int i = 0; scene && i < scene->GetCarCount(); i++) {
      VCar* car = dynamic_cast<VCar*>(scene->GetCar(i));
      if (car && static_cast<const PRigidBody*>(car->GetBody()) == body) return car;
    }
    return nullptr;
  };
  h.raceInfo = &kRaceInfo;
  return h;
}();

// Wherever the car model is linked (this file comes with every VCar), a
// loaded replay makes its cars and the race reaches its cars' results.
const bool kModelInstalled = [] {
  VCar::InstallReplayFactory();
  VManagerHooks::SetCarModel(&kCarModel);
  return true;
}();

}  // namespace

void VCar::InstallReplayFactory() {
  VReplay::SetCarFactory(MakeReplayCar);
}

void VCar::GetReplayState(VCarReplayState* out) const {
  if (!loaded || !body) {
    VSceneCar::GetReplayState(out);
    return;
  }
  *out = VCarReplayState();
  out->position = body->GetPosition();
  out->orientation = body->GetRotation();
  out->velocity = body->GetLinearVelocity();
  out->steering = steer->GetAngle();
  out->wheels = wheelCount < VCarReplayState::MAX_WHEELS ? wheelCount : VCarReplayState::MAX_WHEELS;
  for (int i = 0; i < out->wheels; i++) {
    out->wheelHeight[i] = wheels[i]->position.y;
    out->wheelAngle[i] = wheels[i]->spinAngle;
    out->wheelSpeed[i] = wheels[i]->spinVelocity;
  }
  out->rpm = engine->GetRPM();
  out->skid = GetSkidLevel();
  out->braking = IsBraking();
  out->gear = gearbox->GetGear();
}

void VCar::SetReplayState(const VCarReplayState& state, bool interpolated) {
  if (!loaded || !body) {
    VSceneCar::SetReplayState(state, interpolated);
    return;
  }
  DQuaternion q = state.orientation;
  const float len = q.Length();
  if (!(len > 0.000001f)) return;  // no rotation recorded: the frame is not applied
  q.Div(len, &q);
  body->SetPosition(state.position);
  body->SetRotation(q);
  body->UpdateRotationMatrix();
  body->SetVelocity(state.velocity);
  // The body's own copy (pose, velocity) read back from the physics world.
  body->Sync(0);
  steer->SetAngle(state.steering);
  const int n = state.wheels < wheelCount ? state.wheels : wheelCount;
  for (int i = 0; i < n; i++) {
    VWheel* w = wheels[i];
    w->position.y = state.wheelHeight[i];
    w->spinAngle = state.wheelAngle[i];
    w->spinVelocity = state.wheelSpeed[i];
    w->SetRotationalVelocity(state.wheelSpeed[i]);
    w->UpdateCentre();
  }
  engine->SetRPM(state.rpm);
  // The speedometer reads the gearbox's turning, which a played frame does
  // not step: it turns as it would rolling at the frame's speed (backwards
  // when the wheel it is read at turned backwards), through the final drive.
  const VWheel* tachWheel = wheels[wheelCount > 2 ? 2 : 0];
  if (wheelCount > 0 && tachWheel->radius > 0) {
    const VDriveLineComp* drive = gearbox->GetChild(0);
    const float rolling = state.velocity.Length() / tachWheel->radius;
    gearbox->SetRotationalVelocity((tachWheel->spinVelocity < 0 ? -rolling : rolling) *
                                   (drive ? drive->GetRatio() : 1));
  }
  // Between two frames only the values move; the gear is a frame's own.
  if (!interpolated && state.gear != gearbox->GetGear()) gearbox->SetGear(state.gear);
  speed = state.velocity.Length();
  SyncSceneState();
}

void VCar::ReplayStep(float dt) {
  if (!loaded || !(dt > 0)) return;
  for (int i = 0; i < wheelCount; i++) {
    VWheel* w = wheels[i];
    float a = std::fmod(w->spinAngle + w->spinVelocity * dt, kTwoPi);
    if (a < 0) a += kTwoPi;
    w->spinAngle = a;
  }
  lightPulse->Advance(dt * 1000);
}

void VCar::ReplaySmoke(const DVector3& pos, const DVector3& dir) {
  (void)pos;
  (void)dir;
  replaySmokes++;
}

float VCar::GetSkidWidth() const {
  return loaded && wheelCount > 0 ? wheels[0]->width : VSceneCar::GetSkidWidth();
}

float VCar::GetSkidLevel() const {
  float sum = 0;
  for (int i = 0; i < wheelCount; i++)
    sum += std::fabs(wheels[i]->slipRatio) + std::fabs(wheels[i]->tanSlipAngle);
  if (!std::isfinite(sum)) return 0;
  return sum < 1 ? sum : 1.0f;
}

void VCar::GetCarMatrix(DMatrix4* out) const {
  out->SetIdentity();
  if (!body) return;
  out->SetRotation(body->GetRotationMatrix());
  out->Translate(body->GetPosition());
}

bool VCar::GetViewCamera(uint32_t* cameraFlags) const {
  const VScene* scene = links.scene;
  if (!scene || scene->GetCamMode() != VScene::CAM_MODE_CAR || scene->GetFocusCar() != this) return false;
  if (!GetCamera(scene->GetCameraIndex())) return false;
  // The flags of the car's camera the scene looks through (inside view, no
  // car, no wheel models), not the scene's own.
  const VCamera* camera = GetCarCamera(scene->GetCameraIndex());
  if (cameraFlags) *cameraFlags = camera ? camera->GetFlags() : 0;
  return true;
}

// The driver figure "pilot.body" and its animation; a figure without
// sequences gives the car no controller.
void VCar::LoadPilot() {
  pilotModel = new VModel(this);
  if (!pilotModel->Load(carFile, "pilot.body", "model")) return;
  pilot = new CarPilotController();
  if (!pilot->Init(this, steer, pilotModel, carFile)) {
    delete pilot;
    pilot = nullptr;
  }
}
