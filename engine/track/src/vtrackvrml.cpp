#include <engine/track/vtrackvrml.h>

#include <dynel/pnewtonworld.h>
#include <engine/track/vanimated.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackmodel.h>
#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dworld.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qpath.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The track whose shaders are loading: the render world's progress
// procedure has no user word.
VTrackVRML* g_shaderTrack = nullptr;

void ShaderProgress(int current, int total, const char* text) {
  if (g_shaderTrack && g_shaderTrack->GetProgress()) g_shaderTrack->GetProgress()(current, total, text);
}

// The physics material group of a shader's `material` key, from the engine
// of the track whose shaders are loading.
int32_t ResolvePhysicsMaterial(const char* name) {
  VTrackEngine* e = g_shaderTrack ? g_shaderTrack->GetEngine() : nullptr;
  return e ? e->GetPhysicsMaterial(name) : 0;
}

// Level-of-detail object names: base + "_lod" + decimal digits. N is -1 for a
// name with "_lod" followed by anything else, -2 for a name without "_lod".
int LodSuffix(const char* name, std::string* base) {
  const char* p = std::strstr(name, "_lod");
  if (!p) return -2;
  const char* d = p + 4;
  if (!*d) return -1;
  for (const char* c = d; *c; c++)
    if (*c < '0' || *c > '9') return -1;
  if (std::strlen(d) > 4) return -1;
  *base = std::string(name, size_t(p - name));
  return std::atoi(d);
}

float HalfDiagonal(const DBox& b) {
  float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
}

bool DefaultCanvasCheck() {
  return QGLContext::GetCurrent() != nullptr;
}

}  // namespace

VTrackVRML::VTrackVRML() : movables(std::make_unique<VMovableList>()) {}

VTrackVRML::~VTrackVRML() {
  // The polygon tree points into the nodes' models: it goes first.
  collision.reset();
  for (size_t i = nodes.size(); i-- > 0;) ReleaseNode(nodes[i].get(), false);
  nodes.clear();
  // The movable objects own the models and scene nodes of their nodes.
  movables->Clear();
}

WorldScene* VTrackVRML::GetScene() const {
  if (scene) return scene;
  if (GetEngine()) return GetEngine()->GetSceneGraph();
  return nullptr;
}

void VTrackVRML::ReleaseNode(VTrackNode* n, bool keepShared) {
  if (!n) return;
  WorldScene* s = GetScene();
  DWorld* world = s ? s->GetRenderWorld() : nullptr;
  if (world && n->geode) {
    // Nodes of one model share its pieces: the render world drops them all,
    // so the other nodes' entries are put back.
    world->Remove(n->geode);
    for (auto& other : nodes)
      if (keepShared && other.get() != n && other->geode == n->geode) world->Add(other->geode);
  }
  n->geode = nullptr;
  n->motionPlugin.reset();
  // The geode node hangs under the transformation node: leaves first.
  n->geodeNode.reset();
  n->transformNode.reset();
}

bool VTrackVRML::Load() {
  qdbg("VTrackVRML:Load()\n");
  if (!VTrack::Load()) {
    qdbg("VTrack:Load() failed\n");
    return false;
  }
  bool canvas = canvasCheck ? canvasCheck() : DefaultCanvasCheck();
  Step("canvas", canvas);
  if (!canvas) {
    qerr("VTrackVRML: can't load track without a canvas");
    return false;
  }
  if (!GetScene()) {
    qerr("VTrackVRML: can't load track without a scene graph");
    return false;
  }
  // The physics world as large as any track; the collision build narrows
  // it to this one.
  PNewtonWorld* world = GetEngine() ? GetEngine()->GetPhysicsWorld() : nullptr;
  if (world) world->SetWorldSize(DVector3(-100000, -10000, -100000), DVector3(100000, 10000, 100000));
  Step("physics extent", world != nullptr);
  Step("shaders", LoadShaders());
  if (!LoadGeometry()) return false;
  Step("geometry", true);
  if (QPath* p = marlGetDGlobal()->GetTexturePath()) p->Reset();
  bool ok = LoadSurfaceTypes();
  Step("surfaces", true);
  if (!ok) return false;
  ok = CreateAABBTree();
  Step("collision", true);
  if (!ok) return false;
  // The engine draws its minimap of the road and loads the track's scripts.
  Step("minimap", GetEngine() && GetEngine()->BuildMinimap(this));
  movables->LinkJoints();
  Step("movables", true);
  Step("scripts", GetEngine() && GetEngine()->LoadScriptsOfTrack(this));
  return true;
}

