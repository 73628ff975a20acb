// VCarLight: a car's headlight that projects a texture onto the scene: a
// light node of the scene graph ("carPrjLight") set up from the car file
// and moved with the car body each frame. The car decides when it shows.
//
// Settings (car.ini, each key the car's prefix and a suffix): ".fov" (20,
// degrees), ".z" (2, m forward), ".pitch" (7, degrees down), ".aspect" (5),
// ".far" (fx.visibility, m; 80 when that is 0, the camera's own reach),
// ".color" (4 4 4), ".texture" (a plain file name inside the car's folder;
// empty: a soft round beam of the light's own). With dbg_car.move_cg the
// car's centre-of-gravity z offset is taken off ".z" and ".far".
//
// Main thread only.
#pragma once

#include <marl/dmatrix4.h>

class DBitMapTexture;
class QInfo;
class VSceneCar;
class WorldLightNode;
class WorldNode;
class WorldScene;

class VCarLight {
 public:
  // car: the owner (borrowed). The node goes into the scene graph (null:
  // the manager's; none without one) under parent (null: the root) and
  // starts hidden.
  explicit VCarLight(VSceneCar* car_, WorldScene* graph = nullptr, WorldNode* parent = nullptr);
  ~VCarLight();
  VCarLight(const VCarLight&) = delete;
  VCarLight& operator=(const VCarLight&) = delete;

  void Load(const QInfo* settings, const char* prefix, const char* carFolder);
  // Each frame, with the car body's matrix (world).
  void Update(const DMatrix4& carMatrix);
  void Show();
  void Hide();
  // Deletes the node and releases the texture.
  void Destroy();

  // The light's placement for a body matrix, z (m) and pitch (degrees):
  // moved z along the body's z axis, its x and z axes negated (the projector
  // looks down its -z: ahead of the car), turned about its own x axis by
  // -pitch (down).
  static DMatrix4 LightMatrix(const DMatrix4& carMatrix, float z, float pitchDegrees);

  WorldLightNode* GetNode() const { return node; }
  int GetTexture() const { return texture; }
  float fov = 30, aspect = 5, z = 2, pitch = 7;

 private:
  VSceneCar* car;
  WorldLightNode* node = nullptr;
  int texture = 0;  // texture reference, 0 when none
  // The beam of a light without a picture (owned; with a GL context only).
  DBitMapTexture* beam = nullptr;
  void MakeBeam();
};
