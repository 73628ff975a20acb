/*
 * Keeps a tree of nodes and drives it through a frame. Update() and Animate() walk a linked list
 * of flagged nodes; Render() has PrepareView() and Collect() gather the tree into fixed block and
 * light arrays, then lets the renderer draw; EndFrame() shows the result and runs the post-frame
 * visits. These walks use cached lists, rebuilt when next needed once their stale flag is set, so
 * code that changes the tree must mark them stale. RenderCameraManager() runs Render() per
 * frameport by copying that port's camera into the scene's and back.
 */
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dedgeblend.h>
#include <marl/dfps.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dfrustum.h>
#include <marl/dglobal.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dworld.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <world/worlddetailcontrol.h>
#include <world/worldgraphicsnode.h>
#include <world/worldlightobject.h>
#include <world/worldnode.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldshadowmapper.h>
#include <world/worldsunrecord.h>
#include <world/worldtransformationnode.h>
#include <world/worldtraversal.h>

#include "worldcollectorder.h"
#include "worldviewplanes.h"

#include <cmath>
#include <string>

namespace {
// Global flag of the graphics library that mirrors renderer flag 0x2000.
constexpr int32_t kGlobalShaderFlag = 8;

// A null prefix counts as empty, but rest must not be null. Key("gfx", ".edge_blend") gives
// "gfx.edge_blend".
std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// DMatrix4::TransformProjected with the same sums in the same order; the
// division by a w of exactly 1 (every affine placement) changes nothing and
// is left out.
inline void TransformProjected(const DMatrix4& matrix, const DVector3& p, DVector3* out) {
  // Elements lie column by column: m[0], m[4] and m[8] weigh x, y and z for the x result, and
  // m[12] to m[14] are the translation.
  const float* m = matrix.m;
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z, y = m[1] * p.x + m[5] * p.y + m[9] * p.z,
        z = m[2] * p.x + m[6] * p.y + m[10] * p.z;
  x += m[12];
  y += m[13];
  z += m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (w != 1.0f) {
    x /= w;
    y /= w;
    z /= w;
  }
  // Written last, after p has been read for w, so out may be the same vector as p.
  out->Set(x, y, z);
}

// Climbs the parent links from b, so the cost is b's depth. AddNode() uses it to refuse hanging a
// node below itself, which would close a loop that the recursive walks could not leave.
bool IsAncestorOrSelf(const WorldNode* a, const WorldNode* b) {
  for (const WorldNode* n = b; n; n = n->GetParent())
    if (n == a) return true;
  return false;
}

// Tests a node before its children and its subtree before the next sibling, so of several nodes
// with the same name the first in that order is found.
WorldNode* FindDepthFirst(WorldNode* first, const char* name) {
  for (WorldNode* n = first; n; n = n->GetNext()) {
    if (n->GetNameString() == name) return n;
    if (WorldNode* found = FindDepthFirst(n->GetFirstChild(), name)) return found;
  }
  return nullptr;
}

// Loops over siblings and recurses for children, so stack use follows the depth of the tree and
// not its breadth. A node with two leaf children counts 3.
int CountDepthFirst(const WorldNode* first) {
  int count = 0;
  for (const WorldNode* n = first; n; n = n->GetNext()) count += 1 + CountDepthFirst(n->GetFirstChild());
  return count;
}

void PrintDepthFirst(const WorldNode* first, int depth) {
  std::string indent;
  for (int i = 0; i < depth; i++) indent += "| ";
  for (const WorldNode* n = first; n; n = n->GetNext()) {
    qdbg("%s- %s (%s) (%p, parent=%p, child=%p, next=%p, prev=%p)\n", indent.c_str(), n->GetName(),
         n->TypeName(), static_cast<const void*>(n), static_cast<const void*>(n->GetParent()),
         static_cast<const void*>(n->GetFirstChild()), static_cast<const void*>(n->GetNext()),
         static_cast<const void*>(n->GetPrev()));
    PrintDepthFirst(n->GetFirstChild(), depth + 1);
  }
}

// Appends every node with FLAG_UPDATE below and after first (depth first)
// to the list ending at *tail; the root is already in it.
void AppendUpdateNodes(WorldNode* first, WorldNode* root, WorldNode** tail) {
  for (WorldNode* n = first; n; n = n->GetNext()) {
    // The root is already the head of the list; appending it again would link the list into a
    // loop.
    if (n != root && n->HasFlags(WorldNode::FLAG_UPDATE)) {
      // The link may still hold a value from an earlier list. It is cleared so that the last node
      // appended ends the list.
      n->SetUpdateNext(nullptr);
      (*tail)->SetUpdateNext(n);
      *tail = n;
    }
    // The tail is shared by address, so nodes found below n are linked in before n's later
    // siblings.
    AppendUpdateNodes(n->GetFirstChild(), root, tail);
  }
}
}  // namespace

