// WorldForegroundNode: a full-screen dark overlay for fades. Its strength
// follows a target through a proportional controller (about half a second
// to settle at 1 ms steps); it is drawn from a smoothed value of 0.05 and is
// transparent up to 0.5, black at 1.
//
// The target is set on the main thread, the smoothing runs in the
// simulation step: both are single floats.
#pragma once

#include <dynel/ppidcontroller.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DShader;
class DTexture;

class WorldForegroundNode : public WorldGraphicsNode {
 public:
  enum { SORT_OFFSET = 1000 };
  // Smoothed values below this make no render block.
  static constexpr float VISIBLE = 0.05f;

  WorldForegroundNode(WorldScene* scene, const char* name);
  ~WorldForegroundNode() override;
  const char* TypeName() const override { return "fgr"; }

  void SetTarget(float v) { target = v; }
  // Target and smoothed value at once (no fade).
  void SetValue(float v);
  void SetFull() { target = 1.0f; }
  void SetTexture(DTexture* t) { texture = t; }
  void SetAlphaScale(float s) { alphaScale = s; }
  float GetTarget() const { return target; }
  float GetValue() const { return controller.GetOutput(); }
  float GetAlphaScale() const { return alphaScale; }
  // The overlay's alpha: max(0, 2 x value - 1) x alpha scale.
  float GetAlpha() const;
  DShader* GetShader() const { return shader; }

  int Enter(WorldTraversal* traversal) override;
  int Update(float dt) override;
  int Paint(WorldRendererBase* renderer) override;

 private:
  DShader* shader;
  WorldDrawRecord draw;
  DTexture* texture;
  PPidController controller;
  float target;
  float alphaScale;
};
