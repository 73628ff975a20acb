// WorldFlareNode: the glow of a car light. A quad at the light's position,
// turned to its normal, that grows as the light faces the viewer (with the
// fifth power of the cosine) and with the distance, and is drawn additively.
// Settings come from an ini subtree (position, normal, colour, size factor,
// horizontal scale, intensity, polygon offset).
//
// Main thread only.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DShader;
class DTexture;
class QInfo;

class WorldFlareNode : public WorldGraphicsNode {
 public:
  enum { SORT_OFFSET = 900 };

  WorldFlareNode(WorldScene* scene, const char* name, QInfo* info, const char* prefix);
  ~WorldFlareNode() override;
  const char* TypeName() const override { return "flare"; }

  // "<prefix>.pos", ".normal", ".color", ".size_factor", ".hor_scale",
  // ".intensity", ".z_offset".
  void LoadSettings(QInfo* info, const char* prefix);
  // The direction the light shines in (local). A normal along the up or
  // down axis, or one without a direction, cannot orient the quad: it is
  // replaced by (0, 0, 1) with a warning.
  void SetNormal(const DVector3& n);
  // Not owned.
  void SetTexture(DTexture* t) { texture = t; }
  void SetPosition(const DVector3& p) { position = p; }

  // The half height of the quad for a viewer at that distance seeing the
  // light under a = cos(angle) (0 when facing away).
  float SizeFor(float a, float distance) const;

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

  const DVector3& GetPosition() const { return position; }
  const DVector3& GetNormal() const { return normal; }
  const DVector3& GetWorldNormal() const { return worldNormal; }
  float GetSizeFactor() const { return sizeFactor; }
  float GetHorizontalScale() const { return horizontalScale; }
  float GetIntensity() const { return intensity; }
  float GetBuiltSize() const { return builtSize; }
  const float* GetOffset() const { return offset; }
  const DVector3* GetWorldCorners() const { return corner; }
  const DMatrix4& GetModelMatrix() const { return model; }
  DShader* GetShader() const { return shader; }
  // Whether the last paint drew the quad.
  bool WasDrawn() const { return drawn; }

 private:
  void Build(float f);

  DShader* shader;
  WorldDrawRecord draw;
  DVector3 position;
  DTexture* texture;
  DVector3 corner[4];
  DVector3 local[4];
  DVector3 normal;
  float sizeFactor, horizontalScale, intensity;
  float offset[2];
  DMatrix4 orientation;
  float builtSize;
  DMatrix4 model;
  DVector3 worldNormal;
  bool drawn;
};
