// WorldRenderer: turns the render blocks that the scene collected for one
// camera into OpenGL draw calls. Each block is drawn with its DShader: the
// fixed-function texture layers packed into as few passes as the texture
// units allow, or the shader's GPU programs with their uniforms uploaded
// from the scene, the camera, the shader and the block. Besides the colour
// pass it runs a projected-light pass, a velocity pass for the motion blur,
// depth-only passes for the shadow maps, and the bloom chain.
//
// The scene makes it through WorldRenderer::Make (the factory it is given),
// then calls Init with its pipe, CreateStatistics and SetScene; the settings
// follow from WorldScene::LoadSettings. Every OpenGL state change goes
// through the pipe's cache; every call through the DGL table.
//
// Owns the motion blur and the auto exposure (post effects), the bloom
// targets, ten cube maps and the statistics. While it lives it is the
// graphics library's registered renderer (DRendererLink).
//
// Main thread only, inside the painting of a frame.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/drendererlink.h>
#include <tessel/qstring.h>
#include <world/worlddrawrecord.h>
#include <world/worldrendererbase.h>

#include <cstdint>
#include <vector>

class DCubeMap;
class DFBOTexture;
class DGPUShader;
class DShaderLayer;
class WorldAutoExposure;
class WorldMotionBlur;
class WorldNode;
struct WorldRenderLight;

class WorldRenderer : public WorldRendererBase, public DRendererLink {
 public:
  // Flag bits beyond those the scene reads (WorldRendererBase).
  enum : int32_t {
    FLAG_ARRAY_ELEMENTS = 0x40,  // glArrayElement one by one instead of glDrawElements
    FLAG_STENCIL_SIMPLE = 0x100,
    FLAG_FOG_OFF = 0x400,
    FLAG_DEPTH_OF_FIELD = 0x800,
    FLAG_ATI = 0x1000,
    FLAG_PAINT_TANGENTS = 0x20000,
  };
  // The kind of pass running.
  enum PassMode {
    PASS_COLOR = 0,
    PASS_STENCIL1 = 1,  // only the obsolete entry points
    PASS_STENCIL2 = 2,
    PASS_LIGHTS = 3,
    PASS_VELOCITY = 4,
    PASS_DEPTH = 5,
    PASS_SHADOW_DEPTH = 6,
  };
  enum { MAX_JITTER = 100, CUBE_MAPS = 10, LAYER_LIMIT = 100, BLOOM_LEVELS = 3 };
  // What SetupLayer answers.
  enum { LAYER_OK = 0, LAYER_NO_TEXTURE = 1, LAYER_NEW_PASS = 2 };

  WorldRenderer();
  ~WorldRenderer() override;

  // The factory the scene is given.
  static WorldRendererBase* Make();

  // --- WorldRendererBase ---------------------------------------------------
  void Init(DPipe* pipe) override;
  void LoadAutoExposureSettings(QInfo* info, const char* prefix) override;
  bool LoadSettings(QInfo* info, const char* prefix) override;
  const char* GetShaderFolder() const override { return shaderFolder.cstr(); }
  void SetCamera(DCamera* camera) override;
  void RenderAll() override;
  void RestoreState() override;
  void RenderWarp() override;
  void ResolveTarget() override;
  void RenderBloomMap() override;
  bool UpdateAutoExposure(float* exposure, float* luminance) override;
  void SetAutoExposure(float value) override;
  bool FinishFrame() override;
  void PaintEditTools(DEdgeBlend* edgeBlend) override;
  bool ProcessEditEvent(const QEvent* event) override;
  void ApplyShader(DShader* shader) override;

  // --- DRendererLink ---------------------------------------------------------
  DPipe* GetPipe() override { return pipe; }

  // --- Passes over the scene's blocks ---------------------------------------
  void RenderColor();
  void RenderDepth();
  void RenderShadowDepth();
  void RenderLights();
  void RenderVelocity();
  // The block loop of every pass, in the current pass mode.
  void RenderBlocks(WorldRenderBlock* blocks, int count);

  // --- Services for nodes and other painters -------------------------------
  // Uploads the uniforms of one of the shader's bound programs (Part of the
  // GPU parameters: see worldrenderer.cpp for the table). block may be null.
  void SetGPUParameters(DShader* shader, DGPUShader* program, const WorldRenderBlock* block);
  // Bright pass and three blur levels (made on the first RenderBloomMap).
  void BloomSetup();
  DCubeMap* GetCubeMap(int i) const;
  const char* GetFullscreenShaderPath() const { return fullscreenFolder.cstr(); }
  void SetFullscreenShaderPath(const char* folder) { fullscreenFolder = folder ? folder : ""; }
  void SetShaderFolder(const char* folder) { shaderFolder = folder ? folder : ""; }
  // Lighting off through the pipe.
  void SetInitState();
  // Returns every texture unit to a plain state.
  void DisableTextureUnits();

  // Obsolete entry points: refusals.
  void RenderObjects();
  void SortQuake3();

  // --- Single flag bits for hosts and console commands -----------------------
  void SetWireframe(bool on) { SetBit(FLAG_PAINT_WIREFRAME, on); }
  bool GetWireframe() const { return (flags & FLAG_PAINT_WIREFRAME) != 0; }
  void SetNormals(bool on) { SetBit(FLAG_PAINT_NORMALS, on); }
  bool GetNormals() const { return (flags & FLAG_PAINT_NORMALS) != 0; }
  void SetArrayElements(bool on) { SetBit(FLAG_ARRAY_ELEMENTS, on); }
  bool GetArrayElements() const { return (flags & FLAG_ARRAY_ELEMENTS) != 0; }
  void SetFog(bool on) { SetBit(FLAG_FOG_OFF, !on); }
  bool GetFog() const { return (flags & FLAG_FOG_OFF) == 0; }

