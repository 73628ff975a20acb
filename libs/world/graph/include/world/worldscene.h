// WorldScene: owns everything that turns the node tree into pictures: the
// list of root nodes, the scene camera, the camera manager with its frame
// ports, the view frustum, the OpenGL state cache, the render world of
// shaders, the renderer (with its post effects), the shadow mapper, the
// frame-rate counter and an adaptive detail control. It keeps ten named
// variables that nodes write and GPU programs read, the fog, shader
// parameter and sun records that other parts fill, and fixed arrays of
// 3,000 render blocks and 500 render lights for one view.
//
// The frame road of a host that paints through the scene:
//   per 1 ms simulation step  Update(0.001)
//   per painted frame         UpdateCameraManager, the shadow maps (which
//                             collect per light view with PrepareView),
//                             extra passes through Render, then
//                             RenderCameraManager (Render per frame port),
//                             and EndFrame (swap, detail control, the
//                             post-frame pass, the frame-rate counter).
//
// Ownership: the scene owns its parts (the renderer it makes through the
// factory given to its constructor); it never owns nodes. Nodes should be
// deleted before the scene; those still there are reported and cut loose.
//
// Threads: everything runs on the main thread, except that the engine may
// call Update from its physics thread. The scene takes no lock: tree changes
// (AddNode, node destruction, DestroyTree) must not overlap Update; the
// engine makes them while the simulation is paused or under its physics
// lock.
#pragma once

#include <marl/dcamera.h>
#include <marl/dmatrix4.h>
#include <tessel/qstring.h>
#include <tessel/qtimer.h>
#include <world/worldfog.h>
#include <world/worldrenderblock.h>
#include <world/worldrendererbase.h>
#include <world/worldrenderlight.h>

#include <cstdint>

class DCameraManager;
class DEdgeBlend;
struct QEvent;
class DFPS;
class WorldCollectOrder;
class WorldViewPlanes;
class DFrustum;
class DPipe;
class DWorld;
class QDraw;
class QInfo;
class WorldDetailControl;
class WorldLightObject;
class WorldNode;
class WorldShadowMapper;
struct WorldShaderParams;
struct WorldSunRecord;
struct WorldTraversal;

class WorldScene {
 public:
  enum : uint32_t {
    FLAG_LOD = 0x1,                 // levels of detail enabled
    FLAG_AUTO_EXPOSURE = 0x2,       // "<prefix>.auto_exposure.enable"
    FLAG_UPDATE_STALE = 0x100,      // the update list is rebuilt before its next use
    FLAG_POST_FRAME_STALE = 0x200,  // likewise the post-frame visits
    FLAG_ORDER_STALE = 0x400,       // likewise the collection's visiting order
  };
  enum {
    MAX_RENDER_BLOCKS = 3000,
    MAX_RENDER_LIGHTS = 500,
    MAX_VARS = 10,
    MAX_POST_FRAME_VISITS = 1000,
  };
  // Variable types.
  enum { VAR_FLOAT = 0, VAR_INT = 1 };

  // The race scene's sun-light set-up: sets the fixed-function light 0 from
  // the track's sun and fills the sun record. Render calls it after the
  // collection of each view.
  typedef void (*SunLightProc)(WorldScene* scene, void* user);

  // Makes every part (Create). The renderer comes from the factory; without
  // one the scene uses a WorldRendererBase, which collects and sorts views
  // but draws nothing.
  explicit WorldScene(WorldRendererFactory makeRenderer = nullptr);
  ~WorldScene();
  WorldScene(const WorldScene&) = delete;
  WorldScene& operator=(const WorldScene&) = delete;

  // --- Settings ------------------------------------------------------------
  // The keys under the prefix (the engine passes "renderer"): the
  // auto-exposure switch, the auto exposure's, the renderer's and the
  // shadow mapper's keys.
  void LoadSettings(QInfo* info, const char* prefix);
  // Loads a shader file into the render world; the renderer's flag 0x2000
  // becomes the graphics global's flag 8 first.
  void LoadShaders(const char* path);

