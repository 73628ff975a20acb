/*
 * Holds the scene as a flat list of render entries, beside a set of shaders, shadow volumes and
 * group flags. LoadShaders fills the shader set, Add makes an entry for each usable geob of a
 * model, SortEntries orders them by shader, and Cull flags those not to be drawn. The world
 * deletes its entries and the shaders in its set; a shader generated for a material belongs to the
 * entry that made it, and shadow volumes are only pointed at.
 */
#include <marl/dculler.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/drenderentry.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <marl/dshadowvolume.h>
#include <marl/dworld.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

DWorld::DWorld() {
  entry = static_cast<DRenderEntry**>(qcalloc(long(MAX_ENTRIES) * long(sizeof(DRenderEntry*))));
  shadowVolume =
      static_cast<DShadowVolume**>(qcalloc(long(MAX_SHADOW_VOLUMES) * long(sizeof(DShadowVolume*))));
  shader = static_cast<DShader**>(qcalloc(long(MAX_SHADERS) * long(sizeof(DShader*))));
  groupFlags = static_cast<uint32_t*>(qcalloc(long(MAX_GROUPS) * 4));
  culler = new DCuller();
  SetName("DWorld");
}

// Clear walks the entry and shader tables, so it must run before they are freed.
DWorld::~DWorld() {
  Clear();
  delete culler;
  qfree(entry);
  qfree(shadowVolume);
  qfree(shader);
  qfree(groupFlags);
}

// --- Shaders ---

bool DWorld::AddShader(DShader* s) {
  // On success the world owns the shader and DeleteShaders will delete it; on false it stays with
  // the caller.
  if (shaders >= MAX_SHADERS) {
    qwarn("DShaderRender:Add(shader) overflow");
    return false;
  }
  shader[shaders++] = s;
  return true;
}

DShader* DWorld::FindShader(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < shaders; i++)
    if (std::strcmp(shader[i]->GetName(), name) == 0) return shader[i];
  return nullptr;
}

bool DWorld::LoadShaders(const char* path) {
  DGlobal* global = marlGetDGlobal();
  global->flags |= DGlobal::USE_TEXTURE_POOL;
  // The folder with its trailing separator; a skin folder is dropped so
  // that a skin's shaders are named like the unskinned ones.
  std::string p = path ? path : "";
  size_t cut = p.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? "" : p.substr(0, cut + 1);
  if (!folder.empty()) {
    // Searching from size() - 2 steps over the trailing separator. For "cars/red/skin2/x.shd" the
    // folder is "cars/red/skin2/", start is 9, and the "skin" prefix there cuts it to "cars/red/".
    size_t prev = folder.find_last_of("/\\", folder.size() - 2);
    size_t start = prev == std::string::npos ? 0 : prev + 1;
    if (folder.compare(start, 4, "skin") == 0) folder.resize(start);
  }
  DShaderLoader loader(resolver);
  QInfo info(p.c_str());
  int total = 0;
  {
    QInfoIterator it(&info);
    qstring key;
    while (it.GetNext(key)) total++;
  }
  QInfoIterator it(&info);
  qstring key;
  for (int k = 0; it.GetNext(key); k++) {
    if (!key.BeginsWith("shader_")) continue;
    // The parser names shaders in lower case: look them up the same way, so
    // that a second load finds and refills the shaders of the first.
    qstring name = DShaderLoader::MakeShaderName(folder.c_str(), key.cstr());
    name.ToLower();
    DShader* s = FindShader(name.cstr());
    bool keep = true;
    if (s) {
      // Refilled in place, so materials and entries that point at this shader stay valid.
      s->Reset();
    } else {
      s = new DShader();
      keep = AddShader(s);
    }
    loader.Parse(&info, key.cstr(), s, folder.c_str());
    // A shader the full table refused has no owner, so it is deleted once parsed.
    if (!keep) delete s;
    if (progress) {
      char text[256];
      std::snprintf(text, sizeof text, "Shader %d of %d (%s)", k + 1, total, key.cstr() + 7);
      // Doubling the total makes loading fill at most the first half of the range: the last of 10
      // keys reports 9 of 20.
      progress(k, total * 2, text);
    }
  }
  return true;
}

void DWorld::ResetShaders() {
  for (int i = 0; i < shaders; i++) shader[i]->Reset();
}

