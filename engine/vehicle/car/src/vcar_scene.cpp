// VCar: what the car shows in the scene graph besides its parts' models:
// its particle emitters, flares, simple and projected shadow, the name
// billboard, the helmet, the model choice per camera, hiding, and the
// per-frame hand-over of the physics pose to these nodes.
//
// Main thread; the per-frame update runs under the physics lock.
#include <engine/session/vcarlight.h>
#include <engine/session/vmanager.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vscene.h>
#include <engine/track/venv.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwing.h>
#include <engine/vehicle/vwipers.h>
#include <marl/dbitmaptexture.h>
#include <marl/dglobal.h>
#include <marl/dshader.h>
#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qpath.h>
#include <world/worldbillboardnode.h>
#include <world/worldflarenode.h>
#include <world/worldgroupnode.h>
#include <world/worldparticleemitter.h>
#include <world/worldprojectedshadownode.h>
#include <world/worldscene.h>
#include <world/worldsinglepolynode.h>
#include <world/worldtransformationnode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vplacement.h"

namespace {

const char* const kFlareImage = "data/images/lightflare.tga";

const char* const kEmitterKinds[VWheelCar::EMITTERS] = {"gravel", "gravel_smoke", "smoke",      "smoke_heavy",
                                                        "spray",  "grass",        "grass_smoke"};

void ShowModel(VModel* m, bool on) {
  if (!m) return;
  if (on)
    m->Show();
  else
    m->Hide();
}

template <class T>
void DeleteNode(T*& node) {
  delete node;
  node = nullptr;
}

}  // namespace

using vplacement::CrossOf;
using vplacement::SetBasis;
using vplacement::Unit;

void VCar::CreateParticleEmitters() {
  VParticleManager* pm = links.particles;
  if (!pm) return;
  QInfo* types = pm->GetParticlesInfo();
  for (int k = 0; k < EMITTERS; k++) {
    if (emitters[k]) continue;
    // A kind the particle settings do not know makes no emitter, quietly:
    // the wheel then simply throws nothing of it.
    if (!types || !types->PathExists(kEmitterKinds[k])) continue;
    qstring name = carName.IsEmpty() ? folderName : carName;
    name += "_";
    name += kEmitterKinds[k];
    if (sceneIndex > 0) {
      // Two cars of one folder in a session each get their own.
      name += "_";
      name += sceneIndex;
    }
    pm->AddSystem(kEmitterKinds[k], name.cstr(), &emitters[k]);
  }
}

void VCar::CreateSceneNodes() {
  WorldScene* graph = links.graph;
  if (!graph || !groupNode) return;
  transformFlares = new WorldTransformationNode(graph, "carTransformFlares");
  graph->AddNode(transformFlares, groupNode);
  transformGeneral = new WorldTransformationNode(graph, "carTransformGeneral");
  graph->AddNode(transformGeneral, groupNode);
  char path[48], name[16];
  if (flareCount > 0 && QFileExists(kFlareImage)) flareTexture = new DBitMapTexture(kFlareImage);
  for (int n = 0; n < flareCount; n++) {
    std::snprintf(path, sizeof(path), "flares.flare%d", n);
    std::snprintf(name, sizeof(name), "flare%d", n);
    // The flare's own subtree; its normal is checked by the node (one
    // pointing up or down, or none, cannot orient the glow).
    flareNodes[n] = new WorldFlareNode(graph, name, carFile, path);
    flareNodes[n]->SetPosition(flarePos[n]);
    flareNodes[n]->SetTexture(flareTexture);
    flareNodes[n]->Disable();
    graph->AddNode(flareNodes[n], transformFlares);
  }
  simpleShadow = new WorldSinglePolyNode(graph, "simpleShadow");
  if (!shadowTextureName.IsEmpty()) {
    const char* file = FindDataFile(shadowTextureName.cstr(), carFolder.cstr());
    QImage image(file);
    if (image.IsRead())
      shadowTexture = new DBitMapTexture(&image);
    else
      qwarn("VCar: can't read the shadow image '%s' (car.shadow.texture) of '%s'", file, folderName.cstr());
  }
  simpleShadow->SetTexture(shadowTexture);
  if (DShader* shader = simpleShadow->GetShader()) {
    shader->SetName("carSimpleShadow");
    shader->SetSortOffset(300);
  }
  simpleShadow->SetAlpha(shadowDark);
  simpleShadow->Disable();
  graph->AddNode(simpleShadow, groupNode);
  projectedShadow = new WorldProjectedShadowNode(graph, "prjShadow");
  projectedShadow->alpha = projectedShadowIntensity * ((flags & CAR_GHOST) ? 0.3f : 1.0f);
  if (body && body->GetBodyModel()) projectedShadow->SetModel(body->GetBodyModel()->GetGeode());
  projectedShadow->Disable();
  graph->AddNode(projectedShadow, groupNode);
  nameBillboard = new WorldBillBoardNode(graph, "carNameBB");
  nameBillboard->SetSize(0.7f, 0.7f);
  nameBillboard->Disable();
  graph->AddNode(nameBillboard, groupNode);
  helmetModel = new VModel(this);
  if (!helmetModel->Load(carFile, "pilot", "helmet")) DeleteNode(helmetModel);
  for (Smoother& f : helmetFilter) f = Smoother();
  helmetMatrix.SetIdentity();
  CreateParticleEmitters();
}

