// WorldLightSource: what the renderer's projected-light pass asks of the
// node that owns a render light (WorldScene::ReserveRenderLight). A light
// node derives from WorldNode and from this interface; render lights whose
// node does not are skipped by the light pass.
//
// Main thread only, inside the renderer's light pass.
#pragma once

class DBox;
class DMatrix4;
class DShader;
class WorldRenderer;
struct WorldRenderLight;

class WorldLightSource {
 public:
  virtual ~WorldLightSource() {}
  // Prepares the pipe and programs for the light before its blocks.
  virtual void BeginLight(WorldRenderer* renderer, WorldRenderLight* light) = 0;
  virtual void EndLight(WorldRenderer* renderer, WorldRenderLight* light) = 0;
  // The block's model matrix (none: world space) and shader, before the
  // block is drawn in the light.
  virtual void SetBlockParameters(WorldRenderer* renderer, const DMatrix4* model, DShader* shader) = 0;
  // Whether a world-space box lies wholly outside the light's frustum.
  virtual bool IsOutside(const DBox& box) const = 0;
};
