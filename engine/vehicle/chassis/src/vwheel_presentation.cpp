// VWheel: what the wheel shows of itself. Its models, chosen by spin speed
// and placed every painted frame; the brake model with its heat for the
// brake shader; the skid-mark strip it lays; the smoke, dust, material and
// spray it throws up. None of it feeds back into the physics.
//
// UpdateEffects runs in the simulation step (the physics thread, when the
// engine runs one); UpdateGraphics on the main thread under the physics
// lock. The skid-mark node keeps its strips under a lock of its own.
#include <engine/session/vreplay.h>
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vmodelcar.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwheeleffects.h>
#include <marl/dboundingbox.h>
#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>
#include <world/worldvarnode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vplacement.h"

using vplacement::CrossOf;
using vplacement::SetBasis;
using vplacement::Unit;

DMatrix4 VWheelCar::GetBodyRotation() const {
  DMatrix4 m;
  SetBasis(&m, CarToWorldDir(DVector3(1, 0, 0)), CarToWorldDir(DVector3(0, 1, 0)),
           CarToWorldDir(DVector3(0, 0, 1)), DVector3());
  return m;
}

void VWheel::LoadModels(QInfo* info, const char* prefix) {
  FreeModels();
  VModelCar* modelCar = host->GetModelCar();
  if (!modelCar || !info) return;
  char key[16];
  for (int i = 0; i < MAX_MODELS; i++) {
    if (i == 0)
      std::snprintf(key, sizeof(key), "model");
    else
      std::snprintf(key, sizeof(key), "model%c", '1' + i);
    auto* m = new VModel(modelCar);
    if (!m->Load(info, prefix, key)) {
      // The first missing name ends the list: "model" and "model3" without
      // "model2" is one model.
      delete m;
      break;
    }
    if (i > 0) {
      m->Hide();
      char path[128];
      std::snprintf(path, sizeof(path), "%s.%s.velocity", prefix, key);
      modelVelocity[i] = info->GetFloat(path, 0);
    }
    models[i] = m;
  }
  DBox box;
  box.min = DVector3(-width, -radius, -radius);
  box.max = DVector3(width, radius, radius);
  boundingBox = new DBoundingBox(box);
  boundingBox->objectFlags |= DObject::FLAG_NO_CONTEXT;
  brakeModel = new VModel(modelCar);
  if (!brakeModel->Load(info, prefix, "model_brake")) {
    delete brakeModel;
    brakeModel = nullptr;
  }
  if (WorldScene* scene = modelCar->GetScene()) {
    // The engine's start-up registers the brake shaders' variable; a scene
    // made without it gets it here.
    if (scene->FindVar("heat") < 0) scene->AddVar("heat", WorldScene::VAR_FLOAT);
    heatNode = new WorldVarNode(scene, "heat");
    if (!scene->AddNode(heatNode, modelCar->GetCarNode())) {
      delete heatNode;
      heatNode = nullptr;
    }
  }
}

void VWheel::FreeModels() {
  for (VModel*& m : models) {
    delete m;
    m = nullptr;
  }
  for (float& v : modelVelocity) v = 0;
  currentModel = 0;
  delete boundingBox;
  boundingBox = nullptr;
  delete brakeModel;
  brakeModel = nullptr;
  delete heatNode;
  heatNode = nullptr;
}

void VWheel::ShowModels() {
  for (VModel* m : models)
    if (m) m->Show();
  if (brakeModel) brakeModel->Show();
}

void VWheel::HideModels() {
  for (VModel* m : models)
    if (m) m->Hide();
  if (brakeModel) brakeModel->Hide();
}