// Create() runs last, so that the objects it hands this scene to find the fields initialised. The
// update list and the post-frame visits start empty, which fits a tree without nodes.
WorldScene::WorldScene(WorldRendererFactory makeRenderer_)
    : root(nullptr),
      flags(FLAG_LOD | FLAG_ORDER_STALE),
      window(nullptr),
      renderWorld(nullptr),
      renderer(nullptr),
      makeRenderer(makeRenderer_),
      shadowMapper(nullptr),
      shaderParams(nullptr),
      sun(nullptr),
      lightObject(nullptr),
      cameraManager(new DCameraManager()),
      frustum(nullptr),
      viewPlanes(nullptr),
      collectOrder(nullptr),
      pipe(nullptr),
      fps(nullptr),
      blocks(new WorldRenderBlock[MAX_RENDER_BLOCKS]()),
      blockCount(0),
      lights(new WorldRenderLight[MAX_RENDER_LIGHTS]),
      lightCount(0),
      detail(nullptr),
      edgeBlend(nullptr),
      vars(0),
      visitNode(new WorldNode*[MAX_POST_FRAME_VISITS]()),
      visitLeave(new uint8_t[MAX_POST_FRAME_VISITS]()),
      visits(0),
      collectionTime(0),
      updateHead(nullptr),
      sunLightProc(nullptr),
      sunLightUser(nullptr),
      viewDetail(1.0f) {
  for (Var& v : var) {
    v.type = VAR_FLOAT;
    v.value.i = 0;
  }
  renderTimer.Start();
  Create();
}

// Makes the remaining helpers. Other methods use most of them without a null test, so they must
// exist when this returns; the pipe must come before renderer->Init(), which takes it.
void WorldScene::Create() {
  viewProjection.SetIdentity();
  farViewProjection.SetIdentity();
  modelViewProjection.SetIdentity();
  renderWorld = new DWorld();
  // No factory, or one that returns null, falls back to the base renderer, so renderer is set from
  // here on.
  renderer = makeRenderer ? makeRenderer() : nullptr;
  if (!renderer) renderer = new WorldRendererBase();
  shaderParams = new WorldShaderParams();
  frustum = new DFrustum();
  viewPlanes = new WorldViewPlanes();
  collectOrder = new WorldCollectOrder();
  pipe = new DPipe();
  shadowMapper = new WorldShadowMapper(this);
  renderer->Init(pipe);
  renderer->CreateStatistics();
  renderer->SetScene(this);
  // The back-buffer canvas window when the application made one, else its
  // shell.
  if (app) window = app->GetBC() ? static_cast<QDraw*>(app->GetBC()) : static_cast<QDraw*>(app->GetShell());
  // Without a window of positive size the camera keeps the viewport and aspect it was built with,
  // and a height of 0 never becomes a divisor. A window of 1280 by 720 gives an aspect of about
  // 1.78.
  if (window && window->GetWidth() > 0 && window->GetHeight() > 0) {
    camera.viewportWidth = window->GetWidth();
    camera.viewportHeight = window->GetHeight();
    camera.aspect = float(window->GetWidth()) / float(window->GetHeight());
  }
  camera.zNear = 0.2f;
  camera.zFar = 10000.0f;
  // One global pointer serves the whole process, so a scene made later takes it over. That is why
  // the destructor clears it only while it still names this scene's world.
  marlGetDGlobal()->shaderWorld = renderWorld;
  sun = new WorldSunRecord();
  lightObject = new WorldLightObject();
  lightObject->Setup();
  detail = new WorldDetailControl();
  edgeBlend = new DEdgeBlend();
  fps = new DFPS(DFPS::METHOD_AVERAGE);
}