void VCar::DestroySceneNodes() {
  for (int k = 0; k < EMITTERS; k++) {
    if (emitters[k] && links.particles) links.particles->RemoveSystem(emitters[k]);
    emitters[k] = nullptr;
  }
  DeleteNode(helmetModel);
  ReleaseNameTexture();
  DeleteNode(nameBillboard);
  DeleteNode(projectedShadow);
  DeleteNode(simpleShadow);
  if (shadowTexture && shadowTexture->Detach()) delete shadowTexture;
  shadowTexture = nullptr;
  for (WorldFlareNode*& f : flareNodes) DeleteNode(f);
  if (flareTexture && flareTexture->Detach()) delete flareTexture;
  flareTexture = nullptr;
  DeleteNode(transformGeneral);
  DeleteNode(transformFlares);
}

bool VCar::LoadShaders() {
  worldName = "world_";
  worldName += carName;
  ownShaders = false;
  DGlobal* g = marlGetDGlobal();
  g->skinNumber = skin;
  qstring skinFolder = carFolder;
  skinFolder += "/skin";
  skinFolder += skin;
  if (QPath* p = g->GetTexturePath()) {
    p->Reset();
    p->Add(skinFolder.cstr());
    p->Add(carFolder.cstr());
  }
  if (MainInt("shaders.enable", 1) == 0) return true;
  // The skin's own shader file first, then the car's.
  qstring found;
  for (const qstring* folder : {&skinFolder, &carFolder}) {
    qstring path = *folder;
    path += "/car.shd";
    if (QFileExists(path.cstr())) {
      found = path;
      break;
    }
  }
  if (found.IsEmpty() || !links.graph) return true;
  if (vmgr) vmgr->SetSearchPaths(carFolder.cstr());
  links.graph->LoadShaders(found.cstr());
  ownShaders = true;
  if (vmgr) {
    // The skin's textures stay first for the car's models.
    vmgr->ClearSearchPaths();
    if (QPath* p = g->GetTexturePath()) {
      p->Add(skinFolder.cstr());
      p->Add(carFolder.cstr());
    }
  }
  return true;
}

void VCar::Hide() {
  if (flags & FLAG_HIDDEN) return;
  flags |= FLAG_HIDDEN;
  if (groupNode) groupNode->Disable();
}

void VCar::Show() {
  if (!(flags & FLAG_HIDDEN)) return;
  flags &= ~FLAG_HIDDEN;
  if (groupNode) groupNode->Enable();
}

void VCar::SetSun(const DVector3& direction, bool night_) {
  sunDirection = direction;
  sunSet = true;
  if (night_ && !night) lightsOn = true;
  night = night_;
}

void VCar::SetWeather(float rain, float temperature) {
  environment.rainAmount = std::isfinite(rain) ? std::clamp(rain, 0.0f, 1.0f) : 0;
  if (std::isfinite(temperature)) environment.temperature = temperature;
}

void VCar::ReadEnvironment() {
  const Venv* env = links.environment ? links.environment : vmgr ? vmgr->GetEnvironment() : nullptr;
  if (!env) return;
  const auto amount = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  const float g = env->GetGravity();
  if (g > 0 && std::isfinite(g)) environment.gravity = g;
  // No air density in the settings is standard air.
  const float rho = env->GetAirDensity();
  environment.airDensity = rho > 0 && std::isfinite(rho) ? rho : VWheelEnvironment::STANDARD_AIR_DENSITY;
  if (std::isfinite(env->GetTemperature())) environment.temperature = env->GetTemperature();
  environment.rainAmount = amount(env->GetRain());
  environment.rainGripFactor = amount(env->GetRainGrip());
  environment.snowAmount = amount(env->GetSnow());
  environment.snowGripFactor = amount(env->GetSnowGrip());
  // The wings' terms follow the air.
  for (int i = 0; i < wingCount; i++)
    if (wings[i] && wings[i]->airDensity != environment.airDensity) {
      wings[i]->airDensity = environment.airDensity;
      wings[i]->UpdateTerms();
    }
}

