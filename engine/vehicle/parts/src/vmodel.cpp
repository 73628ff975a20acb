#include <engine/vehicle/vmodel.h>

#include <engine/session/enginehelpers.h>
#include <engine/vehicle/vmodelcar.h>
#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dbone.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qobjectmanager.h>
#include <tessel/qos.h>
#include <world/worldgeobnode.h>
#include <world/worldgeodenode.h>
#include <world/worldlodnode.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vcarfilename.h"
#include "vpartkeys.h"

namespace {

DVector3 Cross(const DVector3& a, const DVector3& b) {
  return DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

DVector3 Unit(const DVector3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 1e-12f ? DVector3(v.x / l, v.y / l, v.z / l) : DVector3();
}

// Turns an offset about the vertical axis by a.
DVector3 RotateY(const DVector3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return DVector3(c * v.x + s * v.z, v.y, c * v.z - s * v.x);
}

// The pieces of a model and of its lower levels into buffer objects.
void EnableVBO(DGeode* model) {
  for (int l = 0; l < DGeode::MAX_LODS; l++) {
    DGeode* m = l == 0 ? model : model->GetLOD(l);
    if (!m || (l > 0 && m == model)) continue;
    for (int i = 0; i < m->GetGeobCount(); i++) m->GetGeob(i)->EnableVBO();
  }
}

// Values an .anim file may hold: finite and below a size that keeps the
// blended and multiplied bone matrices finite.
constexpr float kAnimLimit = 1e6f;

bool Sane(float v) {
  return std::fabs(v) <= kAnimLimit;
}

bool SaneArray(const float* v, long count) {
  for (long i = 0; v && i < count; i++)
    if (!Sane(v[i])) return false;
  return true;
}

// Every bone's bind matrices and length within the limit (no recursion: a
// loaded chain may be long).
bool SaneSkeleton(const DSkeleton* skeleton) {
  std::vector<const DBone*> open;
  if (skeleton->GetRoot()) open.push_back(skeleton->GetRoot());
  while (!open.empty()) {
    const DBone* b = open.back();
    open.pop_back();
    if (!SaneArray(b->absBind.m, 16) || !SaneArray(b->relBind.m, 16) || !Sane(b->GetLength())) return false;
    for (int i = 0; i < b->GetChildCount(); i++) open.push_back(b->GetChild(i));
  }
  return true;
}

// Every key and duration of every sequence within the limit.
bool SaneAnimation(const DAnimation* a) {
  for (int s = 0; s < a->GetSequenceCount(); s++) {
    const DAnimSequence* seq = a->GetSequence(s);
    if (!Sane(seq->GetDuration())) return false;
    for (int t = 0; t < seq->GetTrackCount(); t++) {
      const DAnimTrack* track = seq->GetTrack(t);
      for (int k = 0; track && k < track->GetKeyCount(); k++) {
        const DAnimKey* key = track->GetKey(k);
        const float v[8] = {key->time,       key->position.x, key->position.y, key->position.z,
                            key->rotation.w, key->rotation.x, key->rotation.y, key->rotation.z};
        if (!SaneArray(v, 8)) return false;
      }
    }
  }
  return true;
}

// The renderer of the scene while it has buffer objects on.
WorldRendererBase* VBORenderer(WorldScene* scene) {
  WorldRendererBase* r = scene ? scene->GetRenderer() : nullptr;
  return r && (r->GetFlags() & WorldRendererBase::FLAG_VBO) ? r : nullptr;
}

}  // namespace

VModel::VModel(VModelCar* car_, uint32_t flags_, WorldScene* scene_)
    : car(car_),
      scene(scene_ ? scene_
            : car_ ? car_->GetScene()
                   : nullptr),
      flags(flags_) {}

VModel::VModel(WorldGeodeNode* geodeNode_, WorldTransformationNode* transformNode_)
    : car(nullptr), scene(nullptr), flags(WRAPS), geodeNode(geodeNode_), transformNode(transformNode_) {
  geode = geodeNode ? geodeNode->GetGeode() : nullptr;
}

VModel::~VModel() {
  ReleaseAnimation();
  if (flags & WRAPS) return;
  // Children before parents: the scene's nodes do not own one another.
  delete geodeNode;
  delete transformNode;
}

namespace {

// Whether the car file names this model but not its file: the file given
// as the model's own value ("model=body.dof"), or a block of model keys
// without its "file" key. A block of other keys (the helmet's place) is not
// a model.
bool NamesModelWithoutFile(const QInfo* info, const char* sub, VPartKeys& keys) {
  if (!info->PathExists(sub) || keys.Exists("file")) return false;
  qstring value;
  info->GetString(sub, value);
  if (!value.IsEmpty()) return true;
  for (const char* k : {"lod0_z", "scale", "offset", "from", "to", "fit"})
    if (keys.Exists(k)) return true;
  return false;
}

}  // namespace

bool VModel::Load(const QInfo* info, const char* prefix, const char* key, int loadFlags) {
  if (!key || !*key) key = "model";
  char sub[VPartKeys::MAX_PATH + 1];
  std::snprintf(sub, sizeof(sub), "%s.%s", prefix ? prefix : "", key);
  VPartKeys keys(info, sub);
  keys.String("file", file);
  if (file.IsEmpty()) {
    // A model named without its file key (a value where the block belongs,
    // or a block that forgot it) would silently show nothing.
    if (info && NamesModelWithoutFile(info, sub, keys))
      qwarn("VModel:Load(); '%s' names no file (its key is '%s'); no model", sub, keys.Path("file"));
    return false;
  }
  // Loading makes the model's textures: with the engine's texture sizes.
  ApplyTextureSettings();
  float distances[MAX_LODS];
  for (int i = 0; i < MAX_LODS; i++) {
    char k[16];
    std::snprintf(k, sizeof(k), "lod%d_z", i);
    distances[i] = keys.Float(k, 0);
  }
  qstring path;
  if (car) {
    // A car names its models relative to its folder, and only inside the
    // installation's cars folder.
    if (!IsSafeRelativeName(file.cstr())) {
      qwarn("VModel:Load(); '%s' leaves the cars folder; not loaded", file.cstr());
      return false;
    }
    path = car->GetModelFolder();
    path += "/";
    path += file.cstr();
  } else {
    path = file.cstr();
  }
  auto* node = new WorldGeodeNode(scene, key);
  if (car) node->SetArchive(car->GetArchive());
  // The model goes into buffer objects only once its vertices have been
  // moved and scaled below.
  WorldRendererBase* vbo = VBORenderer(scene);
  if (vbo) vbo->DisableFlags(WorldRendererBase::FLAG_VBO);
  const bool loaded = node->Load(path.cstr(), distances);
  if (vbo) vbo->EnableFlags(WorldRendererBase::FLAG_VBO);
  if (!loaded) {
    qwarn("VModel:Load(); can't load '%s'", path.cstr());
    delete node;
    return false;
  }
  ReleaseAnimation();
  loadedPath = path;
  delete geodeNode;
  delete transformNode;
  transformNode = nullptr;
  geodeNode = node;
  geode = node->GetGeode();
  const QObjectManager* manager = marlGetDGlobal()->GetGeodeManager();
  const int ref = node->GetGeodeRef(0);
  firstUser = manager && ref > 0 ? manager->GetRefCount(ref) == 1 : true;

  const char* axes[3] = {"scale.x", "scale.y", "scale.z"};
  float sc[3];
  for (int i = 0; i < 3; i++) {
    sc[i] = keys.Float(axes[i], 1);
    if (sc[i] == 0)
      qwarn("%s is 0; scaling with zero means making the object invisible.", keys.Path(axes[i]));
  }
  scale = DVector3(sc[0], sc[1], sc[2]);
  offset = DVector3(keys.Float("offset.x", 0), keys.Float("offset.y", 0), keys.Float("offset.z", 0));
  const bool hasFrom = keys.Exists("from");
  if (car && car->MoveCG()) {
    const bool excepted = (loadFlags & LOAD_GENERIC) ? hasFrom : (loadFlags & LOAD_ABSOLUTE) != 0;
    if (!excepted) offset -= car->GetCGOffset();
  }

  if (!(flags & NO_NODES) && scene) {
    transformNode = new WorldTransformationNode(scene, "tform");
    scene->AddNode(transformNode, car ? car->GetCarNode() : nullptr);
    scene->AddNode(geodeNode, transformNode);
  }

  // One end point: "from" or "to", its offset and its rotate switch.
  auto readEnd = [&](const char* name, const DVector3** point, DVector3* own, DVector3* endOffset,
                     uint32_t rotateFlag) {
    char k[24];
    if (keys.Exists(name)) {
      flags |= FROM_TO;
      if (car) {
        qstring text;
        keys.String(name, text);
        *point = ResolvePoint(text.cstr(), own);
        if (car->MoveCG() && *point == own && !(loadFlags & LOAD_ABSOLUTE)) *own -= car->GetCGOffset();
      } else {
        qerr("VModel: '%s' specified without car present", name);
      }
    }
    float v[3];
    std::snprintf(k, sizeof(k), "%s_offset", name);
    keys.Floats3(k, v);
    *endOffset = DVector3(v[0], v[1], v[2]);
    std::snprintf(k, sizeof(k), "%s_rotate", name);
    if (keys.Int(k, 0)) flags |= rotateFlag;
  };
  readEnd("from", &from, &ownFrom, &fromOffset, ROTATE_FROM);
  readEnd("to", &to, &ownTo, &toOffset, ROTATE_TO);
  if (keys.Int("fit", 0)) flags |= FIT;
  lengthScale = keys.Float("scale", 1);

  // The first user of a shared model moves and scales its vertices; the
  // nodes stay where the car puts them, so every car shows it alike. A
  // skinned piece stays in its bind pose: its skeleton carries the offset.
  const bool skinFits = LoadAnimation(path.cstr());
  if (firstUser && geode && !skin) {
    geode->TranslateVertices(offset.x, offset.y, offset.z);
    geode->ScaleVertices(scale.x, scale.y, scale.z);
  }
  // Buffer objects need the GL context (a car loaded for its physics alone
  // has none: its models draw from their arrays then).
  if (vbo && geode && QGLContext::GetCurrent()) EnableVBO(geode);
  return skinFits;
}

bool VModel::LoadAnimation(const char* modelPath) {
  std::string animPath(modelPath);
  const size_t dot = animPath.find_last_of('.');
  const size_t slash = animPath.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) animPath.resize(dot);
  animPath += ".anim";
  if (!QFileExists(animPath.c_str())) return true;
  QFile file(animPath.c_str());
  if (!file.IsOpen()) return true;
  skeleton = new DSkeleton();
  if (!skeleton->Load(&file) || !skeleton->GetRoot()) {
    // No bones: nothing to animate.
    ReleaseAnimation();
    return true;
  }
  skeleton->BuildMatrixArray();
  skeleton->ApplyAnimation(nullptr);
  skeleton->UpdateBoneMatrixArray();
  if (!SaneSkeleton(skeleton) || !SaneArray(skeleton->GetBoneMatrixArray(), 12L * skeleton->GetBoneCount())) {
    qwarn("VModel:Load(); the skeleton of '%s' holds values out of range; not animated", loadedPath.cstr());
    ReleaseAnimation();
    return true;
  }
  skin = new DSkin();
  if (!skin->Load(&file, skeleton) || skin->GetVertexCount() <= 0) {
    delete skin;
    skin = nullptr;
  }
  animation = new DAnimation();
  if (!animation->Load(&file) || animation->GetSequenceCount() <= 0) {
    delete animation;
    animation = nullptr;
  } else if (!SaneAnimation(animation)) {
    qwarn("VModel:Load(); the sequences of '%s' hold values out of range; not used", loadedPath.cstr());
    delete animation;
    animation = nullptr;
  }
  if (!skin) return true;