// window is not deleted, as Create() borrowed it from the application. DestroyTree() must run
// before the visit arrays go and while the node links can still be followed.
WorldScene::~WorldScene() {
  qdbg("WorldScene:dtor\n");
  delete frustum;
  delete viewPlanes;
  delete collectOrder;
  // The graphics library stops naming the render world before it goes.
  if (DGlobal* g = marlPeekDGlobal())
    if (g->shaderWorld == renderWorld) g->shaderWorld = nullptr;
  delete renderWorld;
  delete renderer;
  delete shaderParams;
  delete pipe;
  delete fps;
  delete detail;
  delete sun;
  delete lightObject;
  delete edgeBlend;
  delete shadowMapper;
  delete cameraManager;
  DestroyTree();
  delete[] blocks;
  delete[] lights;
  delete[] visitNode;
  delete[] visitLeave;
}

// --- Settings ----------------------------------------------------------------

void WorldScene::LoadSettings(QInfo* info, const char* prefix) {
  // Without an info nothing changes. Keys are the prefix plus a suffix, and auto exposure is
  // switched off when its key is absent.
  if (!info) return;
  edgeBlend->LoadSettings(info, Key(prefix, ".edge_blend").c_str());
  if (info->GetBool(Key(prefix, ".auto_exposure.enable").c_str(), false)) {
    flags |= FLAG_AUTO_EXPOSURE;
  } else {
    flags &= ~FLAG_AUTO_EXPOSURE;
  }
  renderer->LoadAutoExposureSettings(info, Key(prefix, ".auto_exposure").c_str());
  renderer->LoadSettings(info, prefix);
  // Comes after the renderer's own settings, so that the shader folder passed on is the one in
  // force once they are loaded.
  shadowMapper->LoadSettings(info, Key(prefix, ".shadowmapping").c_str(), renderer->GetShaderFolder());
}

// Brings the library's global flag in line with the renderer before the shaders load, leaving the
// other global flags as they are.
void WorldScene::LoadShaders(const char* path) {
  DGlobal* g = marlGetDGlobal();
  if (renderer->GetFlags() & WorldRendererBase::FLAG_SHADER_GLOBAL) {
    g->flags |= kGlobalShaderFlag;
  } else {
    g->flags &= ~kGlobalShaderFlag;
  }
  renderWorld->LoadShaders(path);
}

// --- The tree ------------------------------------------------------------------

bool WorldScene::AddNode(WorldNode* node, WorldNode* parent) {
  // Links node as the first child of parent, or at the top level when parent is null. A refused
  // node leaves the tree as it was and gives false.
  if (!node) return false;
  WorldNode::Guard(node);
  if (parent) WorldNode::Guard(parent);
  // A lone root has no parent and no siblings, so its links look free; the comparison with root
  // catches it.
  bool linked = node->parent || node->next || node->prev || root == node;
  if (linked || node->scene != this ||
      (parent && (parent->scene != this || IsAncestorOrSelf(node, parent)))) {
    qwarn("WorldScene:AddNode(%s); node is already linked or belongs to another scene; refused",
          node->GetName());
    return false;
  }
  // Inserting at the front needs no walk over the siblings, but reverses the order: adding A, B
  // and C under one parent leaves C, B, A.
  WorldNode* first = parent ? parent->firstChild : root;
  node->SetParent(parent);
  node->SetNext(first);
  if (first) first->SetPrev(node);
  if (parent) {
    parent->SetFirstChild(node);
  } else {
    root = node;
  }
  // Needs the parent link in place. Collect() goes below a node only if its subtreeKindMask has
  // KIND_GRAPHICS, so a mask left out of date would keep new graphics nodes from being drawn.
  node->PropagateKind();
  MarkListsStale();
  return true;
}

WorldNode* WorldScene::FindNode(const char* name) const {
  if (!name) return nullptr;
  return FindDepthFirst(root, name);
}