  // --- The tree ------------------------------------------------------------
  // Links the node as the parent's first child (without a parent: as the
  // first root node), propagates its kind and marks the lists stale. A node
  // that is already linked, a parent inside the node's own subtree, or a
  // node or parent of another scene is refused with a warning (false).
  bool AddNode(WorldNode* node, WorldNode* parent = nullptr);
  // The first node, depth first, whose name equals the text exactly.
  WorldNode* FindNode(const char* name) const;
  // The tree through qdbg, one line per node.
  void PrintTree(const char* title) const;
  int CountNodes() const;
  // Reports nodes that are still present, and cuts every node of this scene
  // loose (their destructors then leave the links alone). Deletes no node.
  void DestroyTree();
  WorldNode* GetRoot() const { return root; }

  // --- Per simulation step -------------------------------------------------
  // Update(dt) on every node of the update list (the first root node, then
  // every node with FLAG_UPDATE, depth first, disabled ones included), then
  // the frame ports' directors and their current cameras.
  void Update(float dt);
  // Animate(dt) on every node of the update list.
  void Animate(float dt);

  // --- Per camera view -----------------------------------------------------
  // Collects the render blocks of one view through the camera and hands
  // them to the renderer sorted. The shadow mapper calls it for its light
  // views too.
  void PrepareView(DCamera* camera);
  // Renders the tree through the scene camera: collection, the sun-light
  // hook, the renderer's passes and post effects.
  void Render();
  // Once per painted frame before rendering: the per-frame update of every
  // frame port's current camera (unless frozen). False without frame ports.
  bool UpdateCameraManager();
  // Render for each frame port through the scene camera, which takes the
  // port's camera first and gives it back afterwards.
  void RenderCameraManager();

  // --- Per painted frame ---------------------------------------------------
  // Unless the renderer's post effects hold the frame back: their edit
  // tools, the buffer swap of the drawing window, the detail control, the
  // post-frame pass and the frame-rate counter.
  void EndFrame();
  void PostFrame();

  // --- Blocks, lights, variables ------------------------------------------
  // The next render block of the view, words 3 to 7 zeroed. With all 3,000
  // in use it warns and hands out the last one again.
  WorldRenderBlock* ReserveRenderBlock();
  // The next render light, owned by the node, identity matrix. With all 500
  // in use it warns and hands out the last one again.
  WorldRenderLight* ReserveRenderLight(WorldNode* owner);
  // A new variable (VAR_INT or VAR_FLOAT) with value 0; its index, or -1
  // with 10 defined.
  int AddVar(const char* name, int type);
  int FindVar(const char* name) const;
  void SetVarInt(int index, int value);
  void SetVarFloat(int index, float value);
  int GetVarInt(int index) const;
  float GetVarFloat(int index) const;
  // Not offered by name: report and give 0.
  int GetVarInt(const char* name) const;
  float GetVarFloat(const char* name) const;
  int GetVarCount() const { return vars; }
  const char* GetVarName(int index) const;
  int GetVarType(int index) const;

  // --- Hooks ----------------------------------------------------------------
  void SetSunLightProc(SunLightProc proc, void* user) {
    sunLightProc = proc;
    sunLightUser = user;
  }

