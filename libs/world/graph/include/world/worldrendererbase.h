// WorldRendererBase: what the scene (WorldScene) asks of the renderer it
// owns. The scene makes its renderer while it is created (through the
// factory given to its constructor), hands it the pipe, its statistics and
// itself, lets it read its settings, and then drives it view by view and
// frame by frame in the order that WorldScene documents. The renderer also
// owns the post effects (motion blur with its projector warp and blend mask,
// auto exposure, bloom); the scene reaches them only through the operations
// below.
//
// The renderer proper (WorldRenderer) derives from this class and from the
// graphics library's DRendererLink. This base is a renderer that draws
// nothing: it keeps the flag word and the statistics, installs the camera,
// and sorts the blocks by the renderer's block order, so a scene collects
// and sorts views without one. Every operation is virtual so that a real
// renderer, or a stand-in in tests, can take over any of them.
//
// Main thread only, inside the painting of a frame.
#pragma once

#include <cstdint>

class DCamera;
class DEdgeBlend;
struct QEvent;
class DPipe;
class DShader;
class QInfo;
class WorldScene;
struct WorldRenderBlock;

// The renderer's small statistics record.
struct WorldRenderStatistics {
  int32_t indices = 0;        // indices drawn in this view
  int32_t frame = 0;          // advanced by the scene after each rendered view
  int32_t drawCalls = 0;      // draw calls in this view
  int32_t opaqueBlocks = 0;   // as counted by SortBlocks: first layer's source factor GL_ONE
  int32_t blendedBlocks = 0;  // the rest
};

class WorldRendererBase {
 public:
  // Bits of the flag word that the scene and the nodes read.
  enum : int32_t {
    FLAG_SINGLE_PASS = 0x1,
    FLAG_PAINT_TRIANGLES = 0x2,
    FLAG_PAINT_NORMALS = 0x4,
    FLAG_PAINT_WIREFRAME = 0x8,
    FLAG_VELOCITY = 0x10,
    FLAG_FULL_SHADERS = 0x20,
    FLAG_ENVMAPS = 0x80,
    FLAG_VBO = 0x200,             // geode nodes put their models into buffer objects
    FLAG_SHADER_GLOBAL = 0x2000,  // WorldScene::LoadShaders passes it to the graphics library
    FLAG_PROJECTED_LIGHTS = 0x4000,
    FLAG_HDR = 0x8000,     // with the scene's auto-exposure switch: auto exposure runs
    FLAG_BLOOM = 0x10000,  // the bloom chain runs after each view
    // The flag word of a new renderer.
    INITIAL_FLAGS = 0x2B2,
  };

  WorldRendererBase();
  virtual ~WorldRendererBase();
  WorldRendererBase(const WorldRendererBase&) = delete;
  WorldRendererBase& operator=(const WorldRendererBase&) = delete;

  // --- Set-up, in the order WorldScene::Create calls them -----------------
  // Takes the scene's state cache (the base only stores it).
  virtual void Init(DPipe* pipe);
  // Makes the zeroed statistics record unless there is one.
  virtual void CreateStatistics();
  virtual void SetScene(WorldScene* scene);

  // --- Settings, in the order WorldScene::LoadSettings calls them --------
  // The auto exposure's keys under the prefix (prefix ".auto_exposure").
  virtual void LoadAutoExposureSettings(QInfo* info, const char* prefix);
  // The renderer's own keys under the prefix ("renderer"); true.
  virtual bool LoadSettings(QInfo* info, const char* prefix);
  // The GPU program folder the shadow mapper is given ("" in the base).
  virtual const char* GetShaderFolder() const;

  // --- One view (WorldScene::PrepareView and WorldScene::Render) ---------
  // Zeroes the per-view counts of the statistics.
  virtual void ResetStatistics();
  // Sets up the view for the camera. When it returns, the camera's
  // projection, far projection and modelview matrices must be the ones
  // installed: the scene builds its view-projection matrices and its
  // frustum from them. The base installs them with DCamera::SetupProjection.
  virtual void SetCamera(DCamera* camera);
  // Orders blocks by their node's size ratio, largest first (stable).
  virtual void SortBlocksBySize(WorldRenderBlock* blocks, int count);
  // Orders blocks for drawing (stable): by the shaders' own order, then by
  // vertex buffer (larger name first), then by camera distance: far to near
  // for blocks whose shader's first layer has the source factor GL_ONE,
  // near to far for the others. Counts opaque and blended blocks.
  virtual void SortBlocks(WorldRenderBlock* blocks, int count);
  // Draws the scene's collected blocks (colour, projected lights, velocity).
  virtual void RenderAll();
  // Returns OpenGL to the state the rest of the frame expects.
  virtual void RestoreState();
  // The motion blur's projector warp draws its per-view pass, when there is
  // one.
  virtual void RenderWarp();
  // Resolves the off-screen render target the frame is drawn into, when
  // there is one (multisampled colour and depth into their textures).
  virtual void ResolveTarget();
  // The bloom chain (called while FLAG_BLOOM is set).
  virtual void RenderBloomMap();
  // Adapts and measures the auto exposure (called while FLAG_HDR and the
  // scene's auto-exposure switch are on). True when it gave an exposure and
  // a measured luminance for the scene's shader parameters; the base gives
  // none.
  virtual bool UpdateAutoExposure(float* exposure, float* luminance);
  // Starts the auto exposure at a value (a track's own exposure): target,
  // exposure and filter; the base has no auto exposure.
  virtual void SetAutoExposure(float value);

  // --- One painted frame (WorldScene::EndFrame) ---------------------------
  // Whether the frame may be shown now: false while an accumulation blur is
  // still collecting passes or a frame grab is in progress. True in the base.
  virtual bool FinishFrame();
  // Before the swap: the projector warp in edit mode draws its control
  // points (with the scene's edge blend), the blend mask in edit mode draws
  // itself.
  virtual void PaintEditTools(DEdgeBlend* edgeBlend);
  // The keys and mouse of the projector warp or blend mask while one is
  // being edited (the warp first); true when the event was used. The base
  // has neither.
  virtual bool ProcessEditEvent(const QEvent* event);

  // --- Services for nodes that draw themselves ----------------------------
  // Prepares the pipe for the shader (none: a plain state).
  virtual void ApplyShader(DShader* shader);

  int32_t GetFlags() const { return flags; }
  void SetFlags(int32_t f) { flags = f; }
  void EnableFlags(int32_t mask) { flags |= mask; }
  void DisableFlags(int32_t mask) { flags &= ~mask; }
  WorldRenderStatistics* GetStatistics() const { return statistics; }
  DPipe* GetPipe() const { return pipe; }
  WorldScene* GetScene() const { return scene; }
  // The camera of the view being rendered.
  DCamera* GetCamera() const { return camera; }

 protected:
  int32_t flags;
  DPipe* pipe;
  WorldScene* scene;
  DCamera* camera;
  WorldRenderStatistics* statistics;  // owned

 private:
  // Room for the stable sorts (blocks, then two pointer arrays); made once
  // for the scene's block array.
  WorldRenderBlock* scratch;
  int scratchSize;
  bool EnsureScratch(int count);
  template <class Before>
  void Sort(WorldRenderBlock* blocks, int count, Before before);
};

// Makes the scene's renderer; the scene owns what it returns. Null makes
// the scene fall back to a WorldRendererBase.
typedef WorldRendererBase* (*WorldRendererFactory)();