  // The skinned piece: the model's first piece, or the first level's first
  // piece of a model with levels of detail. The skin must name every one
  // of its vertices, else the graphics card would read past its weights.
  WorldGeobNode* node = nullptr;
  WorldLODNode* lod = geodeNode ? geodeNode->GetLODNode() : nullptr;
  if (lod) {
    WorldGeodeNode* level = lod->GetLevel(0);
    node = level ? dynamic_cast<WorldGeobNode*>(level->GetFirstChild()) : nullptr;
  } else if (geodeNode) {
    node = dynamic_cast<WorldGeobNode*>(geodeNode->GetFirstChild());
  }
  const DGeob* piece = node ? node->GetGeob() : nullptr;
  if (!piece || piece->vertices != skin->GetVertexCount()) {
    qwarn("VModel:Load(); the skin of '%s' fits no piece of the model", loadedPath.cstr());
    delete skin;
    skin = nullptr;
    return false;
  }
  skin->BuildShaderArrays();
  if (!SaneArray(skin->GetShaderWeights(), 4L * skin->GetVertexCount())) {
    qwarn("VModel:Load(); the skin of '%s' holds weights out of range; not skinned", loadedPath.cstr());
    delete skin;
    skin = nullptr;
    return true;
  }
  if (lod && firstUser) {
    for (int i = 1; i < lod->GetLevelCount(); i++) {
      const WorldGeodeNode* level = lod->GetLevel(i);
      DGeode* g = level ? level->GetGeode() : nullptr;
      for (int k = 0; g && k < g->GetGeobCount(); k++) {
        g->GetGeob(k)->TranslateVertices(offset.x, offset.y, offset.z);
        g->GetGeob(k)->ScaleVertices(scale.x, scale.y, scale.z);
      }
    }
  }
  skeleton->Translate(offset);
  skeleton->ApplyAnimation(nullptr);
  skinBinding.Bind(node, skin, skeleton);
  return true;
}