// Leaves null slots and an unchanged count, so shaders must be set to 0 before the table is walked
// again, as Clear does.
void DWorld::DeleteShaders() {
  for (int i = 0; i < shaders; i++) {
    delete shader[i];
    shader[i] = nullptr;
  }
}

// --- Entries ---

namespace {
// The first burst's material stands for the whole geob.
DMaterial* EntryMaterial(const DGeob* g) {
  return g->bursts > 0 ? g->GetMaterial(g->burstMtlID[0]) : nullptr;
}
}  // namespace

// Returns the entry of the last geob, or null if that one was skipped: with three geobs of which
// the third has no bursts, two entries are added and the result is null. When the table is full,
// it returns the last entry made by this call.
DRenderEntry* DWorld::Add(DGeode* model) {
  if (!model) return nullptr;
  if (!model->lodModel[0]) model->lodModel[0] = model;
  DRenderEntry* last = nullptr;
  for (int i = 0; i < model->geobs; i++) {
    if (entries >= MAX_ENTRIES) {
      qwarn("DShaderRender:Add(geode) overflow");
      break;
    }
    DGeob* g = model->geob[i];
    if (g->bursts <= 0) {
      qwarn("DWorld:Add(geode %s); no bursts for geob %d", model->GetName(), i);
      qwarn("No material for geob %d (geode %p)", i, static_cast<void*>(model));
      last = nullptr;
      continue;
    }
    DMaterial* m = EntryMaterial(g);
    if (!m) {
      qwarn("No material for geob %d (geode %p)", i, static_cast<void*>(model));
      last = nullptr;
      continue;
    }
    DRenderEntry* e = new DRenderEntry();
    e->geob = g;
    if (m->shader) {
      e->shader = m->shader;
    } else {
      if (!m->GetTexture(0)) {
        qwarn("No texture for geob %d (geode %s)", i, model->GetName());
        m->AddGeneratedTexture();
      }
      DShader* s = new DShader();
      s->CreateFromMaterial(m);
      e->shader = s;
      e->flags |= DRenderEntry::OWNS_SHADER;
      // Later geobs with this material find the shader here and share it without owning it.
      m->shader = s;
    }
    entry[entries++] = e;
    statVertices += g->vertices;
    statTriangles += g->indices / 3;
    last = e;
  }
  return last;
}

bool DWorld::Add(DShadowVolume* v) {
  if (shadowVolumes >= MAX_SHADOW_VOLUMES) {
    qwarn("DWorld:Add(shadowVolume) overflow, max=%d", shadowVolumes);
    return false;
  }
  shadowVolume[shadowVolumes++] = v;
  return true;
}

// The material is reached through the geob, so the model must still exist. Its pointer is cleared
// only if it still names this shader, as it may have been given another since.
void DWorld::DeleteEntry(DRenderEntry* e) {
  if (e->flags & DRenderEntry::OWNS_SHADER) {
    // The material that got this shader must not keep pointing at it.
    DMaterial* m = EntryMaterial(e->geob);
    if (m && m->shader == e->shader) m->shader = nullptr;
    delete e->shader;
  }
  delete e;
}

// Removes the entries of the model and of its detail levels, closing gaps in place and keeping the
// order: from A, B, C without B, C moves to slot 1 and slot 2 becomes null.
void DWorld::Remove(DGeode* model) {
  if (!model) return;
  std::unordered_set<const DGeode*> levels;
  levels.insert(model);
  for (int l = 0; l < DGeode::MAX_LODS; l++)
    if (model->lodModel[l]) levels.insert(model->lodModel[l]);
  int kept = 0;
  for (int i = 0; i < entries; i++) {
    DRenderEntry* e = entry[i];
    if (levels.count(e->geob->geode)) {
      DeleteEntry(e);
    } else {
      entry[kept++] = e;
    }
  }
  for (int i = kept; i < entries; i++) entry[i] = nullptr;
  entries = kept;
}

// Materials outlive the shader set, so those reachable from the entries, sub-materials included,
// must drop pointers into it before DeleteShaders runs.
void DWorld::UnbindSetShaders() {
  std::unordered_set<const DShader*> set(shader, shader + shaders);
  for (int i = 0; i < entries; i++) {
    const DGeob* g = entry[i]->geob;
    DMaterial* top = g->geode ? g->geode->GetMaterial(g->materialRef) : nullptr;
    if (!top) continue;
    if (set.count(top->shader)) top->shader = nullptr;
    for (int k = 0; k < top->GetSubMaterialCount(); k++) {
      DMaterial* sub = top->GetSubMaterial(k);
      if (sub && set.count(sub->shader)) sub->shader = nullptr;
    }
  }
}