  // --- Accessors -------------------------------------------------------------
  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t mask) { flags |= mask; }
  void ClearFlags(uint32_t mask) { flags &= ~mask; }
  bool IsLODEnabled() const { return (flags & FLAG_LOD) != 0; }
  WorldRendererBase* GetRenderer() const { return renderer; }
  DWorld* GetRenderWorld() const { return renderWorld; }
  DPipe* GetPipe() const { return pipe; }
  DFrustum* GetFrustum() const { return frustum; }
  DCamera* GetCamera() { return &camera; }
  DCameraManager* GetCameraManager() const { return cameraManager; }
  DFPS* GetFPS() const { return fps; }
  WorldDetailControl* GetDetailControl() const { return detail; }
  WorldShadowMapper* GetShadowMapper() const { return shadowMapper; }
  // The projector edge blend.
  DEdgeBlend* GetEdgeBlend() const { return edgeBlend; }
  // Hands a key or mouse event to the projector warp or blend mask while
  // one is being edited; true when it was used (the host then leaves it).
  bool ProcessEditEvent(const QEvent* event);
  // The projector warp's and blend mask's editing aids over the finished
  // frame (EndFrame does this before the swap; hosts that swap themselves
  // call it).
  void PaintEditTools();
  WorldLightObject* GetLightObject() const { return lightObject; }
  WorldShaderParams* GetShaderParams() const { return shaderParams; }
  WorldSunRecord* GetSun() const { return sun; }
  WorldFog& GetFog() { return fog; }
  // The application window the scene draws into and swaps (none without an
  // application).
  QDraw* GetWindow() const { return window; }
  WorldRenderBlock* GetRenderBlocks() const { return blocks; }
  int GetRenderBlockCount() const { return blockCount; }
  WorldRenderLight* GetRenderLights() const { return lights; }
  int GetRenderLightCount() const { return lightCount; }
  // Camera projection x modelview of the last view, the same with the
  // camera's far projection, and the current model-view-projection the
  // renderer writes.
  const DMatrix4& GetViewProjection() const { return viewProjection; }
  const DMatrix4& GetFarViewProjection() const { return farViewProjection; }
  DMatrix4& GetModelViewProjection() { return modelViewProjection; }
  // Milliseconds the last collection took.
  int GetCollectionTime() const { return collectionTime; }

 private:
  friend class WorldNode;
  struct Var {
    qstring name;
    int32_t type;
    union {
      int32_t i;
      float f;
    } value;
  };

  void Create();
  void SetRoot(WorldNode* n) { root = n; }
  void MarkListsStale() { flags |= FLAG_UPDATE_STALE | FLAG_POST_FRAME_STALE | FLAG_ORDER_STALE; }
  // k: the index of first in the visiting order, or -1 (order not known).
  void Collect(WorldNode* first, WorldTraversal* traversal, int k);
  void BuildUpdateList();
  void FindPostFrameNodes(WorldNode* first);

  WorldNode* root;
  QTimer renderTimer;
  uint32_t flags;
  QDraw* window;
  DWorld* renderWorld;
  WorldRendererBase* renderer;
  WorldRendererFactory makeRenderer;
  WorldShadowMapper* shadowMapper;
  WorldShaderParams* shaderParams;
  WorldFog fog;
  WorldSunRecord* sun;
  WorldLightObject* lightObject;
  DCamera camera;
  DCameraManager* cameraManager;
  DFrustum* frustum;
  WorldViewPlanes* viewPlanes;      // the frustum's planes as the collection tests them
  WorldCollectOrder* collectOrder;  // the nodes in visiting order (for fetching ahead)
  DPipe* pipe;
  DFPS* fps;
  WorldRenderBlock* blocks;  // MAX_RENDER_BLOCKS
  int32_t blockCount;
  WorldRenderLight* lights;  // MAX_RENDER_LIGHTS
  int32_t lightCount;
  WorldDetailControl* detail;
  DEdgeBlend* edgeBlend;  // the projector edge blend
  DMatrix4 viewProjection;
  DMatrix4 farViewProjection;
  DMatrix4 modelViewProjection;
  Var var[MAX_VARS];
  int32_t vars;
  WorldNode** visitNode;  // MAX_POST_FRAME_VISITS
  uint8_t* visitLeave;    // 0 enter, 1 leave
  int32_t visits;
  int32_t collectionTime;
  WorldNode* updateHead;
  SunLightProc sunLightProc;
  void* sunLightUser;
  // The detail factor of the view being collected.
  float viewDetail;
};