qstring VTrackVRML::FindShaderFile() const {
  char skinned[64];
  std::snprintf(skinned, sizeof(skinned), "skin%02d/track.shd", skin);
  for (const char* name : {static_cast<const char*>(skinned), "track.shd"}) {
    qstring path;
    if (FindFile(GetDir(), name, FOUND, &path) && QFileExists(path.cstr())) return path;
  }
  return qstring();
}

bool VTrackVRML::LoadShaders() {
  DGlobal* g = marlGetDGlobal();
  g->skinNumber = 0;
  QPath* texPath = g->GetTexturePath();
  if (texPath) {
    char skinDir[64];
    std::snprintf(skinDir, sizeof(skinDir), "skin%02d", skin);
    texPath->Reset();
    texPath->Add(TrackFile(skinDir, IN_FOLDER).cstr());
    texPath->Add(TrackFile("", IN_FOLDER).cstr());
  }
  qstring found = FindShaderFile();
  if (skin != 0)
    qinfo("Track uses skinning; loading '%s' instead of regular %s", found.IsEmpty() ? "" : found.cstr(),
          "track.shd");
  WorldScene* s = GetScene();
  if (found.IsEmpty() || !s) return false;

  // Programs are found in the track folder first, then in the renderer's
  // program folder; the list the host had is put back afterwards.
  QPath* gpuPath = g->GetGPUShaderPath();
  std::vector<std::string> savedGpu;
  if (gpuPath) {
    for (int i = 0; i < gpuPath->GetCount(); i++) savedGpu.push_back(gpuPath->GetPath(i));
    gpuPath->Reset();
    gpuPath->Add(TrackFile("", IN_FOLDER).cstr());
    const char* shaderDir = GetEngine() ? GetEngine()->GetShaderPath() : "";
    gpuPath->Add(shaderDir && *shaderDir ? shaderDir : "data/renderer/shaders");
  }
  DWorld* world = s->GetRenderWorld();
  g_shaderTrack = this;
  DWorld::MaterialResolver resolver = world ? world->GetMaterialResolver() : nullptr;
  if (world) {
    world->SetProgressFunction(ShaderProgress);
    world->SetMaterialResolver(ResolvePhysicsMaterial);
  }
  s->LoadShaders(found.cstr());
  if (world) {
    world->SetProgressFunction(nullptr);
    world->SetMaterialResolver(resolver);
  }
  g_shaderTrack = nullptr;
  if (gpuPath) {
    gpuPath->Reset();
    for (const std::string& p : savedGpu) gpuPath->Add(p.c_str());
  }
  return true;
}