void WorldScene::PrintTree(const char* title) const {
  qdbg("WorldScene (%s)\n", title ? title : "");
  qdbg("-------------------------\n");
  PrintDepthFirst(root, 0);
}

int WorldScene::CountNodes() const {
  return CountDepthFirst(root);
}

// Expects an empty tree and reports nodes that remain, printing them while they are still linked.
// The destructor calls this after deleting the renderer, the collect order and other helpers, so
// nothing here may use those.
void WorldScene::DestroyTree() {
  if (root) {
    qerr("WorldScene:DestroyTree(); nodes still present in the tree!");
    PrintTree("WorldScene:DestroyTree()");
  }
  // Every node of this scene, linked or not, lets go of it.
  WorldNode::ForgetScene(this);
  // The root, the update list and the visits lead to nodes that have let go of the scene, so they
  // are reset together.
  MarkListsStale();
  root = nullptr;
  updateHead = nullptr;
  visits = 0;
}

// --- Per simulation step ---------------------------------------------------------

void WorldScene::BuildUpdateList() {
  // The root heads the list whether or not it has FLAG_UPDATE, which gives the tail a node to
  // start from. With root A unflagged and children B flagged, C unflagged and D flagged, the list
  // is A, B, D.
  updateHead = root;
  if (!root) return;
  WorldNode* tail = root;
  root->SetUpdateNext(nullptr);
  AppendUpdateNodes(root, root, &tail);
}

void WorldScene::Update(float dt) {
  if (flags & FLAG_UPDATE_STALE) {
    BuildUpdateList();
    flags &= ~FLAG_UPDATE_STALE;
  }
  // updateNext is read after the stale test, so a node that deletes itself in its Update() is not
  // touched again.
  for (WorldNode* n = updateHead; n; n = n->updateNext) {
    n->Update(dt);
    // A node that changed the tree (deleted or attached a node) ends this
    // step's walk: the list is rebuilt before the next one.
    if (flags & FLAG_UPDATE_STALE) break;
  }
  // Directors and cameras step after the nodes, so a camera that follows a node can use this
  // step's position. This part runs even when the walk above was cut short.
  DFramePortList* ports = cameraManager->GetFramePorts();
  for (int i = 0; i < ports->GetCount(); i++) {
    DDirector* d = ports->Get(i)->GetDirector();
    if (!d) continue;
    d->Step(dt);
    if (DCamera* c = d->GetCurrentCamera()) c->Step(dt);
  }
}

// Shares the list and its stale flag with Update(): whichever runs first after a change rebuilds
// it. When the walk breaks off, the nodes after that point miss this call.
void WorldScene::Animate(float dt) {
  if (flags & FLAG_UPDATE_STALE) {
    BuildUpdateList();
    flags &= ~FLAG_UPDATE_STALE;
  }
  for (WorldNode* n = updateHead; n; n = n->updateNext) {
    n->Animate(dt);
    if (flags & FLAG_UPDATE_STALE) break;
  }
}

// --- Per camera view --------------------------------------------------------------