void VWheel::UpdateSkidIntensity() {
  if (host->HasPhysicsPlugin()) return;
  skidLateral = skidLongitudinal = 0;
  if (!contact) return;
  if (surface.surface && !surface.surface->MakesSkidSound()) return;
  // The shares are only worked out by the slip-length friction circles (3
  // and 4); with the others they stay 0, and so does every mark.
  float lat = 0.1f * latShare, lon = 0.1f * longShare;
  const float v2 = contactVelocityCar.SquaredLength();
  // A wheel that barely rolls marks little. The spin counts by its size: a
  // wheel turning backwards must not turn the factor negative.
  const float spin = std::fabs(spinVelocity);
  if (v2 < 10 && spin < 10) {
    const float f = (v2 + spin) * 0.5f * 0.066f;
    lat *= f;
    lon *= f;
  }
  if (!std::isfinite(lat)) lat = 0;
  if (!std::isfinite(lon)) lon = 0;
  skidLateral = lat;
  skidLongitudinal = lon;
}

void VWheel::UpdateSkidMarks(int mode) {
  WorldSkidmarkNode* skids = host->GetSkidMarks();
  if (!skids) return;
  const float b = std::fabs(skidLateral) + std::fabs(skidLongitudinal);
  const bool allows = !surface.surface || surface.surface->MakesSkidmarks();
  const DVector3 point(surface.x, surface.y, surface.z);
  VReplay* replay = host->GetRecordingReplay();
  switch (VWheelEffects::Mark(b, skidStrip >= 0, allows)) {
    case VWheelEffects::MARK_LAY:
      if (mode == 1) {
        if (skidStrip < 0) {
          skidStrip = skids->NewStrip();
          if (replay) replay->RecordSkidClaim(skidStrip);
        }
        skidStrip = skids->AddPoint(skidStrip, point, b, width);
        if (replay && skidStrip >= 0) replay->RecordSkidPoint(skidStrip, point, b);
      } else if (skidStrip >= 0) {
        skids->MoveHead(skidStrip, point, b, width);
      }
      break;
    case VWheelEffects::MARK_END_STRIP:
      skids->EndStrip(skidStrip);
      if (replay) replay->RecordSkidEnd(skidStrip);
      skidStrip = -1;
      break;
    case VWheelEffects::MARK_KEEP:
      break;
  }
}

void VWheel::UpdateEffects() {
  if (car && (car->GetCarFlags() & CAR_HIDDEN)) return;
  UpdateSkidMarks(1);
  const VWheelEnvironment& env = host->GetEnvironment();
  const VSurfaceType* type = surface.surface;
  const int kind = type ? int(type->type) : int(VSurfaceType::ROAD);
  const DVector3 point(surface.x, surface.y, surface.z);
  const float* dust = type ? type->dustColour : nullptr;
  VReplay* replay = host->GetRecordingReplay();

  // Tyre smoke on a dry road.
  const float k = std::sqrt(skidLateral * skidLateral + skidLongitudinal * skidLongitudinal);
  WorldParticleEmitter* smoke = host->GetEmitter(VWheelCar::EMIT_SMOKE);
  if (k > 0.2f && std::fabs(spinVelocity) > 1 && kind == VSurfaceType::ROAD && env.rainAmount == 0 && smoke) {
    const float q = std::clamp(k, 0.0f, 1.0f);
    DVector3 v = host->CarToWorldDir(slipVelocity);
    v = DVector3(v.x * -0.01f * q, v.y * -0.01f * q, v.z * -0.01f * q);
    smoke->GetMatrix() = host->GetBodyRotation();
    // The harder the tyre slides, the bigger its smoke.
    smoke->SetSize(q);
    smoke->Spawn(point, dust, &v);
    if (replay) replay->RecordSmoke(host->GetSceneCar(), point, v);
  }

  // Dust off grass, gravel and sand in the dry.
  if ((kind == VSurfaceType::GRASS || kind == VSurfaceType::GRAVEL || kind == VSurfaceType::SAND) &&
      env.rainAmount <= 0) {
    const bool grass = kind == VSurfaceType::GRASS;
    WorldParticleEmitter* e =
        host->GetEmitter(grass ? VWheelCar::EMIT_GRASS_SMOKE : VWheelCar::EMIT_GRAVEL_SMOKE);
    if (e && slipLength > (grass ? 0.01f : 0.2f) && std::fabs(spinVelocity) > (grass ? 0.1f : 0.5f)) {
      DVector3 v = host->CarToWorldDir(slipVelocity);
      v = DVector3(v.x * -0.02f, v.y * -0.02f, v.z * -0.02f);
      e->SetFloor(point.y - 1);
      e->Spawn(point, dust, &v);
    }
  }

  // Material thrown by the tread, either way it spins.
  if (kind == VSurfaceType::GRAVEL || kind == VSurfaceType::GRASS) {
    const bool grass = kind == VSurfaceType::GRASS;
    WorldParticleEmitter* e = host->GetEmitter(grass ? VWheelCar::EMIT_GRASS : VWheelCar::EMIT_GRAVEL);
    float c = 0;
    if (e && VWheelEffects::Throw(spinVelocity, radius, contactVelocityTire.z, &c)) {
      const float up = std::min(std::fabs(c) + (grass ? 0.1f : 0.0f), VWheelEffects::MAX_THROW);
      const DVector3 v(longDirection.x * -c, up, longDirection.z * -c);
      e->SetFloor(point.y - 1);
      e->Spawn(point, dust, &v);
    }
  }

  // Spray behind a rear wheel in the rain.
  WorldParticleEmitter* spray = host->GetEmitter(VWheelCar::EMIT_SPRAY);
  float rise = 0, size = 0;
  if (IsRear() && env.rainAmount > 0 && spray && VWheelEffects::Spray(contactVelocityTire.z, &rise, &size)) {
    static const float kWhite[3] = {1, 1, 1};
    const DVector3 v(0, rise, 0);
    spray->Spawn(DVector3(point.x, point.y + 0.5f, point.z), kWhite, &v);
  }
}