std::unique_ptr<VTrackNode> VTrackVRML::LoadObject(QInfo& info, const char* objectPath,
                                                   const float* trackLods) {
  char key[512];
  auto node = std::make_unique<VTrackNode>();
  node->objectPath = objectPath;

  std::snprintf(key, sizeof(key), "%s.file", objectPath);
  std::string f = info.GetStringDirect(key, "");
  size_t a = f.find_first_not_of(" \t\r\n");
  size_t b = f.find_last_not_of(" \t\r\n");
  f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (f.empty()) {
    loadFailures.push_back({objectPath, "", "no model file named"});
    return nullptr;
  }
  if (f.find_first_of(" \t\r\n") != std::string::npos) {
    qerr("Geometry.ini %s.file (%s) contains a space, not allowed! Object may not be visible.", objectPath,
         f.c_str());
    loadFailures.push_back({objectPath, f.c_str(), "space in the file name"});
    return nullptr;
  }
  node->file = f.c_str();
  node->loadedFile = node->file;

  std::snprintf(key, sizeof(key), "%s.flags", objectPath);
  uint32_t flags = uint32_t(info.GetInt(key, VTrackNode::COLLIDE | VTrackNode::SURFACE));
  std::snprintf(key, sizeof(key), "%s.movable", objectPath);
  if (info.GetBool(key, false)) flags |= VTrackNode::MOVABLE;
  if (flags & VTrackNode::MOVABLE) flags &= ~uint32_t(VTrackNode::COLLIDE | VTrackNode::SURFACE);
  node->flags = node->loadedFlags = flags;

  for (int i = 0; i < VTrackNode::MAX_LODS; i++) {
    std::snprintf(key, sizeof(key), "%s.lod%d_z", objectPath, i);
    node->lodDistance[i] = info.GetFloat(key, trackLods[i]);
  }

  std::snprintf(key, sizeof(key), "%s.motion", objectPath);
  const char* motion = info.GetStringDirect(key, "");
  if (motion && *motion) {
    qdbg("Motion plugin for %s: %s\n", objectPath, motion);
    if (!VPlugin::IsPlainName(motion)) {
      // The name picks a native library: only a plain name inside the
      // plug-in folder, never a path.
      qwarn("Track object %s: motion plugin name '%s' is not a plain name; not loaded", objectPath, motion);
    } else {
      qstring lib = VMotionPlugin::LibraryPath(motion);
      auto plugin = std::make_unique<VMotionPlugin>(objectPath);
      if (!plugin->Load(lib.cstr())) {
        qwarn("Track object %s: can't load motion plugin '%s'", objectPath, lib.cstr());
      } else if (!plugin->ResolveFunctions()) {
        qwarn("Track obj %s: can't find all funcs in motion plugin '%s'", objectPath, lib.cstr());
      } else {
        qdbg("  pinMotion loaded at %p\n", static_cast<void*>(plugin.get()));
        node->motionPlugin = std::move(plugin);
      }
    }
  }

  // Models are named inside the folder (so that track.ar finds its members).
  qstring path = TrackFile(node->file.cstr(), IN_FOLDER);
  if (flags & VTrackNode::MOVABLE) {
    // A host without physics (the track editor) shows the track without
    // its movable objects; their keys stay in the tree for the next save.
    if (!movables->GetPhysicsWorld()) {
      qdbg("VTrack: no physics world; movable object %s skipped\n", objectPath);
      return nullptr;
    }
    VAnimated* object = movables->LoadMovableBody(objectPath, &info);
    if (!object) {
      qwarn("VTrack: can't load %s into scene graph", node->file.cstr());
      loadFailures.push_back({objectPath, node->file, "movable object not built"});
      return nullptr;
    }
    node->movable = object;
    node->name = object->GetName();
    node->geode = object->GetModel() ? object->GetModel()->GetGeode() : nullptr;
    return node;
  }

  const char* lastDot = std::strrchr(objectPath, '.');
  node->name = lastDot ? lastDot + 1 : objectPath;
  WorldScene* s = GetScene();
  node->geodeNode = std::make_unique<WorldGeodeNode>(s, path.cstr());
  node->geodeNode->SetArchive(GetArchive());
  if (!node->geodeNode->Load(path.cstr(), node->lodDistance)) {
    qwarn("VTrack: can't load %s into scene graph", path.cstr());
    loadFailures.push_back({objectPath, node->file, "model missing or unreadable"});
    return nullptr;
  }
  // Sky objects are drawn whatever their box says.
  if (flags & VTrackNode::SKY) node->geodeNode->ClearFlags(WorldNode::FLAG_CULL_BOX);
  if (flags & VTrackNode::RELATIVE) {
    node->transformNode = std::make_unique<WorldTransformationNode>(s, "tf_track");
    node->transformNode->SetOwnFlags(WorldTransformationNode::FOLLOW_EYE);
    s->AddNode(node->transformNode.get());
  }
  s->AddNode(node->geodeNode.get(), node->transformNode.get());
  node->geodeNode->UpdateBoundingBox();
  node->geode = node->geodeNode->GetGeode();
  node->radius = HalfDiagonal(node->geodeNode->GetBoundingBox());
  return node;
}