  // --- Accessors --------------------------------------------------------------
  WorldMotionBlur* GetMotionBlur() const { return motionBlur; }
  WorldAutoExposure* GetAutoExposure() const { return autoExposure; }
  int GetPassMode() const { return passMode; }
  void SetPassMode(int m) { passMode = m; }
  int GetUnitsInUse() const { return unitsInUse; }
  float GetJitter(int i) const { return (i >= 0 && i < MAX_JITTER) ? jitter[i] : 0.0f; }
  int GetStencilShadowMode() const { return stencilShadowMode; }
  void SetStencilShadowMode(int m) { stencilShadowMode = m; }
  const int* GetBloomSize() const { return bloomSize; }
  DFBOTexture* GetBloomTarget(int i) const {
    return (i >= 0 && i <= BLOOM_LEVELS) ? bloomTarget[i] : nullptr;
  }
  const DMatrix4& GetPreviousView() const { return previousView; }
  const DMatrix4& GetPreviousProjection() const { return previousProjection; }
  int32_t GetFrameTime() const { return frameTime; }
  WorldRenderLight* GetCurrentLight() const { return currentLight; }
  const WorldDrawRecord& GetCurrentGeometry() const { return geometry; }
  WorldNode* GetCurrentNode() const { return currentNode; }

  // --- Steps of a block, public for nodes that draw part of themselves ------
  int SetupLayer(DShaderLayer* layer, DShader* shader);
  int SetupLayerTexture(DShaderLayer* layer);
  void SetupShaderState(DShader* shader, const WorldRenderBlock* block);
  void SetGeometry(WorldNode* node, const WorldDrawRecord* draw);
  void SetVertexArrays(DShader* shader);
  void SetColorAndTexCoordArrays(DShader* shader);
  void SetSkinArrays(const WorldRenderBlock* block);
  void PaintMultiTexture(const WorldRenderBlock* block);
  void PaintSinglePass(DShader* shader);
  void PaintFirstLayer(const WorldRenderBlock* block);
  void DrawElements();

 private:
  void SetBit(int32_t bit, bool on) {
    if (on) {
      flags |= bit;
    } else {
      flags &= ~bit;
    }
  }
  void SetupVelocityPrograms();
  void StoreViewMatrices();
  void PaintWireframe();
  void PaintVectors(const float* vectors, int stride);
  void ReleaseProgram(int32_t& ref);

  int32_t layerLimit;
  WorldMotionBlur* motionBlur;
  float jitter[MAX_JITTER];
  int32_t frameTime;
  WorldNode* currentNode;
  WorldDrawRecord geometry;
  int32_t unitsInUse;
  // Within a run of blocks of one shader (RenderBlocks): the shader whose
  // layers the last block set up in one pass and left in place, so the next
  // block of the run only changes its arrays; null when they must be set up.
  const DShader* preparedShader = nullptr;
  // The current colour is known to be white (set for geometry without vertex
  // colours and not changed since).
  bool colourWhite = false;
  // Buffer objects bound for the arrays and the indices. Inside the block
  // loop they stay bound from block to block (bound again only when they
  // change); everywhere else, and whenever the loop is left, both are 0, as
  // the code that sets client arrays expects.
  bool keepBuffers = false;
  uint32_t boundArray = 0, boundIndex = 0;
  // The driver draws with a base vertex (ARB_draw_elements_base_vertex).
  bool baseVertexDraws = false;
  // Inside the block loop, a piece whose arrays all lie in buffer objects
  // (DrawsFromBase) has its arrays pointed at the start of the buffers and
  // is drawn with its first vertex as the base vertex (baseVertex, 0 for
  // plain draws). The buffers the current arrays point into are kept in
  // arrays (arraysInBuffers: every array was in a buffer); a following block
  // of the run with the same buffers keeps the pointers (arraysKept) and
  // only draws.
  bool arraysInBuffers = false, arraysKept = false;
  WorldDrawRecord arrays;
  int32_t baseVertex = 0;
  bool DrawsFromBase(const WorldRenderBlock* block) const;
  bool SharesArrays(const WorldRenderBlock* block) const;
  // The draws of blocks that kept the arrays, gathered into one call
  // (nothing else changes between them); FlushDraws issues them, before
  // anything else is set or drawn.
  struct DrawBatch {
    uint32_t mode = 0;
    std::vector<int> count;  // GLsizei
    std::vector<const void*> offset;
    std::vector<int> base;  // GLint
  } batch;
  void FlushDraws();
  void BindArrayBuffer(uint32_t name);
  void BindIndexBuffer(uint32_t name);
  // Both bindings back to 0 and no more keeping (the block loop ends or
  // hands over to a node's own painting).
  void ReleaseBuffers();
  int32_t passMode;
  WorldRenderLight* currentLight;
  int32_t stencilShadowMode;
  DCubeMap* cubeMap[CUBE_MAPS];
  int32_t cubeMaps;
  qstring fullscreenFolder;
  qstring shaderFolder;
  DMatrix4 identity;
  DMatrix4 previousView;
  DMatrix4 previousProjection;
  DMatrix4 loopView;  // the model-view of the running block loop (cube-map layers)
  int32_t velocityVertex, velocityFragment;
  int32_t bloomSize[2];
  int32_t bloomVertex, bloomBright, bloomFilter;
  DFBOTexture* bloomTarget[BLOOM_LEVELS + 1];  // bright pass, then the blur levels
  WorldAutoExposure* autoExposure;
  int32_t emptyFragment;
};