void WorldScene::PrepareView(DCamera* cam) {
  // Nodes append their blocks and lights while being collected, so the caller must have set both
  // counts to 0, as Render() does.
  if (!cam) return;
  float f = detail->GetDetail();
  viewDetail = f;
  // Above detail 1 the view reaches further; the camera keeps its own far
  // plane (it is put back below), so the reach does not grow frame by frame.
  const float ownFar = cam->zFar;
  // Detail 1.5 gives a factor of 1 + 0.5 * 0.5 = 1.25, so a far plane of 10000 reaches 12500 in
  // this view.
  if (f > 1) cam->zFar *= 1 + (f - 1) * 0.5f;

  WorldTraversal t;
  // Lets a top-level placement put off copying its matrices until Collect() reaches a node below
  // it that needs them.
  t.lazyPlacements = true;
  t.camera = cam;
  cam->GetFrom(&t.eye);
  renderer->ResetStatistics();
  // Must follow the change of zFar and precede the products below, which read the camera's
  // matrices for this view.
  renderer->SetCamera(cam);
  viewProjection.Product(cam->projection, cam->modelView);
  farViewProjection.Product(cam->farProjection, cam->modelView);
  const float* mv = cam->modelView.m;
  t.viewDirection.Set(mv[8], mv[9], -mv[10]);
  // The frustum of the view just installed: the camera's projection and
  // modelview are what OpenGL now holds, so no read-back is needed.
  frustum->offset.SetToZero();
  frustum->SetFromMatrix(viewProjection);
  // Copies the planes out of the frustum, so it must follow SetFromMatrix(); Collect() tests
  // against this copy.
  viewPlanes->Set(*frustum);

  // Cleared before Collect(), which may set the flag again on meeting a node the order does not
  // expect. That rebuild waits for the next view.
  if (flags & FLAG_ORDER_STALE) {
    collectOrder->Build(root);
    flags &= ~FLAG_ORDER_STALE;
  }
  Collect(root, &t, 0);

  // Below detail 1 a share of the blocks is dropped: 200 blocks at detail 0.75 leave 150. The sort
  // by size must come before the cut, as it decides which blocks fall off the end; SortBlocks()
  // then sets the final order of the rest.
  if (f < 1) {
    renderer->SortBlocksBySize(blocks, blockCount);
    blockCount = int32_t(float(blockCount) * f);
  }
  renderer->SortBlocks(blocks, blockCount);
  cam->zFar = ownFar;
}

// Loops over siblings and recurses for children. In the order a node's first child is at k + 1,
// and end is the index just past its subtree, where the next sibling sits: for A with leaves B and
// C the indices are 0, 1 and 2, and A's end is 3. The order serves prefetching, so losing k does
// not change which nodes are visited.
void WorldScene::Collect(WorldNode* first, WorldTraversal* t, int k) {
  const WorldViewPlanes& vp = *viewPlanes;
  const WorldCollectOrder& order = *collectOrder;
  // k: the index of n in the visiting order while the order matches the
  // tree, else -1.
  for (WorldNode* n = first; n; n = n->next, k = k >= 0 ? order[k].end : -1) {
    if (k >= 0) {
      // The range is tested first, since in a tree that has grown k can lie past the end of the
      // order.
      if (k < order.GetCount() && order[k].node == n) {
        order.Prefetch(k + WorldCollectOrder::AHEAD);
      } else {
        // The tree differs from the order: rebuilt for the next view,
        // unless a node chose its child for this view (levels of detail).
        if (!n->parent || !(n->parent->flags & WorldNode::FLAG_CHOOSES_CHILD)) flags |= FLAG_ORDER_STALE;
        // Once lost, the index stays -1 for the remaining siblings and for what lies below them.
        k = -1;
      }
    }
    // A disabled node is passed over with its whole subtree and gets neither Enter() nor Leave().
    if (!(n->flags & WorldNode::FLAG_ENABLED)) continue;
    bool culled = false;
    if ((n->flags & (WorldNode::FLAG_CULL_BOX | WorldNode::FLAG_GRAPHICS)) ==
        (WorldNode::FLAG_CULL_BOX | WorldNode::FLAG_GRAPHICS)) {
      WorldGraphicsNode* g = static_cast<WorldGraphicsNode*>(n);
      const DBox& box = g->box;
      DVector3 c;
      float r = -1;  // measured when needed
      if (t->depth > 0) {
        // Below a transformation: the sphere of twice the radius around the
        // centre in world space. A pending placement is the whole model.
        const DVector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                              (box.min.z + box.max.z) * 0.5f);
        // Reads the pending placement without resolving it, so if the nodes below it are culled
        // the matrices are not copied at all.
        TransformProjected(t->pending ? t->pending->local : t->model, centre, &c);
        r = box.GetRadius();
        // r is in the node's own units, and the factor 2 is the margin for placements that scale.
        // With a radius of 3 the node is culled once its centre lies 6 or more behind a plane.
        culled = vp.SphereOutside(c, 2 * r);
      } else {
        // Outside any transformation the box is already in world space and is tested directly; the
        // centre is worked out just for nodes that stay.
        culled = vp.BoxOutside(box);
        if (!culled)
          c.Set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                (box.min.z + box.max.z) * 0.5f);
      }
      if (!culled) {
        // Distance runs from the eye to the box centre. The ratio is needed below detail 1, when
        // PrepareView() sorts by size: radius 5 at distance 100 gives 0.05.
        float d = t->eye.DistanceTo(c);
        g->distance = d;
        if (viewDetail < 1) g->sizeRatio = (r < 0 ? box.GetRadius() : r) / d;
      }
    }
    if (!culled) {
      // Every node but a placement reads the model as it is.
      if (t->pending && !(n->flags & WorldNode::FLAG_PLACEMENT)) t->Resolve();
      int result = n->Enter(t);
      // Enter may choose the child (level-of-detail nodes): read it after.
      if (result != WorldNode::ENTER_SKIP_CHILDREN && (n->subtreeKindMask & WorldNode::KIND_GRAPHICS) &&
          n->firstChild)
        Collect(n->firstChild, t, k >= 0 ? k + 1 : -1);
    }
    // An enabled node gets Leave() even when it was culled and Enter() did not run, so an override
    // that undoes the work of Enter() has to tell the two cases apart.
    n->Leave(t);
  }
}

