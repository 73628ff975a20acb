// WorldLightNode: a texture projector (a car's headlight pattern). It draws
// nothing itself: while a view is collected it registers a render light,
// and the renderer's projected-light pass draws the view's blocks once more
// for it with the light's programs, adding the projected picture to the
// colour pass. The owner writes the field of view, aspect, far distance,
// colour and placement (light matrix, light space to world; the projector
// looks along its own -z).
//
// The light pass skips blocks whose box lies wholly outside the light's
// frustum, the volume the texture matrix maps onto the picture. A light
// without its texture or without both programs lights nothing: every block
// counts as outside it.
//
// Main thread only, on the rendering context.
#pragma once

#include <marl/dmatrix4.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>
#include <world/worldlightsource.h>

class DFrustum;
class DGPUShader;
class DShader;
class DTexture;

class WorldLightNode : public WorldGraphicsNode, public WorldLightSource {
 public:
  enum { SORT_OFFSET = 900 };

  WorldLightNode(WorldScene* scene, const char* name, const char* shaderFolder);
  ~WorldLightNode() override;
  const char* TypeName() const override { return "light"; }

  // Not owned; bound with clamped wrapping.
  void SetTexture(DTexture* t);
  DTexture* GetTexture() const { return texture; }

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase*) override { return 0; }

  // --- WorldLightSource ---
  void BeginLight(WorldRenderer* renderer, WorldRenderLight* light) override;
  void EndLight(WorldRenderer* renderer, WorldRenderLight* light) override;
  void SetBlockParameters(WorldRenderer* renderer, const DMatrix4* model, DShader* shader) override;
  bool IsOutside(const DBox& box) const override;

  // The projection of the light (gluPerspective's matrix) and the matrix
  // that takes world positions into it (projection x inverse placement).
  DMatrix4 Projection() const;
  DMatrix4 WorldToLight() const;
  // The culling frustum from the current placement (BeginLight does it).
  void UpdateFrustum();
  // Whether the light has what it needs to draw: texture and programs.
  bool IsReady() const;

  DShader* GetShader() const { return shader; }
  const DFrustum* GetFrustum() const { return frustum; }
  DGPUShader* GetVertexProgram() const { return vertex; }
  DGPUShader* GetFragmentProgram() const { return fragment; }

  // Written by the owner.
  float fov;     // degrees
  float aspect;  // width over height of the picture
  float nearDistance;
  float farDistance;
  float color[3];
  DMatrix4 lightMatrix;

 private:
  DShader* shader;
  WorldDrawRecord draw;
  DTexture* texture;
  DFrustum* frustum;
  int32_t vertexRef, fragmentRef;
  DGPUShader* vertex;
  DGPUShader* fragment;
  // Whether BeginLight set the light up for its blocks.
  bool begun;
};