void DWorld::Clear() {
  // Comes first because it needs the entries to reach the materials and the shader table to
  // recognise the pointers.
  UnbindSetShaders();
  for (int i = 0; i < entries; i++) {
    DeleteEntry(entry[i]);
    entry[i] = nullptr;
  }
  DeleteShaders();
  entries = shaders = 0;
  statVertices = statTriangles = 0;
}

void DWorld::SortEntries() {
  // Stable: entries with tying shaders keep their order.
  std::stable_sort(entry, entry + entries, [](const DRenderEntry* a, const DRenderEntry* b) {
    // An entry goes ahead only when Compare gives exactly 1; other results count as no preference.
    return a->shader->Compare(b->shader) == 1;
  });
}

void DWorld::Cull(const DVector3& camera, int detailLevel) {
  // The planes must be current before the entries are tested against them.
  culler->Update();
  CullEntries(camera, detailLevel);
}

// Recomputes each entry's CULLED flag from scratch. Entries hidden by group or detail level are
// left early, so their distances keep the values of an earlier pass.
void DWorld::CullEntries(const DVector3& c, int detailLevel) {
  for (int i = 0; i < entries; i++) {
    DRenderEntry* e = entry[i];
    e->cullFlags &= ~DRenderEntry::CULLED;
    if (IsGroupHidden(e->group) || e->detailLevel > detailLevel) {
      e->cullFlags |= DRenderEntry::CULLED;
      continue;
    }
    const DGeob* g = e->geob;
    const DGeode* m = g->geode;
    DVector3 lodCenter = m ? m->lodCenter : DVector3();
    float lodStart = m ? m->lodStart : 0, lodEnd = m ? m->lodEnd : 99999.0f;
    bool outside;
    if (e->matrix) {
      DVector3 lc, pc;
      e->matrix->TransformPoint(lodCenter, &lc);
      e->matrix->TransformPoint(g->center, &pc);
      e->lodDistance = lc.DistanceTo(c) * lodScale;
      e->distance = pc.DistanceTo(c);
      // The box is in model space, so an entry with a matrix is tested by a sphere around its
      // transformed centre. It is outside once wholly behind one plane: with radius 5, a distance
      // of -5 is out and -4 is kept.
      outside = false;
      for (const DPlane3& p : culler->plane)
        if (p.Distance(pc) <= -g->radius) outside = true;
    } else {
      e->distance = g->center.DistanceTo(c);
      e->lodDistance = lodCenter.DistanceTo(c) * lodScale;
      outside = culler->ClassifyBox(g->box) < 0;
    }
    // The range includes its start but not its end, so of levels 0 to 50 and 50 to 200 only the
    // second shows at 50. The distance is already scaled: 30 units with lodScale 2 counts as 60.
    if (e->lodDistance < lodStart || e->lodDistance >= lodEnd || outside)
      e->cullFlags |= DRenderEntry::CULLED;
  }
}

// --- Groups ---

void DWorld::HideGroup(int g) {
  if (g >= 0 && g < MAX_GROUPS) groupFlags[g] |= GROUP_HIDDEN;
}

void DWorld::ShowGroup(int g) {
  if (g >= 0 && g < MAX_GROUPS) groupFlags[g] &= ~GROUP_HIDDEN;
}

bool DWorld::IsGroupHidden(int g) const {
  // A number outside the table is never hidden, matching HideGroup, which ignores it.
  return g >= 0 && g < MAX_GROUPS && (groupFlags[g] & GROUP_HIDDEN);
}

// --- Debugging ---

void DWorld::DbgPrintShaders() const {
  qdbg("DWorld shaders (count=%d):\n", shaders);
  for (int i = 0; i < shaders; i++) qdbg("shader %d: %s\n", i, shader[i]->GetName());
  qdbg("---\n");
}

void DWorld::DbgPrintObjects() const {
  qdbg("DWorld objects (count=%d):\n", entries);
  for (int i = 0; i < entries; i++) {
    const DGeob* g = entry[i]->geob;
    // A geob without a geode prints an empty name, so the numbering still matches the entry table.
    qdbg("obj %d: %s\n", i, g && g->geode ? g->geode->GetName() : "");
  }
  qdbg("---\n");
}