void WorldScene::Render() {
  if (!root) return;
  renderTimer.Restart();
  // Both arrays are refilled from the start for each view, so blocks and lights handed out for an
  // earlier view are overwritten.
  blockCount = 0;
  lightCount = 0;
  PrepareView(&camera);
  collectionTime = renderTimer.GetMilliSeconds();
  // Called between collecting and drawing, when this view's lights and blocks are known and can
  // still be changed.
  if (sunLightProc) sunLightProc(this, sunLightUser);
  renderer->RenderAll();
  renderer->RestoreState();
  renderer->RenderWarp();
  renderer->ResolveTarget();
  const int32_t rflags = renderer->GetFlags();
  if (rflags & WorldRendererBase::FLAG_BLOOM) renderer->RenderBloomMap();
  // Needs the renderer's HDR flag as well as the scene's own setting. RenderAll() has already run,
  // so new values are for later views, and the old ones stay when UpdateAutoExposure() returns
  // false.
  if ((rflags & WorldRendererBase::FLAG_HDR) && (flags & FLAG_AUTO_EXPOSURE)) {
    float exposure = 0, luminance = 0;
    if (renderer->UpdateAutoExposure(&exposure, &luminance)) {
      shaderParams->word[WorldShaderParams::EXPOSURE] = exposure;
      shaderParams->word[WorldShaderParams::LUMINANCE] = luminance;
    }
  }
  pipe->Enable(DPipe::DEPTH_WRITE);
  if (DGPUShaderManager* gpu = marlPeekGPUShaderManager()) gpu->UnbindAll();
  // The camera's spare matrix carries the view-projection to the next
  // frame's motion blur.
  camera.spareMatrix = viewProjection;
  if (WorldRenderStatistics* s = renderer->GetStatistics()) s->frame++;
}

// False means there are no frameports. A port without a director or camera is reported and
// skipped, and the result is still true. Frozen cameras are not updated.
bool WorldScene::UpdateCameraManager() {
  DFramePortList* ports = cameraManager->GetFramePorts();
  if (ports->GetCount() == 0) {
    qwarn("WorldScene::UpdateCameraManager(); no frameports defined");
    return false;
  }
  for (int i = 0; i < ports->GetCount(); i++) {
    DDirector* d = ports->Get(i)->GetDirector();
    if (!d) {
      qwarn("WorldScene:UpdateCameraManager: frameport %d has no director", i);
      continue;
    }
    DCamera* c = d->GetCurrentCamera();
    if (!c) {
      qwarn("WorldScene:UpdateCameraManager: frameport %d's director has no cam selected", i);
      continue;
    }
    if (!(c->flags & DCamera::FLAG_FROZEN)) c->Update();
  }
  return true;
}

