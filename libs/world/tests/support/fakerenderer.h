// A renderer for the scene tests that draws nothing and counts what the
// scene hands it: views, cameras, blocks, passes and frames. Blocks of nodes
// that draw themselves are painted (their Paint is called) in RenderAll, as
// the real renderer does.
#pragma once

#include <world/worldrendererbase.h>

#include <string>
#include <vector>

class DShader;
class WorldGraphicsNode;

class FakeRenderer : public WorldRendererBase {
 public:
  FakeRenderer();
  ~FakeRenderer() override;

  // The renderer the last scene made through Make (the scene owns it).
  static FakeRenderer* last;
  static WorldRendererBase* Make();

  void Init(DPipe* pipe) override;
  void LoadAutoExposureSettings(QInfo* info, const char* prefix) override;
  bool LoadSettings(QInfo* info, const char* prefix) override;
  const char* GetShaderFolder() const override { return "data/renderer/shaders"; }
  void SetCamera(DCamera* camera) override;
  void SortBlocksBySize(WorldRenderBlock* blocks, int count) override;
  void SortBlocks(WorldRenderBlock* blocks, int count) override;
  void RenderAll() override;
  void RestoreState() override { restores++; }
  void RenderWarp() override { warps++; }
  void ResolveTarget() override { resolves++; }
  void RenderBloomMap() override { blooms++; }
  bool UpdateAutoExposure(float* exposure, float* luminance) override;
  bool FinishFrame() override;
  void PaintEditTools(DEdgeBlend* edgeBlend) override;
  void ApplyShader(DShader* shader) override;

  int inits = 0, cameras = 0, sizeSorts = 0, sorts = 0, renders = 0, restores = 0, warps = 0, resolves = 0,
      blooms = 0, exposures = 0, finishes = 0, editTools = 0;
  // Far plane of each camera as it was handed over.
  std::vector<float> cameraFar;
  // Blocks handed to SortBlocks in the last view, and their nodes.
  int sortedCount = 0;
  std::vector<WorldGraphicsNode*> sortedNodes;
  // Shaders applied for self-painting nodes.
  std::vector<DShader*> applied;
  // Settings prefixes seen.
  std::vector<std::string> settings;
  // What UpdateAutoExposure and FinishFrame answer.
  bool exposureResult = false;
  float exposure = 0, luminance = 0;
  bool frameComplete = true;
};
