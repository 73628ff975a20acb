/*
 * Keeps a projected light aligned with a car by driving a light node in the scene graph. Load
 * copies the settings into the node and attaches its texture, Update places it from the car's
 * matrix, and Show and Hide switch it. The node may be null when there is no graph or the graph
 * refuses it; the other methods check for that and leave the light without effect.
 */
#include <engine/session/vcarlight.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>

#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>
#include <world/worldlightnode.h>
#include <world/worldscene.h>

#include <cstdio>

namespace {
constexpr float kDegreesToRadians = 0.017453292f;

qstring Key(const char* prefix, const char* suffix) {
  return qstring(prefix ? prefix : "") + suffix;
}
}  // namespace

VCarLight::VCarLight(VSceneCar* car_, WorldScene* graph, WorldNode* parent) : car(car_) {
  if (!graph) graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  if (!graph) return;
  node = new WorldLightNode(graph, "carPrjLight", vmgr ? vmgr->GetShaderPath() : "data/renderer/shaders");
  // A refused node is still owned here, so it is deleted at once and the pointer cleared.
  if (!graph->AddNode(node, parent)) {
    delete node;
    node = nullptr;
    return;
  }
  // The light starts dark and stays so until Show.
  node->Disable();
}

VCarLight::~VCarLight() {
  Destroy();
}

void VCarLight::Load(const QInfo* settings, const char* prefix, const char* carFolder) {
  if (!settings) return;
  float cgZ = 0;
  DVector3 cg;
  // Under this flag the z distances are taken relative to the car's offset: a setting of 2 with
  // cg.z = 0.5 gives z = 1.5. The far distance shifts by the same amount.
  if (vmgr && (vmgr->GetFlags3() & VManager::X_MOVE_CG) && car && car->GetCameraCGOffset(&cg)) cgZ = cg.z;
  fov = settings->GetFloat(Key(prefix, ".fov").cstr(), 20);
  z = settings->GetFloat(Key(prefix, ".z").cstr(), 2) - cgZ;
  pitch = settings->GetFloat(Key(prefix, ".pitch").cstr(), 7);
  aspect = settings->GetFloat(Key(prefix, ".aspect").cstr(), 5);
  const float visibility = vmgr && vmgr->GetInfo() ? vmgr->GetInfo()->GetFloat("fx.visibility", 0) : 0;
  const float farDistance = settings->GetFloat(Key(prefix, ".far").cstr(), visibility) - cgZ;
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
  // The numeric settings have already reached the node, so leaving here or below costs only the
  // texture.
  if (textureName.IsEmpty()) return;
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

// Elements 8 to 10 are the car's third axis and 12 to 14 its position, so the light moves z units
// along that axis: with axis (0, 0, 1) and z = 2 the position gains 2 in z. The second axis is
// then flipped before the tilt is applied.
DMatrix4 VCarLight::LightMatrix(const DMatrix4& carMatrix, float z, float pitchDegrees) {
  DMatrix4 m = carMatrix;
  m.m[12] += z * carMatrix.m[8];
  m.m[13] += z * carMatrix.m[9];
  m.m[14] += z * carMatrix.m[10];
  m.m[4] = -m.m[4];
  m.m[5] = -m.m[5];
  m.m[6] = -m.m[6];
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
  DGlobal* g = marlPeekDGlobal();
  // The texture goes back only while the graphics globals and their manager exist. Clearing the
  // handle and the node makes a repeated call harmless, as when the destructor follows an explicit
  // Destroy.
  if (texture && g && g->GetTextureManager()) g->GetTextureManager()->Release(texture);
  texture = 0;
}