void WorldScene::RenderCameraManager() {
  DFramePortList* ports = cameraManager->GetFramePorts();
  if (ports->GetCount() == 0) {
    qwarn("WorldScene::RenderCameraManager(); no frameports defined");
    return;
  }
  for (int i = 0; i < ports->GetCount(); i++) {
    DFramePort* port = ports->Get(i);
    DDirector* d = port->GetDirector();
    if (!d) {
      qwarn("WorldScene:RenderCameraManager: frameport %d has no director", i);
      continue;
    }
    DCamera* c = d->GetCurrentCamera();
    if (!c) {
      qwarn("WorldScene:RenderCameraManager: frameport %d's director has no cam selected", i);
      continue;
    }
    // The scene's far plane overrides that of the port's camera; set before the copy below, it
    // survives that copy.
    c->zFar = camera.zFar;
    camera.CopyFrom(*c);
    const QRect& r = port->GetRect();
    camera.viewportWidth = r.wid;
    camera.viewportHeight = r.hgt;
    // An aspect of 0 is derived from the port, so 800 by 400 gives 2. Any other value stays as the
    // camera has it.
    if (camera.aspect == 0 && r.hgt != 0) camera.aspect = float(r.wid) / float(r.hgt);
    Render();
    // Hands back what Render() left in the scene's camera, such as the view-projection in
    // spareMatrix. Without this the next port would overwrite it, and motion blur would start from
    // another view.
    c->CopyFrom(camera);
  }
}

// --- Per painted frame ---------------------------------------------------------------

bool WorldScene::ProcessEditEvent(const QEvent* event) {
  return renderer && event && renderer->ProcessEditEvent(event);
}

void WorldScene::PaintEditTools() {
  if (renderer) renderer->PaintEditTools(edgeBlend);
}

void WorldScene::EndFrame() {
  // When the renderer reports no finished frame, nothing is swapped, no post-frame visits run and
  // the frame counter does not advance.
  if (!renderer->FinishFrame()) return;
  // Painted before the swap, so that the tools appear in the frame about to be shown.
  PaintEditTools();
  if (window) window->Swap();
  detail->Update();
  PostFrame();
  fps->Frame();
}

// Flattens the tree into visits. A flagged node adds an enter entry and, if it has children, a
// leave entry after theirs: flagged P with a flagged leaf Q gives P enter, Q enter, P leave.
void WorldScene::FindPostFrameNodes(WorldNode* first) {
  for (WorldNode* n = first; n; n = n->next) {
    const bool post = (n->flags & WorldNode::FLAG_POST_FRAME) != 0;
    if (post) {
      // The limit counts visits, so a flagged node with children uses up two entries.
      if (visits >= MAX_POST_FRAME_VISITS) {
        qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d\n", int(MAX_POST_FRAME_VISITS));
        return;
      }
      visitNode[visits] = n;
      visitLeave[visits++] = 0;
    }
    if (n->firstChild) {
      FindPostFrameNodes(n->firstChild);
      if (post) {
        if (visits >= MAX_POST_FRAME_VISITS) {
          qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d ('leave')\n",
                int(MAX_POST_FRAME_VISITS));
          return;
        }
        visitNode[visits] = n;
        visitLeave[visits++] = 1;
      }
    }
  }
}

// Replays the flat list with a fresh traversal, so placements nest as they do in Collect().
// Disabled and culled nodes are visited too, because the list is chosen by FLAG_POST_FRAME alone.
void WorldScene::PostFrame() {
  WorldTraversal t;
  t.lazyPlacements = true;
  t.camera = &camera;
  if (flags & FLAG_POST_FRAME_STALE) {
    visits = 0;
    FindPostFrameNodes(root);
    flags &= ~FLAG_POST_FRAME_STALE;
    qdbg("WorldScene:PostFrame: %d nodes, post-frame nodes %d\n", CountNodes(), visits);
  }
  // The traversal belongs to this call, so breaking off between an enter and its leave carries
  // nothing over to the next frame.
  for (int i = 0; i < visits; i++) {
    if (visitLeave[i]) {
      visitNode[i]->PostFrameLeave(&t);
    } else {
      visitNode[i]->PostFrameEnter(&t);
    }
    // A visit that changed the tree ends the pass: the list is stale.
    if (flags & FLAG_POST_FRAME_STALE) break;
  }
}

// --- Blocks, lights, variables ------------------------------------------------------