bool VTrackVRML::LoadGeometry() {
  WorldScene* s = GetScene();
  if (!s) {
    qerr("VTrackVRML: can't load track without a scene graph");
    return false;
  }
  loadFailures.clear();
  qstring path = TrackFile("geometry.ini");
  QInfo info(path.cstr());
  float trackLods[VTrackNode::MAX_LODS];
  char key[64];
  for (int i = 0; i < VTrackNode::MAX_LODS; i++) {
    std::snprintf(key, sizeof(key), "objects.lod%d_z", i);
    trackLods[i] = info.GetFloat(key, 0);
  }
  const int total = info.GetChildCount("objects") + info.GetChildCount("shadows");

  // Track textures: pooled, clamped to their edges.
  DGlobal* g = marlGetDGlobal();
  g->flags |= DGlobal::USE_TEXTURE_POOL;
  for (uint32_t& w : g->defaultWrap) w = 0x812F;

  VAnimated::Context context;
  context.scene = s;
  context.folder = GetDir().cstr();
  context.archive = GetArchive();
  movables->SetEngine(GetEngine());
  movables->SetContext(context);

  QInfoNode* objects = info.FindNode("objects");
  int added = 0;
  for (QInfoNode* c = objects ? objects->GetChild() : nullptr; c; c = c->GetNext()) {
    if (c->IsDeleted() || !c->IsTree()) continue;
    qstring objectPath = qstring("objects.") + c->GetName().cstr();
    std::unique_ptr<VTrackNode> node = LoadObject(info, objectPath.cstr(), trackLods);
    if (!node) continue;
    qstring file = node->file;
    if (!AddNodes(std::move(node))) {
      loadFailures.push_back({objectPath, file, "too many objects"});
      continue;
    }
    loadedObjects.push_back(objectPath);
    added++;
    if (progress && !progress(added + total / 2, total, file.cstr())) {
      loadCancelled = true;
      break;
    }
  }
  return true;
}

bool VTrackVRML::AddNodes(std::unique_ptr<VTrackNode> node) {
  if (!node) return false;
  if (int(nodes.size()) >= MAX_NODES) {
    qwarn("VTrackVRML:AddNodes(); out of nodes");
    ReleaseNode(node.get());
    delete node->movable;
    return false;
  }
  if (node->movable && !movables->AddMovableBody(node->movable)) {
    delete node->movable;
    return false;
  }
  if (DGeode* m = node->geode) {
    DBox box;
    m->GetBoundingBox(&box);
    node->centre[0] = (box.min.x + box.max.x) / 2;
    node->centre[1] = (box.min.y + box.max.y) / 2;
    node->centre[2] = (box.min.z + box.max.z) / 2;
    node->radius = HalfDiagonal(box);
    for (int i = 0; i < m->GetMaterialCount(); i++)
      if (DMaterial* mat = m->GetMaterial(i)) mat->flags |= DMaterial::NO_COLORS | DMaterial::NO_BLEND_STATE;
    m->SetNoTransform();
    m->objectFlags |= DObject::FLAG_NO_CONTEXT;
    for (int i = 0; i < m->GetGeobCount(); i++) {
      DGeob* gb = m->GetGeob(i);
      if (node->flags & VTrackNode::RECEIVE_SHADOW) gb->flags |= 0x4;
      if (node->flags & VTrackNode::RECEIVE_LIGHT) gb->flags |= 0x8;
    }
    WorldScene* s = GetScene();
    if (s && s->GetRenderWorld()) s->GetRenderWorld()->Add(m);
  }
  node->motionRecord.model = node->geode;
  nodes.push_back(std::move(node));
  // A node added to a loaded track is found by the surface query too.
  if (collision) collision->RefreshPolygonTree();
  return true;
}