// The models of one view: the interior, the exterior body, the driver's
// helmet and figure, the steering wheel; the light models go off with the
// exterior (from outside they follow the lights).
void VCar::ShowModelSet(bool interior, bool exterior, bool steering) {
  if (!body) return;
  ShowModel(body->GetInteriorModel(), interior);
  ShowModel(body->GetBodyModel(), exterior);
  if (!exterior)
    for (int i = 0; i < VBody::LIGHT_MODELS; i++) ShowModel(body->GetLightModel(i), false);
  ShowModel(helmetModel, exterior);
  ShowModel(pilotModel, exterior);
  ShowModel(steer ? steer->GetModel() : nullptr, steering);
}

void VCar::ShowInteriorModels() {
  ShowModelSet(true, false, true);
}

void VCar::ShowExteriorModels() {
  if (!body) return;
  ShowModelSet(false, true, true);
  SetFlag(CAR_SHOW_WHEELS, true);
}

void VCar::HideAllModels() {
  if (!body) return;
  ShowModelSet(false, false, false);
  SetFlag(CAR_SHOW_WHEELS, false);
}

void VCar::UpdateWheelEffects() {
  for (int i = 0; i < wheelCount; i++) wheels[i]->UpdateEffects();
}

// The helmet leans with the lateral and longitudinal acceleration (body
// frame), smoothed, at most 0.3 either way.
void VCar::UpdateHelmet(const DMatrix4& carMatrix) {
  const float a = std::clamp(helmetFilter[0].Step(acceleration.x * 0.05f), -0.3f, 0.3f);
  const float b = std::clamp(helmetFilter[2].Step(acceleration.z * -0.05f) * 0.2f, -0.3f, 0.3f);
  const DVector3 up = Unit(DVector3(a, 1, b), DVector3(0, 1, 0));
  const DVector3 x = Unit(CrossOf(up, DVector3(0, 0, 1)), DVector3(1, 0, 0));
  const DVector3 z = CrossOf(x, up);
  DVector3 p = helmetPos;
  if (partSettings.moveCG) p = p - cgOffset;
  SetBasis(&helmetMatrix, x, up, z, p);
  if (helmetModel) {
    DMatrix4 m;
    m.Product(carMatrix, helmetMatrix);
    helmetModel->SetNodeMatrix(m);
  }
}