WorldRenderBlock* WorldScene::ReserveRenderBlock() {
  // When the array is full the last block is handed out again, so the result is not null and
  // callers can write to it, but each such use replaces the one before.
  if (blockCount >= MAX_RENDER_BLOCKS) {
    qwarn("WorldScene:ReserveRenderBlock(); out of render blocks (max=%d)", int(MAX_RENDER_BLOCKS));
    return &blocks[MAX_RENDER_BLOCKS - 1];
  }
  WorldRenderBlock* b = &blocks[blockCount++];
  // Blocks are reused from view to view. These pointers are cleared, while the other fields keep
  // old values until the caller sets them.
  b->model = nullptr;
  b->previousModel = nullptr;
  b->draw = nullptr;
  b->skin = nullptr;
  b->bones = nullptr;
  return b;
}

WorldRenderLight* WorldScene::ReserveRenderLight(WorldNode* owner) {
  // Overflow hands out the last light again, as ReserveRenderBlock() does with its blocks, so the
  // result is not null.
  if (lightCount >= MAX_RENDER_LIGHTS) {
    qwarn("WorldScene:ReserveRenderLight(); out of render lights (max=%d)", int(MAX_RENDER_LIGHTS));
    return &lights[MAX_RENDER_LIGHTS - 1];
  }
  WorldRenderLight* l = &lights[lightCount++];
  l->node = owner;
  l->matrix.SetIdentity();
  return l;
}

// Indices run up from 0, and -1 means there is no room. Duplicate names are accepted, and
// FindVar() then gives the index of the first.
int WorldScene::AddVar(const char* name, int type) {
  if (vars >= MAX_VARS) {
    qwarn("WorldScene:AddVar(%s); out of var space", name ? name : "");
    return -1;
  }
  Var& v = var[vars];
  v.name = name ? name : "";
  v.type = type;
  v.value.i = 0;
  return vars++;
}

int WorldScene::FindVar(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < vars; i++)
    if (var[i].name == name) return i;
  return -1;
}

// The setters check just the index, while the indexed getters check the type too, so a variable
// has to be written with the setter that fits its type.
void WorldScene::SetVarInt(int index, int value) {
  if (index < 0 || index >= vars) {
    qwarn("WorldScene:SetVarInt(index %d) out of range (%d vars defined)", index, vars);
    return;
  }
  var[index].value.i = value;
}

void WorldScene::SetVarFloat(int index, float value) {
  if (index < 0 || index >= vars) {
    qwarn("WorldScene:SetVarFloat(index %d) out of range (%d vars defined)", index, vars);
    return;
  }
  var[index].value.f = value;
}

// A bad index or type is logged and gives 0, which looks the same as a stored 0.
int WorldScene::GetVarInt(int index) const {
  if (index < 0 || index >= vars) {
    qerr("WorldScene:GetVarInt(index %d) out of range (%d vars defined)", index, vars);
    return 0;
  }
  if (var[index].type != VAR_INT) {
    qerr("WorldScene:GetVarInt: var '%s' is not an int", var[index].name.cstr());
    return 0;
  }
  return var[index].value.i;
}

float WorldScene::GetVarFloat(int index) const {
  if (index < 0 || index >= vars) {
    qerr("WorldScene:GetVarFloat(index %d) out of range (%d vars defined)", index, vars);
    return 0;
  }
  if (var[index].type != VAR_FLOAT) {
    qerr("WorldScene:GetVarFloat: var '%s' is not an float", var[index].name.cstr());
    return 0;
  }
  return var[index].value.f;
}

int WorldScene::GetVarInt(const char*) const {
  qerr("WorldScene:GetVarInt(name) nyi");
  return 0;
}

float WorldScene::GetVarFloat(const char*) const {
  qerr("WorldScene:GetVarFloat(name) nyi");
  return 0;
}

// An index out of range gives null without a message, unlike the value getters; GetVarType()
// likewise gives -1.
const char* WorldScene::GetVarName(int index) const {
  return index >= 0 && index < vars ? var[index].name.cstr() : nullptr;
}

int WorldScene::GetVarType(int index) const {
  return index >= 0 && index < vars ? var[index].type : -1;
}