bool VTrackVRML::RemoveNode(int i) {
  if (i < 0 || i >= GetNodeCount()) return false;
  // The polygon tree must not keep the node's triangles: its model may go
  // with it.
  std::unique_ptr<VTrackNode> gone = std::move(nodes[size_t(i)]);
  nodes.erase(nodes.begin() + i);
  if (collision) collision->RefreshPolygonTree();
  ReleaseNode(gone.get());
  if (gone->movable) movables->RemoveObject(gone->movable);
  return true;
}

bool VTrackVRML::CreateAABBTree() {
  const QInfo* settings = GetMainSettings();
  const bool addGeometry = !settings || settings->GetBool("dev.add_geometry_to_aabb", true);
  const bool optimise = !settings || settings->GetBool("dev.optimize_newton_tree", true);
  collision = std::make_unique<VTrackCollision>(this);
  if (collision->Create(addGeometry, optimise)) return true;
  collision.reset();
  return false;
}

void VTrackVRML::GetSurfaceInfo(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const {
  if (!info) return;
  if (collision) {
    collision->GetSurfaceInfo(origin, direction, info);
    return;
  }
  info->material = nullptr;
  info->surface = GetSurfaceType(0);
  info->distance = 1;
}

void VTrackVRML::CollectMaterials(std::vector<DMaterial*>* out) const {
  for (const auto& n : nodes) {
    const DGeode* m = n->geode;
    for (int i = 0; m && i < m->GetMaterialCount(); i++) {
      DMaterial* mat = m->GetMaterial(i);
      if (!mat) continue;
      out->push_back(mat);
      for (int k = 0; k < mat->GetSubMaterialCount(); k++)
        if (DMaterial* sub = mat->GetSubMaterial(k)) out->push_back(sub);
    }
  }
}

void VTrackVRML::SurfaceTypesChanged() {
  if (collision) collision->BindSurfaces();
}

bool VTrackVRML::PaintNode(int i) {
  VTrackNode* n = GetNode(i);
  if (!n || !n->geode) return false;
  n->geode->objectFlags |= DObject::FLAG_NO_CONTEXT;
  n->geode->Paint();
  return true;
}

void VTrackVRML::UpdateMotionPlugins(int simTime) {
  for (auto& n : nodes) {
    if (!n->motionPlugin) continue;
    n->motionRecord.model = n->geode;
    n->motionPlugin->Execute(&n->motionRecord, simTime);
  }
}

bool VTrackVRML::Save() {
  bool ok = SaveSpecial();
  if (!SaveGeometry()) ok = false;
  return ok;
}

bool VTrackVRML::SaveGeometry() {
  if (GetDir().IsEmpty()) {
    qwarn("VTrackVRML:SaveGeometry(); the track has no folder ('%s' is not a track name); nothing written",
          shortName.cstr());
    return false;
  }
  qstring path = TrackFile("geometry.ini", IN_FOLDER);
  qstring backup = TrackFile("geometry_backupold.ini", IN_FOLDER);
  const bool existed = QFileExists(path.cstr());
  // A track without a geometry file and without nodes has nothing to save.
  if (!existed && nodes.empty()) return true;
  if (existed && !QCopyFile(path.cstr(), backup.cstr())) {
    qerr("VTrackVRML:SaveGeometry(); can't make the backup '%s'; '%s' not written", backup.cstr(),
         path.cstr());
    return false;
  }

  // The file's own tree: objects that are not nodes (they failed, were not
  // loaded or cannot be built here) and every key the loader does not use
  // stay as they are.
  QInfo info(TrackFile("geometry.ini").cstr(), QInfo::QUIET);
  char key[512];
  auto hasNode = [&](const qstring& objectPath) {
    for (auto& n : nodes)
      if (n->objectPath == objectPath) return true;
    return false;
  };
  // Objects the editor removed.
  for (size_t i = 0; i < loadedObjects.size();) {
    if (hasNode(loadedObjects[i])) {
      i++;
      continue;
    }
    info.Delete(loadedObjects[i]);
    loadedObjects.erase(loadedObjects.begin() + long(i));
  }

  for (auto& n : nodes) {
    std::string base;
    int lod = LodSuffix(n->name.cstr(), &base);
    if (lod >= 0) {
      // A lower level of an object: it becomes a distance of its base object
      // (the model is found beside the base model at load). A distance set
      // by hand is kept; without a base object it stays an object.
      std::string basePath = "objects." + base;
      // Only a level whose model lies beside the base model under the
      // level name ("<base model>_lod<N>.dof") is found again from the
      // base; any other stays an object of its own.
      std::string baseFile = info.GetStringDirect((basePath + ".file").c_str(), "");
      size_t a = baseFile.find_first_not_of(" \t\r\n");
      size_t b = baseFile.find_last_not_of(" \t\r\n");
      baseFile = a == std::string::npos ? std::string() : baseFile.substr(a, b - a + 1);
      for (char& c : baseFile)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      size_t dot = baseFile.rfind('.');
      std::string levelFile = dot == std::string::npos ? baseFile : baseFile.substr(0, dot);
      levelFile += "_lod" + std::to_string(lod) + (dot == std::string::npos ? "" : baseFile.substr(dot));
      if (info.IsTree(basePath.c_str()) && !baseFile.empty() && levelFile == n->file.cstr()) {
        if (!n->objectPath.IsEmpty()) info.Delete(n->objectPath);
        std::snprintf(key, sizeof(key), "%s.lod%d_z", basePath.c_str(), lod);
        if (!info.PathExists(key)) info.SetFloat(key, float(lod + 1) * 250);
        std::snprintf(key, sizeof(key), "%s.lod0_z", basePath.c_str());
        if (lod == 1 && !info.PathExists(key)) info.SetFloat(key, 250);
        continue;
      }
    } else if (lod == -1) {
      qwarn("Failed to save lod %s", n->name.cstr());
    }
    if (n->objectPath.IsEmpty()) {
      // An object the editor added: the node name, or the name and the first
      // free number.
      qstring candidate = qstring("objects.") + n->name.cstr();
      for (int k = 0; info.PathExists(candidate) || hasNode(candidate); k++) {
        char num[16];
        std::snprintf(num, sizeof(num), "%d", k);
        candidate = qstring("objects.") + n->name.cstr() + num;
      }
      n->objectPath = candidate;
      loadedObjects.push_back(candidate);
      std::snprintf(key, sizeof(key), "%s.file", candidate.cstr());
      info.SetString(key, n->file.cstr());
      std::snprintf(key, sizeof(key), "%s.flags", candidate.cstr());
      info.SetInt(key, int(n->flags));
      if (n->movable) VMovableList::SaveMovable(candidate.cstr(), n->movable, info);
    } else {
      if (n->file != n->loadedFile) {
        std::snprintf(key, sizeof(key), "%s.file", n->objectPath.cstr());
        info.SetString(key, n->file.cstr());
      }
      if (n->flags != n->loadedFlags) {
        std::snprintf(key, sizeof(key), "%s.flags", n->objectPath.cstr());
        info.SetInt(key, int(n->flags));
      }
      if (n->movable) VMovableList::SaveMovable(n->objectPath.cstr(), n->movable, info);
    }
  }

  bool ok = !info.IsModified() || info.Write(path.cstr());
  if (!ok) {
    qerr("VTrackVRML:SaveGeometry(); can't write '%s'; the old file is kept as '%s'", path.cstr(),
         backup.cstr());
    return false;
  }
  for (auto& n : nodes) {
    n->loadedFile = n->file;
    n->loadedFlags = n->flags;
  }
  if (existed) QRemoveFile(backup.cstr());
  return true;
}