void VCar::UpdateShadows() {
  const bool outside = (flags & CAR_OUTSIDE_VIEW) != 0;
  if (simpleShadow) {
    if (!outside) {
      simpleShadow->Disable();
    } else {
      simpleShadow->Enable();
      float corners[12] = {};
      const int n = std::min(wheelCount, 4);
      bool ground = n == 4;
      DVector3 pts[4];
      DVector3 mean;
      for (int i = 0; i < n; i++) {
        const VWheel* w = wheels[i];
        if (w->surface.distance >= 0.999f) ground = false;
        pts[i] = DVector3(w->surface.x, w->surface.y, w->surface.z);
        mean = mean + pts[i];
      }
      allOnGround = ground;
      if (ground) {
        mean = DVector3(mean.x * 0.25f, mean.y * 0.25f, mean.z * 0.25f);
        const DVector3 dirA = Unit(pts[0] - pts[2], DVector3(0, 0, 1));
        const DVector3 dirB = Unit(pts[0] - pts[1], DVector3(1, 0, 0));
        const DVector3 nrm = Unit(CrossOf(pts[1] - pts[0], pts[2] - pts[0]), DVector3(0, 1, 0));
        const DVector3 up = nrm.y < 0 ? DVector3(-nrm.x, -nrm.y, -nrm.z) : nrm;
        groundPlane[0] = up.x;
        groundPlane[1] = up.y;
        groundPlane[2] = up.z;
        groundPlane[3] = -(up.x * pts[0].x + up.y * pts[0].y + up.z * pts[0].z);
        const DVector3 c =
            mean + DVector3(dirA.x * shadowOffset.z, dirA.y * shadowOffset.z, dirA.z * shadowOffset.z);
        const float hl = shadowLength * 0.5f, hw = shadowWidth * 0.5f;
        // The corners turn counter-clockwise seen from above the ground:
        // the quad faces up (the node culls back faces), whichever side of
        // the car its wheels' order puts first.
        const DVector3 ab = CrossOf(dirA, dirB);
        const float turn = ab.x * up.x + ab.y * up.y + ab.z * up.z >= 0 ? -1.0f : 1.0f;
        const float sa[4] = {1, 1, -1, -1}, sb[4] = {turn, -turn, -turn, turn};
        for (int k = 0; k < 4; k++) {
          corners[3 * k + 0] = c.x + dirA.x * hl * sa[k] + dirB.x * hw * sb[k];
          corners[3 * k + 1] = c.y + dirA.y * hl * sa[k] + dirB.y * hw * sb[k];
          corners[3 * k + 2] = c.z + dirA.z * hl * sa[k] + dirB.z * hw * sb[k];
        }
      }
      // Fewer or more than four wheels, or one in the air: no quadrilateral.
      simpleShadow->SetCorners(corners);
    }
  }
  if (projectedShadow) {
    if (!outside) {
      projectedShadow->Disable();
      return;
    }
    projectedShadow->Enable();
    for (int i = 0; i < 4; i++) projectedShadow->plane[i] = groundPlane[i];
    const VTrack* track = GetTrack();
    if (track || sunSet) {
      // The sun as the track gives it (a stand-in set on the car until the
      // environment hands its own over).
      const DVector3 sun = Unit(sunDirection, DVector3(0, 1, 0));
      const float intensity = track ? track->shadowIntensity : projectedShadowIntensity;
      projectedShadow->lightDirection = sun;
      projectedShadow->alpha = intensity * std::clamp((sun.y - 0.01f) * 1.5f, 0.0f, 1.0f);
    } else {
      projectedShadow->lightDirection = Unit(DVector3(0.3f, 1, 0.2f), DVector3(0, 1, 0));
    }
    projectedShadow->translation = body ? body->GetPosition() : DVector3();
    projectedShadow->modelMatrix.SetIdentity();
    if (body) projectedShadow->modelMatrix.SetRotation(body->GetRotationMatrix());
  }
}

void VCar::PlaceBodyModels(const DMatrix4& carMatrix) {
  if (!body) return;
  if (VModel* model = body->GetBodyModel()) model->SetNodeMatrix(carMatrix);
  if (VModel* model = body->GetInteriorModel()) model->SetNodeMatrix(carMatrix);
  for (int i = 0; i < VBody::LIGHT_MODELS; i++)
    if (VModel* model = body->GetLightModel(i)) model->SetNodeMatrix(carMatrix);
  for (int i = 0; i < VBody::MAX_GENERIC_MODELS; i++) {
    VGenericModel* model = body->GetGenericModel(i);
    if (!model || !model->IsLoaded()) continue;
    DMatrix4 placed;
    placed.Product(carMatrix, model->GetMatrix());
    model->SetNodeMatrix(placed);
  }
}

void VCar::UpdateSceneNodes() {
  ApplyQualifyingVisibility();
  DMatrix4 m;
  GetCarMatrix(&m);
  // The body's models hang under the car's group node, which does not move:
  // each frame they are put where the car is.
  PlaceBodyModels(m);
  if (transformFlares) transformFlares->local = m;
  if (transformGeneral) transformGeneral->local = m;
  for (int i = 0; i < flareCount; i++)
    if (flareNodes[i]) {
      if (flareLit[i])
        flareNodes[i]->Enable();
      else
        flareNodes[i]->Disable();
    }
  if (nameBillboard) {
    const bool showNames = MainInt("graphics.show_names", 0) != 0;
    const bool focused = links.scene && links.scene->GetFocusCar() == this;
    if (showNames && !focused && body) {
      nameBillboard->Enable();
      nameBillboard->SetPosition(body->GetPosition() + DVector3(0, 1.2f, 0));
      nameBillboard->SetAlpha(1);
    } else {
      nameBillboard->Disable();
    }
  }
  UpdateHelmet(m);
  if (pilotModel) pilotModel->SetNodeMatrix(m);
  UpdateShadows();
  if (carLight) carLight->Update(m);
  steer->UpdateNodes(m);
  wipers->Update(m);
}
