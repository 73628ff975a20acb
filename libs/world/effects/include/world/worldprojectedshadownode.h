// WorldProjectedShadowNode: a model flattened onto a ground plane along the
// light direction and drawn as a dark, see-through shape (a car's shadow).
// The stencil buffer lets each pixel darken once.
//
// Main thread only.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DGeode;
class DShader;

class WorldProjectedShadowNode : public WorldGraphicsNode {
 public:
  WorldProjectedShadowNode(WorldScene* scene, const char* name);
  ~WorldProjectedShadowNode() override;
  const char* TypeName() const override { return "worldProjectedShadow"; }

  // Not owned.
  void SetModel(DGeode* m) { model = m; }
  DGeode* GetModel() const { return model; }
  DShader* GetShader() const { return shader; }

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

  // Written by the owner every frame.
  DVector3 lightDirection;
  DVector3 translation;
  DMatrix4 modelMatrix;
  float plane[4];  // normal x, y, z and distance
  float alpha;

 private:
  DShader* shader;
  WorldDrawRecord draw;
  DGeode* model;
};