void VWheel::UpdateGraphics() {
  UpdateSkidMarks(0);
  const uint32_t carFlags = car ? car->GetCarFlags() : 0;
  if (carFlags & CAR_SHOW_WHEELS) {
    // Thresholds rise from model to model: the search stops at the first
    // one above the spin speed.
    const float spin = std::fabs(spinVelocity);
    int cur = 0;
    while (cur + 1 < MAX_MODELS && models[cur + 1] && !(modelVelocity[cur + 1] > spin)) {
      if (models[cur]) models[cur]->Hide();
      cur++;
    }
    currentModel = cur;
    if (models[cur]) models[cur]->Show();
    for (int i = cur + 1; i < MAX_MODELS; i++)
      if (models[i]) models[i]->Hide();
    if (brakeModel) brakeModel->Show();
    if (heatNode)
      heatNode->SetValue(
          VWheelEffects::Heat(brakeTemperature, host->GetEnvironment().temperature, brakeMaxTemp));
    PlaceModels();
  } else {
    HideModels();
  }
  if (!(carFlags & (CAR_GHOST | VCarContext::CAR_NETWORK))) UpdateSkidIntensity();
}

void VWheel::PlaceModels() {
  const VModel* m = models[currentModel];
  const DVector3 offset = m ? m->GetOffset() : DVector3();
  const float len = suspension ? suspension->GetLength() : 0;
  DVector3 p = centre + offset;
  p.y -= len;
  p = p + DVector3(travelDirection.x * len, travelDirection.y * len, travelDirection.z * len);
  const DVector3 position = host->CarToWorldPos(p);
  const DVector3 x = Unit(axisWorld, host->CarToWorldDir(DVector3(1, 0, 0)));
  const DVector3 axisCar = host->WorldToCarDir(x);
  const DVector3 z = host->CarToWorldDir(Unit(DVector3(-axisCar.z, 0, axisCar.x), DVector3(0, 0, 1)));
  const DVector3 y = CrossOf(z, x);
  SetBasis(&modelMatrix, x, y, z, position);
  if (brakeModel) brakeModel->SetNodeMatrix(modelMatrix);
  if (models[currentModel]) {
    DMatrix4 spin;
    spin.SetRotationX(spinAngle);
    DMatrix4 turned;
    turned.Product(modelMatrix, spin);
    models[currentModel]->SetNodeMatrix(turned);
  }
}