void VModel::UpdateSkin() {
  skinBinding.Update(skeleton);
}

void VModel::ReleaseAnimation() {
  skinBinding.Release();
  delete skin;
  delete skeleton;
  delete animation;
  skin = nullptr;
  skeleton = nullptr;
  animation = nullptr;
}

void VModel::SetNodeMatrix(const DMatrix4& m) {
  if (transformNode) transformNode->local = m;
}

DMaterial* VModel::GetPhysicsMaterial() const {
  if (!geode) return nullptr;
  for (int i = 0; i < geode->GetGeobCount(); i++)
    if (DMaterial* m = geode->GetMaterial(geode->GetGeob(i)->materialRef)) return m;
  return nullptr;
}

void VModel::PaintDebug() const {
  if (!geode) return;
  const DGL& gl = DGL::Get();
  gl.PointSize(5);
  for (int i = 0; i < geode->GetGeobCount(); i++) {
    const DGeob* g = geode->GetGeob(i);
    if (!g->vertex || !g->index) continue;
    auto corner = [&](int k, bool normals) {
      const int v = g->index[k];
      if (v >= g->vertices) return;
      if (normals && g->normal) gl.Normal3f(g->normal[3 * v], g->normal[3 * v + 1], g->normal[3 * v + 2]);
      gl.Vertex3f(g->vertex[3 * v], g->vertex[3 * v + 1], g->vertex[3 * v + 2]);
    };
    const int triangles = g->indices / 3;
    gl.Color4f(0, 0.1f, 0, 0.1f);
    gl.Begin(GL_TRIANGLES);
    for (int t = 0; t < triangles; t++)
      for (int c = 0; c < 3; c++) corner(3 * t + c, true);
    gl.End();
    gl.Color4f(0, 1, 0, 1);
    gl.Begin(GL_LINES);
    for (int t = 0; t < triangles; t++)
      for (int c = 0; c < 3; c++) {
        corner(3 * t + c, false);
        corner(3 * t + (c + 1) % 3, false);
      }
    gl.End();
  }
}

