// WorldBillBoardNode: a textured quad that always faces the camera (the
// names floating above network cars). It can grow with the distance to the
// eye so that it stays readable, and mirror its texture.
//
// Main thread only.
#pragma once

#include <marl/dvector3.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

#include <cstdint>

class DShader;
class DTexture;

class WorldBillBoardNode : public WorldGraphicsNode {
 public:
  // Own flags.
  enum : uint32_t { GROW = 0x1, MIRROR = 0x2 };
  enum { SORT_OFFSET = 1500 };

  // Loads "floatingname_v.cg" and "floatingname_f.cg" from the shader folder
  // into the own shader.
  WorldBillBoardNode(WorldScene* scene, const char* name, const char* shaderFolder = "data/renderer/shaders");
  ~WorldBillBoardNode() override;
  const char* TypeName() const override { return "billboard"; }

  void SetSize(float width, float height) { size.Set(width, height, width); }
  // Not owned; the owner keeps its reference.
  void SetTexture(DTexture* t) { texture = t; }
  bool IsScaling() const { return (ownFlags & GROW) != 0; }
  void SetOwnFlags(uint32_t f) { ownFlags = f; }
  uint32_t GetOwnFlags() const { return ownFlags; }
  void SetPosition(const DVector3& p) { centre = p; }
  const DVector3& GetPosition() const { return centre; }
  void SetAlpha(float a) { alpha = a; }

  // The growth factor for an eye at that distance with that field of view
  // (degrees): distance x fov / 50 x 0.1, within 1 .. 5.
  static float Growth(float distance, float fov);
  // The four corners drawn for a camera with those right and up axes and
  // that eye (filled by Paint as well).
  void Corners(const DVector3& right, const DVector3& up, const DVector3& eye, float fov,
               DVector3 out[4]) const;

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;
  DShader* GetShader() const { return shader; }

 private:
  DShader* shader;
  WorldDrawRecord draw;
  DVector3 centre;
  DVector3 size;
  float alpha;
  DTexture* texture;
  uint32_t ownFlags;
};
