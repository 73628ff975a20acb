// WorldSinglePolyNode: one dark quad over four given corners (a car's simple
// shadow under its body), textured or plain.
//
// Main thread only.
#pragma once

#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DShader;
class DTexture;

class WorldSinglePolyNode : public WorldGraphicsNode {
 public:
  WorldSinglePolyNode(WorldScene* scene, const char* name);
  ~WorldSinglePolyNode() override;
  const char* TypeName() const override { return "singlepoly"; }

  // Four corners, x, y, z each.
  void SetCorners(const float corners[12]);
  const float* GetCorners() const { return corner; }
  // Not owned.
  void SetTexture(DTexture* t) { texture = t; }
  DTexture* GetTexture() const { return texture; }
  void SetAlpha(float a) { alpha = a; }
  float GetAlpha() const { return alpha; }
  DShader* GetShader() const { return shader; }

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

 private:
  DShader* shader;
  WorldDrawRecord draw;
  DTexture* texture;
  float corner[12];
  float alpha;
};