bool VModel::Save() {
  if (!geode) {
    qwarn("VModel:Save() called without Load() first");
    return false;
  }
  QFile f(loadedPath.cstr(), QFile::WRITE);
  if (!f.IsOpen()) {
    qwarn("VModel:Save(); can't write '%s'", loadedPath.cstr());
    return false;
  }
  return geode->ExportDOF(&f);
}

const DVector3* VModel::ResolvePoint(const char* text, DVector3* own) {
  const int n = int(std::strlen(text));
  if (std::strncmp(text, "wheelpos", 8) == 0 || std::strncmp(text, "susppos", 7) == 0) {
    const bool wheel = text[0] == 'w';
    const int at = wheel ? 8 : 7;
    int d = n > at ? text[at] - '0' : -1;
    if (d < 0 || d > 7) {
      qwarn("VModel: from or to '%s' out of range 0..%d", text, 8);
      d = 0;
    }
    const DVector3* p = wheel ? car->GetWheelPositionPtr(d) : car->GetSuspensionPositionPtr(d);
    return p ? p : own;
  }
  float x = 0, y = 0, z = 0;
  if (std::sscanf(text, "%f %f %f", &x, &y, &z) != 3 || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(z))
    x = y = z = 0;
  *own = DVector3(x, y, z);
  return own;
}

void VModel::Show() {
  if (transformNode) transformNode->Enable();
}

void VModel::Hide() {
  if (transformNode) transformNode->Disable();
}

void VModel::ScaleLODs(float factor) {
  // The model's scaling takes its lower levels along: each level once.
  if (geode) geode->ScaleVertices(factor, factor, factor);
}

DVector3 VModel::GetFromPoint() const {
  DVector3 off = fromOffset;
  if ((flags & ROTATE_FROM) && car) off = RotateY(off, car->GetSecondWheelRotation());
  return *from + off;
}

DVector3 VModel::GetToPoint() const {
  DVector3 off = toOffset;
  if ((flags & ROTATE_TO) && car) off = RotateY(off, car->GetSecondWheelRotation());
  return *to + off;
}

void VModel::UpdateTransform() {
  if (flags & SCRIPT_CONTROLLED) return;
  matrix.SetIdentity();
  if (!(flags & FROM_TO) || !car) return;
  const DVector3 p = GetFromPoint(), q = GetToPoint();
  DVector3 d = Unit(p - q);
  const DVector3 l = Unit(Cross(DVector3(0, 0, 1), d));
  const DVector3 n = Unit(Cross(d, l));
  if (flags & FIT) {
    const DVector3 pq = q - p;
    const float len = std::sqrt(pq.x * pq.x + pq.y * pq.y + pq.z * pq.z);
    d = DVector3(d.x * len, d.y * len, d.z * len);
  }
  d = DVector3(d.x * lengthScale, d.y * lengthScale, d.z * lengthScale);
  const DVector3 axes[4] = {n, d, l, p};
  for (int c = 0; c < 4; c++) {
    matrix.At(0, c) = axes[c].x;
    matrix.At(1, c) = axes[c].y;
    matrix.At(2, c) = axes[c].z;
  }
}
