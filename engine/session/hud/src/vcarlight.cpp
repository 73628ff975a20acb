#include <engine/session/vcarlight.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>

#include <marl/dbitmaptexture.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>
#include <world/worldlightnode.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// How far a light reaches when neither the car nor fx.visibility says (m):
// a visibility of 0 means "the camera's own", which would light nothing.
constexpr float kDefaultReach = 80;
// The beam of a light without a picture of its own: brightest in the middle,
// fading to nothing at the picture's edges (times the light's colour).
constexpr int kBeamSize = 64;
constexpr float kBeamPeak = 0.15f;

qstring Key(const char* prefix, const char* suffix) {
  return qstring(prefix ? prefix : "") + suffix;
}
}  // namespace

VCarLight::VCarLight(VSceneCar* car_, WorldScene* graph, WorldNode* parent) : car(car_) {
  if (!graph) graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  if (!graph) return;
  node = new WorldLightNode(graph, "carPrjLight", vmgr ? vmgr->GetShaderPath() : "data/renderer/shaders");
  if (!graph->AddNode(node, parent)) {
    delete node;
    node = nullptr;
    return;
  }
  node->Disable();
}

VCarLight::~VCarLight() {
  Destroy();
}

void VCarLight::Load(const QInfo* settings, const char* prefix, const char* carFolder) {
  if (!settings) return;
  float cgZ = 0;
  DVector3 cg;
  if (vmgr && (vmgr->GetFlags3() & VManager::X_MOVE_CG) && car && car->GetCameraCGOffset(&cg)) cgZ = cg.z;
  fov = settings->GetFloat(Key(prefix, ".fov").cstr(), 20);
  z = settings->GetFloat(Key(prefix, ".z").cstr(), 2) - cgZ;
  pitch = settings->GetFloat(Key(prefix, ".pitch").cstr(), 7);
  aspect = settings->GetFloat(Key(prefix, ".aspect").cstr(), 5);
  const float visibility = vmgr && vmgr->GetInfo() ? vmgr->GetInfo()->GetFloat("fx.visibility", 0) : 0;
  const float reach = visibility > 0 ? visibility : kDefaultReach;
  float farDistance = settings->GetFloat(Key(prefix, ".far").cstr(), reach) - cgZ;
  if (!(farDistance > 0)) farDistance = kDefaultReach;
  static const float kColor[3] = {4, 4, 4};
  float color[3];
  settings->GetFloats(Key(prefix, ".color").cstr(), 3, color, kColor);
  qstring textureName;
  settings->GetString(Key(prefix, ".texture").cstr(), textureName, "");
  if (node) {
    node->fov = fov;
    node->aspect = aspect;
    node->farDistance = farDistance;
    for (int i = 0; i < 3; i++) node->color[i] = color[i];
  }
  if (textureName.IsEmpty()) {
    MakeBeam();
    return;
  }
  // The name comes from the car file: it must stay inside the car's folder.
  if (!QIsPlainName(textureName.cstr())) {
    qwarn("VCarLight: texture '%s' is not a plain file name; the light projects none", textureName.cstr());
    return;
  }
  if (!marlPeekDGlobal()) return;
  const qstring path = qstring(carFolder ? carFolder : "") + "/" + textureName.cstr();
  texture = marlGetTextureRef(path.cstr());
  if (node) node->SetTexture(texture ? marlGetTexture(texture) : nullptr);
}

void VCarLight::MakeBeam() {
  if (!node || beam || !marlPeekDGlobal() || !QGLContext::GetCurrent()) return;
  QBitMap bitmap(32, kBeamSize, kBeamSize);
  uint8_t* px = bitmap.GetBuffer();
  if (!px) return;
  const float half = kBeamSize * 0.5f;
  for (int y = 0; y < kBeamSize; y++)
    for (int x = 0; x < kBeamSize; x++) {
      const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
      const float r2 = std::min(dx * dx + dy * dy, 1.0f);
      const auto v = uint8_t(std::lround(255 * kBeamPeak * (1 - r2) * (1 - r2)));
      uint8_t* p = px + (size_t(y) * kBeamSize + size_t(x)) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  beam = new DBitMapTexture(&bitmap);
  node->SetTexture(beam);
}

DMatrix4 VCarLight::LightMatrix(const DMatrix4& carMatrix, float z, float pitchDegrees) {
  // The projector looks down its own -z: its z axis is the body's backward
  // direction and its x axis the body's other side, so that it shines ahead
  // of the car, upright.
  DMatrix4 m = carMatrix;
  m.m[12] += z * carMatrix.m[8];
  m.m[13] += z * carMatrix.m[9];
  m.m[14] += z * carMatrix.m[10];
  for (int i : {0, 1, 2, 8, 9, 10}) m.m[i] = -m.m[i];
  DMatrix4 tilt;
  tilt.SetRotationX(-pitchDegrees * kDegreesToRadians);
  m.Multiply(tilt);
  return m;
}

void VCarLight::Update(const DMatrix4& carMatrix) {
  if (node) node->lightMatrix = LightMatrix(carMatrix, z, pitch);
}

void VCarLight::Show() {
  if (node) node->Enable();
}

void VCarLight::Hide() {
  if (node) node->Disable();
}

void VCarLight::Destroy() {
  delete node;
  node = nullptr;
  delete beam;
  beam = nullptr;
  DGlobal* g = marlPeekDGlobal();
  if (texture && g && g->GetTextureManager()) g->GetTextureManager()->Release(texture);
  texture = 0;
}
